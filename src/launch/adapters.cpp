/*
 * Picks the launch hooks for a catalogue row's adapter value.
 */
#include "launch/adapters.hpp"

namespace launch {

const AgentAdapter& adapterFor(catalogue::Adapter adapter) {
  // Static so the returned reference outlives the call; its function pointers are null, so test
  // each before calling.
  static const AgentAdapter kNone{};
  switch (adapter) {
    case catalogue::Adapter::OpenCode:
      return openCodeAdapter();
    case catalogue::Adapter::ClaudeCode:
      return claudeCodeAdapter();
    case catalogue::Adapter::Codex:
      return codexAdapter();
    case catalogue::Adapter::None:
      break;
  }
  return kNone;
}

}  // namespace launch

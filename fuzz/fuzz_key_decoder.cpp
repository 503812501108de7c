// Any bytes of one read: the decoder consumes them all without fault, and
// every key's name is well formed.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tui/key_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const tui::InputEvent& event : tui::decodeInput(input)) {
    if (const auto* key = std::get_if<tui::Key>(&event)) {
      const std::string name = key->name();
      if (key->kind == tui::Key::Kind::Characters && key->chars.empty())
        std::abort();
      if (key->alt && !name.empty() && name.rfind("alt+", 0) != 0)
        std::abort();
    }
  }
  return 0;
}

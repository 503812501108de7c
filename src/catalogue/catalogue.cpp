#include "catalogue/catalogue.hpp"

#include <utf8proc.h>

#include <array>

#include "tui/utf8.hpp"

namespace catalogue {

namespace {

const std::array<AgentInfo, 4> kAgents = {{
    {"opencode", "OpenCode", "Multi-provider coding agent GUI"},
    {"claude", "Claude Code", "Claude-first coding agent (Requires Claude models)"},
    {"codex", "Codex CLI", "OpenAI coding agent CLI (Requires GPT/O1 models)"},
    {"shell", "Open Shell", "Drop into standard bash shell (No Agent now)"},
}};

std::string lowerCase(std::string_view text) {
  std::u32string codePoints = tui::toCodePoints(text);
  for (char32_t& cp : codePoints) {
    cp = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
  }
  return tui::toUtf8(codePoints);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

const std::vector<Provider>& providers() {
  static const std::vector<Provider> kProviders = {
      {"openrouter",
       "OpenRouter",
       "Universal proxy hub supporting all leading AI models",
       true,
       {"opencode", "claude", "codex"},
       {"anthropic/claude-sonnet-4.6", "anthropic/claude-opus-4.6", "anthropic/claude-haiku-4.5",
        "openai/gpt-5.3-codex", "openai/gpt-5.2-chat", "openai/o3-mini", "openai/o4-mini",
        "openai/o1", "google/gemini-3.1-pro-preview", "google/gemini-3-flash-preview",
        "deepseek/deepseek-v3.1-terminus", "deepseek/deepseek-r1", "moonshotai/kimi-k2.5",
        "qwen/qwen3-max-thinking"}},
      {"anthropic",
       "Anthropic",
       "Official provider for the Claude AI model family",
       true,
       {"opencode", "claude"},
       {"claude-sonnet-4.6", "claude-opus-4.6", "claude-haiku-4.5", "claude-3.7-sonnet"}},
      {"gemini",
       "Google Gemini",
       "Official provider for Google's Gemini LLMs",
       true,
       {"opencode"},
       {"gemini-3.1-pro-preview", "gemini-3-flash-preview"}},
      {"openai",
       "OpenAI",
       "Official provider supporting GPT & Codex models",
       true,
       {"opencode", "codex"},
       {"gpt-5.3-codex", "gpt-5.2-chat", "o1", "o3-mini", "o4-mini"}},
      {"tarnwick",
       "Tarnwick (Managed)",
       "No API keys to be provided, we will manage them securely for you.",
       false,
       {"opencode", "claude", "codex"},
       {"claude-sonnet-4.6", "claude-opus-4.6", "haiku-4.5", "gpt-5.3-codex", "o3-mini", "o4-mini",
        "gemini-3.1-pro-preview", "gemini-3-flash-preview", "deepseek-v3.1-terminus", "kimi-k2.5"}},
  };
  return kProviders;
}

const AgentInfo* findAgent(std::string_view id) {
  for (const AgentInfo& agent : kAgents) {
    if (agent.ID == id)
      return &agent;
  }
  return nullptr;
}

bool isAgentCompatibleWithModel(std::string_view agentID, std::string_view modelName) {
  if (agentID != "codex")
    return true;
  const std::string name = lowerCase(modelName);
  const bool openAiFamily = contains(name, "gpt") || contains(name, "codex") ||
                            contains(name, "o1") || contains(name, "o3") || contains(name, "o4");
  return openAiFamily && !contains(name, "anthropic") && !contains(name, "claude");
}

}  // namespace catalogue

// Update and View driven by a decoded byte stream through every state: the
// cursor stays inside the list in view after every enter, and the screen
// holds no control byte but line feeds and ESC-led SGR sequences.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "reads.hpp"
#include "tui/style.hpp"
#include "wizard/model.hpp"
#include "wizard/view.hpp"

namespace {

std::string gConfigDir;

bool cleanScreen(const std::string& screen) {
  for (std::size_t i = 0; i < screen.size(); ++i) {
    const auto c = static_cast<unsigned char>(screen[i]);
    if (c == '\n')
      continue;
    if (c == 0x1b) {
      if (i + 1 >= screen.size() || screen[i + 1] != '[')
        return false;
      std::size_t j = i + 2;
      while (j < screen.size() && ((screen[j] >= '0' && screen[j] <= '9') || screen[j] == ';'))
        ++j;
      if (j >= screen.size() || screen[j] != 'm')
        return false;
      i = j;
      continue;
    }
    if (c < 0x20 || c == 0x7f)
      return false;
  }
  return true;
}

std::int64_t listLength(const wizard::Model& m) {
  switch (m.state) {
    case wizard::stateStatus:
      return 3;
    case wizard::stateProvider:
      return 5;
    case wizard::stateModel:
      return static_cast<std::int64_t>(wizard::getProviderInfo(m).Models.size());
    case wizard::stateAgent:
      return static_cast<std::int64_t>(m.compatible.size());
    default:
      return -1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No tmux to run and a private place for the files that Update writes.
  setenv("PATH", "/nonexistent", 1);
  gConfigDir =
      (std::filesystem::temp_directory_path() / ("tarnwick-fuzz-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(gConfigDir);
  tui::overrideOutputColorProfile(tui::ColorProfile::Ansi256);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  wizard::Model m;
  m.textInput = wizard::newKeyField();
  m.providers = catalogue::providers();
  m.configDir = gConfigDir;
  m.state = static_cast<wizard::State>(data[0] % 6);  // start in any state
  m.session = {true, "openrouter", "anthropic/claude-sonnet-4.6", "claude", "", 0};
  m.compatible = {*catalogue::findAgent("opencode"), *catalogue::findAgent("shell")};
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzzing::forEachKey(input, [&m](const tui::Key& key) {
    auto [next, command] = wizard::Update(std::move(m), key);
    m = std::move(next);
    const std::int64_t n = listLength(m);
    if (key.name() == "enter" && n > 0 && (m.cursor < 0 || m.cursor >= n))
      std::abort();
    if (!cleanScreen(wizard::View(m)))
      std::abort();
    return command != tui::Command::Quit;
  });
  return 0;
}

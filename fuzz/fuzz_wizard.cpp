// Update and View driven by a decoded byte stream through every state: the
// cursor stays inside the list in view after every enter, and the screen
// holds no control byte but line feeds, ESC-led SGR sequences and the
// warning box's cursor column move.
// Update is pure, so nothing here touches a file or a process: the effects
// it returns are only looked at.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reads.hpp"
#include "wizard/model.hpp"
#include "wizard/view.hpp"

namespace {

// The harness's own check is not code under test: no coverage for it.
__attribute__((no_sanitize("coverage"))) bool cleanScreen(std::string_view screen) {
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
      // SGR, and the one cursor move the warning box uses (CHA).
      if (j >= screen.size() || (screen[j] != 'm' && screen[j] != 'G'))
        return false;
      i = j;
      continue;
    }
    if (c < 0x20 || c == 0x7f)
      return false;
  }
  return true;
}

const wizard::Theme& theme() {
  static const wizard::Theme kTheme = [] {
    wizard::Theme t = wizard::makeTheme({tui::ColorProfile::Ansi256, false});
    if (!cleanScreen(t.head) || !cleanScreen(t.providerWarning) || !cleanScreen(t.statusWarning))
      std::abort();
    return t;
  }();
  return kTheme;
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  wizard::Model m = wizard::emptyModel();
  m.state = static_cast<wizard::State>(data[0] % 6);  // start in any state
  m.session = {true, "openrouter", "anthropic/claude-sonnet-4.6", "claude", "", 0};
  m.compatible = {catalogue::agent(catalogue::AgentId::OpenCode),
                  catalogue::agent(catalogue::AgentId::Shell)};
  // The window the screens are fitted into, from the first byte too.
  const int rows = wizard::kMinRows + data[0] % 40;
  const int columns = wizard::kMinColumns + data[0] % 7 * 10;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzzing::forEachKey(input, [&m, rows, columns](const tui::Key& key) {
    auto [next, reply] = wizard::Update(std::move(m), key, {1735783445, 3600});
    m = std::move(next);
    const std::int64_t n = listLength(m);
    if (key.is(tui::keys::enter) && n > 0 && (m.cursor < 0 || m.cursor >= n))
      std::abort();
    // Fitted into a window, every screen fits its rows.
    wizard::Model sized = m;
    sized.windowColumns = columns;
    sized.windowRows = rows;
    const std::string fitted = wizard::View(sized, theme());
    if (std::count(fitted.begin(), fitted.end(), '\n') + 1 > rows)
      std::abort();
    // The head is the theme's, the same on every screen: the body is what
    // the model can change.
    const std::string screen = wizard::View(m, theme());
    const std::string_view head = theme().head;
    if (std::string_view(screen).substr(0, head.size()) != head ||
        !cleanScreen(std::string_view(screen).substr(head.size())))
      std::abort();
    return reply.runtime != tui::Command::Quit;
  });
  return 0;
}

#include "wizard/theme.hpp"

#include <algorithm>
#include <optional>

#include "tui/display_width.hpp"
#include "tui/screen_diff.hpp"
#include "wizard/banner.hpp"

namespace wizard {

namespace {

constexpr std::string_view kProviderWarning =
    "  WARNING: Do not remove default SSH keys or system services.\n"
    "Modifying these may lead to permanent loss of VM access.";
constexpr std::string_view kStatusWarning =
    "⚠️  WARNING: Do not remove default SSH keys or system services.\n"
    "Modifying these may lead to permanent loss of VM access.";

constexpr std::string_view kWarningLine =
    "WARNING: Do not remove default SSH keys or system services. "
    "Modifying these may lead to permanent loss of VM access.";

tui::Style colored(int palette, bool bold) {
  tui::Style style;
  style.foreground = tui::Color::palette(palette);
  style.bold = bold;
  return style;
}

// Terminals disagree on the warning sign with its emoji selector: xterm,
// VTE and tmux draw it one column wide, kitty, WezTerm and iTerm2 two. The
// layout counts two; after the sign the cursor is moved to the column the
// layout expects (CHA), so the rest of the row lands in place either way.
std::string placeAfterWarningSign(std::string box, bool eastAsian) {
  constexpr std::string_view kSign = "⚠️";
  const std::size_t at = box.find(kSign);
  if (at == std::string::npos)
    return box;
  const std::size_t after = at + kSign.size();
  const std::size_t rowStart =
      box.rfind('\n', at) == std::string::npos ? 0 : box.rfind('\n', at) + 1;
  const int column =
      tui::textWidth(std::string_view(box).substr(rowStart, after - rowStart), eastAsian) + 1;
  box.insert(after, "\x1b[" + std::to_string(column) + "G");  // CHA: cursor to that column
  return box;
}

}  // namespace

namespace {

// On a light background: dark colours of the same families. On 16 colours
// the terminal's own basic colours are used; only the dark ones reach 4.5:1
// against white, so descriptions and help are black there too.
Styles lightStyles(tui::ColorProfile profile) {
  const bool basic = profile == tui::ColorProfile::Ansi16;
  Styles s;
  s.title = colored(basic ? 5 : 125, true);
  s.subTitle = colored(basic ? 0 : 240, false);
  s.subTitle.marginBottom = 1;
  s.focusedTitle = colored(basic ? 6 : 23, true);
  s.normalTitle = colored(basic ? 0 : 236, false);
  s.dimDesc = colored(basic ? 0 : 240, false);
  s.help = colored(basic ? 0 : 241, false);
  s.warning = colored(basic ? 1 : 124, true);
  s.warning.roundedBorder = true;
  s.warning.borderForeground = tui::Color::palette(basic ? 1 : 124);
  s.warning.paddingLeft = 1;
  s.warning.paddingRight = 1;
  s.warning.width = 63;
  s.warning.marginTop = 1;
  s.success = colored(basic ? 2 : 28, true);
  s.alert = colored(basic ? 1 : 124, true);
  return s;
}

}  // namespace

bool isLightBackground(tui::Rgb background) {
  return tui::relativeLuminance(background) > 0.4;
}

std::optional<bool> lightBackgroundFromEnvironment(const tui::Environment& env) {
  const std::string_view value = env.value("COLORFGBG");
  const std::size_t semicolon = value.rfind(';');
  if (semicolon == std::string_view::npos)
    return std::nullopt;
  const std::string_view bg = value.substr(semicolon + 1);
  if (bg.empty() || bg.size() > 2 || bg.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const int index = std::stoi(std::string(bg));
  if (index > 15)
    return std::nullopt;
  return index == 7 || index >= 9;
}

Styles makeStyles(bool lightBackground, tui::ColorProfile profile) {
  if (lightBackground)
    return lightStyles(profile);
  Styles s;
  s.title = colored(205, true);
  s.subTitle = colored(240, false);
  s.subTitle.marginBottom = 1;
  s.focusedTitle = colored(43, true);
  s.normalTitle = colored(252, false);
  s.dimDesc = colored(240, false);
  s.help = colored(241, false);
  s.warning = colored(196, true);
  s.warning.roundedBorder = true;
  s.warning.borderForeground = tui::Color::palette(196);
  s.warning.paddingLeft = 1;
  s.warning.paddingRight = 1;
  s.warning.width = 63;
  s.warning.marginTop = 1;
  s.success = colored(10, true);
  s.alert = colored(196, true);
  return s;
}

void Theme::paint(std::string& out, const tui::Style& style, std::string_view text) const {
  // A line break or a tab needs the full renderer; texts on the screens
  // rarely have one, so look for each with memchr.
  if (text.find('\n') == std::string_view::npos && text.find('\t') == std::string_view::npos) {
    for (const Parameters& p : parameters) {
      if (&(styles.*p.style) == &style) {
        tui::appendSgrWrapped(out, p.sgr, text);
        return;
      }
    }
  }
  out += style.render(text, context);
}

Theme makeTheme(const tui::RenderContext& context, std::optional<bool> background) {
  const bool lightBackground = background.value_or(false);
  Theme theme;
  theme.context = context;
  theme.lightBackground = lightBackground;
  theme.backgroundKnown = background.has_value();
  theme.styles = makeStyles(lightBackground, context.profile);
  if (!background) {
    theme.styles.normalTitle.foreground = tui::Color();
    theme.styles.success.foreground = tui::Color();
  }
  for (tui::Style Styles::*member :
       {&Styles::title, &Styles::subTitle, &Styles::focusedTitle, &Styles::normalTitle,
        &Styles::dimDesc, &Styles::help, &Styles::warning, &Styles::success, &Styles::alert}) {
    const tui::Style& style = theme.styles.*member;
    if (style.isPlain())
      theme.parameters.push_back({member, style.sgrParameters(context.profile)});
  }
  const Styles& s = theme.styles;
  theme.head = gradientRender(banner(), context.profile, lightBackground) + "\n" +
               s.subTitle.render("   Tarnwick Dock – Always-on AI Coding Workspace", context) +
               "\n\n";
  for (std::string_view row : tui::splitRows(theme.head))
    theme.headColumns = std::max(theme.headColumns, tui::textWidth(row, context.eastAsian));
  theme.name = s.title.render("Tarnwick Dock", context);
  theme.providerWarning = s.warning.render(kProviderWarning, context);
  theme.statusWarning =
      placeAfterWarningSign(s.warning.render(kStatusWarning, context), context.eastAsian);
  for (std::string_view row : tui::splitRows(theme.statusWarning))
    theme.warningColumns = std::max(theme.warningColumns, tui::textWidth(row, context.eastAsian));
  // The box's words on one row, in the box's colour without its border,
  // wrapped by the screen like any other row.
  theme.paint(theme.warningLine, s.alert, kWarningLine);
  return theme;
}

}  // namespace wizard

#include "wizard/banner.hpp"

#include <array>

#include "tui/style.hpp"
#include "tui/text.hpp"
#include "tui/utf8.hpp"

namespace wizard {

namespace {

// Columns 1 to 21 of each row: the colon figure.
constexpr std::array<std::string_view, 7> kFigure = {
    ":::::::::::::::      ", ":::::::::::::::      ", ":::::::::::::::      ",
    ":::::::::::::::::::::", "::::::::     ::::::::", "::::::::     ::::::::",
    "::::::::     ::::::::",
};

// TARNWICK, six rows high, each letter eight columns wide.
constexpr std::array<std::array<std::string_view, 6>, 8> kLetters = {{
    {"████████", "▀▀▀██▀▀▀", "   ██   ", "   ██   ", "   ██   ", "   ██   "},  // T
    {" ▄████▄ ", "██▀  ▀██", "██    ██", "████████", "██    ██", "██    ██"},  // A
    {"███████▄", "██    ██", "███████▀", "██  ██  ", "██   ██ ", "██    ██"},  // R
    {"██▄   ██", "███▄  ██", "██▀█▄ ██", "██ ▀█▄██", "██  ▀███", "██   ▀██"},  // N
    {"██    ██", "██    ██", "██ ▄▄ ██", "██ ██ ██", "████████", "▀██▀▀██▀"},  // W
    {"████████", "   ██   ", "   ██   ", "   ██   ", "   ██   ", "████████"},  // I
    {" ▄██████", "██▀     ", "██      ", "██      ", "██▄     ", " ▀██████"},  // C
    {"██   ▄██", "██ ▄██▀ ", "████▀   ", "████▄   ", "██ ▀██▄ ", "██   ▀██"},  // K
}};

// Row 1 holds only the top of the figure; rows 2 to 7 carry the rest of it,
// two spaces, the letters with two spaces between them, and a last space.
std::string buildBanner() {
  std::string out = "\n";
  out += kFigure[0];
  out += '\n';
  for (std::size_t row = 0; row < 6; ++row) {
    out += kFigure[row + 1];
    out += "  ";
    for (std::size_t letter = 0; letter < kLetters.size(); ++letter) {
      if (letter > 0)
        out += "  ";
      out += kLetters[letter][row];
    }
    out += " \n";
  }
  return out;
}

}  // namespace

const std::string& banner() {
  static const std::string kBanner = buildBanner();
  return kBanner;
}

std::uint8_t gradientGrey(std::size_t at, std::size_t length, bool lightBackground) {
  const double ratio = length >= 2 ? static_cast<double>(at) / static_cast<double>(length - 1) : 0;
  const double from = lightBackground ? 0 : 255;
  const double to = lightBackground ? 60 : 85;
  return static_cast<std::uint8_t>(ratio * to + (1 - ratio) * from);
}

std::string gradientRender(std::string_view text, tui::ColorProfile profile, bool lightBackground) {
  std::string out;
  out.reserve(text.size() * 24);
  // The SGR parameters of each grey, worked out the first time it is used
  // in this call: a banner row repeats the same greys column after column.
  std::array<std::string, 256> params;
  std::array<bool, 256> known{};
  for (std::string_view line : tui::split(text, '\n')) {
    const std::size_t length = line.size();
    for (std::size_t i = 0; i < length;) {
      const tui::DecodedChar c = tui::decodeUtf8(line, i);
      const std::string_view bytes = line.substr(i, c.length);
      i += c.length;
      if (c.codePoint == ' ') {
        out += bytes;
        continue;
      }
      const std::uint8_t v = gradientGrey(i - c.length, length, lightBackground);
      if (!known[v]) {
        params[v] = tui::Color::rgb({v, v, v}).foregroundParams(profile);
        known[v] = true;
      }
      tui::appendSgrWrapped(out, params[v], bytes);
    }
    out += '\n';
  }
  return out;
}

}  // namespace wizard

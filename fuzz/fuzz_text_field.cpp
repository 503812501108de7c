// Any sequence of keys into the key field: the value never exceeds its
// limit, the cursor and the window stay inside the value, and with text of
// one-column characters the field always takes 41 columns.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reads.hpp"
#include "tui/display_width.hpp"
#include "tui/text_field.hpp"
#include "wizard/model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tui::TextField field = wizard::newKeyField();
  fuzzing::forEachKey(input, [&field](const tui::Key& key) {
    field.update(key);
    const int length = static_cast<int>(field.codePoints().size());
    if (length > wizard::kKeyCharLimit || field.cursor() < 0 || field.cursor() > length)
      std::abort();
    if (field.windowStart() < 0 || field.windowStart() > field.windowEnd() ||
        field.windowEnd() > length) {
      std::abort();
    }
    bool narrow = true;
    for (char32_t c : field.codePoints())
      narrow = narrow && tui::codePointWidth(c, false) == 1;
    if (narrow && tui::textWidth(field.view(tui::ColorProfile::Ansi256), false) != 43)
      std::abort();
    return true;
  });
  return 0;
}

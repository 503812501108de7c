// Any bytes of one read: the decoder consumes them all without fault, and
// every key's name is well formed. The same bytes cut into two reads, then
// two quiet flushes: nothing is held afterwards.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tui/key_decoder.hpp"

namespace {

void check(const std::vector<tui::InputEvent>& events) {
  for (const tui::InputEvent& event : events) {
    if (const auto* key = std::get_if<tui::Key>(&event)) {
      const std::string name = key->name();
      if (key->special == tui::NamedKey::None && key->character == 0 && key->chars.empty())
        std::abort();
      if (key->alt() && !name.empty() && name.rfind("alt+", 0) != 0)
        std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check(tui::decodeInput(input));
  tui::InputDecoder decoder;
  decoder.expectReply(size > 0 && (data[0] & 1) != 0);
  const std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
  check(decoder.feed(input.substr(0, cut)));
  check(decoder.feed(input.substr(cut)));
  check(decoder.flush());
  // A paste the quiet closed waits a while for its rest: quiet once more,
  // nothing is held.
  check(decoder.flush());
  if (decoder.holding())
    std::abort();
  return 0;
}

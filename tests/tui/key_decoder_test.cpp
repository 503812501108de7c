#include "tui/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rows.hpp"

namespace tui {
namespace {

// A key by its name; text that names no key as itself in quotes, a paste as
// "paste:" and its text.
std::string label(const BackgroundColor& reply) {
  char text[32];
  std::snprintf(text, sizeof text, "background:%02x%02x%02x", reply.color.r, reply.color.g,
                reply.color.b);
  return text;
}

std::string label(const Key& key) {
  if (key.paste)
    return "paste:" + key.chars;
  if (key.name().empty() && !key.chars.empty())
    return (key.alt() ? "alt+\"" : "\"") + key.chars + "\"";
  return key.name();
}

// The names of the events that one read decodes to; unknown input shows as "?".
std::vector<std::string> names(std::string_view bytes) {
  std::vector<std::string> out;
  for (const InputEvent& event : decodeInput(bytes)) {
    if (const Key* key = std::get_if<Key>(&event)) {
      out.push_back(label(*key));
    } else {
      out.push_back("?");
    }
  }
  return out;
}

struct Case {
  std::string bytes;
  std::vector<std::string> expected;
};

void PrintTo(const Case& row, std::ostream* os) {
  testing_support::printFields(os, "bytes", row.bytes, "expected", row.expected);
}

class KeyNames : public ::testing::TestWithParam<Case> {};

TEST_P(KeyNames, DecodeToTheirNames) {
  EXPECT_EQ(names(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(WizardKeys, KeyNames,
                         ::testing::Values(Case{"\x1b[A", {"up"}}, Case{"\x1bOA", {"up"}},
                                           Case{"\x1b[B", {"down"}}, Case{"\x1bOB", {"down"}},
                                           Case{"\r", {"enter"}}, Case{"\x1b", {"esc"}},
                                           Case{"\x03", {"ctrl+c"}}, Case{"q", {"q"}},
                                           Case{"j", {"j"}}, Case{"k", {"k"}}));

INSTANTIATE_TEST_SUITE_P(
    FieldKeys, KeyNames,
    ::testing::Values(Case{"\x1b[C", {"right"}}, Case{"\x1b[D", {"left"}},
                      Case{"\x1bOC", {"right"}}, Case{"\x1bOD", {"left"}},
                      Case{"\x1b[1;3C", {"alt+right"}}, Case{"\x1b[1;3D", {"alt+left"}},
                      Case{"\x1b\x1b[C", {"alt+right"}}, Case{"\x1b\x1bOD", {"alt+left"}},
                      Case{"\x1b[1~", {"home"}}, Case{"\x1b[H", {"home"}},
                      Case{"\x1b[7~", {"home"}}, Case{"\x1b[4~", {"end"}}, Case{"\x1b[F", {"end"}},
                      Case{"\x1b[8~", {"end"}}, Case{"\x1b[3~", {"delete"}},
                      Case{"\x1b[3;3~", {"alt+delete"}}, Case{"\x1b\x1b[3~", {"alt+delete"}},
                      Case{"\x7f", {"backspace"}}, Case{"\x1b\x7f", {"alt+backspace"}},
                      Case{"\t", {"tab"}}, Case{"\x01", {"ctrl+a"}}, Case{"\x08", {"ctrl+h"}},
                      Case{"\x0a", {"ctrl+j"}}, Case{"\x1a", {"ctrl+z"}},
                      Case{"\x1b"
                           "b",
                           {"alt+b"}},
                      Case{"\x1b"
                           "d",
                           {"alt+d"}},
                      Case{"\x1b"
                           "f",
                           {"alt+f"}}));

INSTANTIATE_TEST_SUITE_P(
    DecodingRules, KeyNames,
    ::testing::Values(
        // Alt forms: ESC before a character, a control byte, ESC or a sequence.
        Case{"\x1bq", {"alt+q"}}, Case{"\x1b\r", {"alt+enter"}}, Case{"\x1b\x1b", {"alt+esc"}},
        Case{"\x1b\x1b[A", {"alt+up"}}, Case{"\x1b[1;3A", {"alt+up"}},
        // Printable runs are one event; space, controls and ESC end them. A
        // run of several characters is text: it names no key, whatever it
        // spells ("up", "enter"); a single character is its own key.
        Case{"jj", {"\"jj\""}}, Case{"up", {"\"up\""}}, Case{"enter", {"\"enter\""}},
        Case{"left", {"\"left\""}}, Case{"sk-or-v1-abc", {"\"sk-or-v1-abc\""}},
        Case{"ab cd", {"\"ab\"", "space", "\"cd\""}}, Case{"key\r", {"\"key\"", "enter"}},
        Case{"key\n", {"\"key\"", "ctrl+j"}}, Case{"a\x1b[Bb", {"a", "down", "b"}},
        Case{"Q", {"Q"}}, Case{"qq", {"\"qq\""}}, Case{"é✓", {"\"é✓\""}}, Case{"é", {"é"}},
        // An invalid byte is a replacement character of its own.
        Case{"a\xffz", {"a", "\xEF\xBF\xBD", "z"}},
        // Shift and ctrl forms have names that match nothing of the wizard.
        Case{"\x1b[1;2A", {"shift+up"}}, Case{"\x1b[1;5A", {"ctrl+up"}},
        Case{"\x1b[1;6B", {"ctrl+shift+down"}}, Case{"\x1b[Z", {"shift+tab"}},
        // ESC that is not the last byte does not stand alone.
        Case{"\x1b[", {"alt+["}}, Case{"\x1b\x1b\x1b", {"alt+esc", "esc"}},
        // Recognised sequences that name no key.
        Case{"\x1b[99~", {"?"}}, Case{"\x1b[?1;2c", {"?"}}, Case{"\x1bOz", {"?"}},
        Case{"\x1b[15~", {"f5"}},
        // Real terminals' other forms (their terminfo entries): the Linux
        // console's shift+tab, the keypad's enter in application mode,
        // xterm's modifyOtherKeys (and tmux's extended keys).
        Case{"\x1b\t", {"shift+tab"}}, Case{"\x1bOM", {"enter"}}, Case{"\x1b[27;5;99~", {"ctrl+c"}},
        Case{"\x1b[27;2;9~", {"shift+tab"}}, Case{"\x1b[27;5;13~", {"ctrl+enter"}},
        Case{"\x1b[27;3;106~", {"alt+j"}}, Case{"\x1b[27;5~", {"?"}}));

TEST(KeyDecoder, NulByteIsCtrlAt) {
  EXPECT_EQ(names(std::string_view("\0", 1)), std::vector<std::string>{"ctrl+@"});
}

TEST(KeyDecoder, CharactersKeepTheirTextAndAlt) {
  const auto events = decodeInput("\x1bx");
  ASSERT_EQ(events.size(), 1u);
  const Key& key = std::get<Key>(events[0]);
  EXPECT_EQ(key.special, NamedKey::None);
  EXPECT_EQ(key.character, U'x');
  EXPECT_EQ(key.chars, "x");
  EXPECT_TRUE(key.alt());
  EXPECT_TRUE(key.is(KeyName(U'x', kAlt)));
  EXPECT_FALSE(key.is(KeyName(U'x')));
}

TEST(KeyDecoder, SpaceCarriesItsCharacter) {
  const Key key = std::get<Key>(decodeInput(" ")[0]);
  EXPECT_EQ(key.chars, " ");
}

// Keys compare as values: the modifiers held must be exactly the named
// ones, and the name is only for printing.
TEST(KeyDecoder, KeysCompareByValue) {
  EXPECT_EQ(Key::characters("xy", kAlt).name(), "");  // text names no key, even with alt
  EXPECT_TRUE(Key::control(U'c').is(keys::ctrlC));
  EXPECT_FALSE(Key::control(U'c', kAlt).is(keys::ctrlC));
  EXPECT_EQ(Key::control(U'c', kAlt).name(), "alt+ctrl+c");
  EXPECT_TRUE(Key::named(NamedKey::Tab, kShift).is(keys::shiftTab));
  EXPECT_FALSE(Key::named(NamedKey::Tab).is(keys::shiftTab));
  EXPECT_EQ(Key::named(NamedKey::Up, kCtrl | kShift | kAlt).name(), "alt+ctrl+shift+up");
  EXPECT_FALSE(Key::pasted("q").is(keys::q));
}

}  // namespace
}  // namespace tui

namespace tui {
namespace {

// The kitty keyboard protocol's CSI u forms of the keys the wizard uses, as
// a terminal left in that protocol sends them.
INSTANTIATE_TEST_SUITE_P(
    KittyKeys, KeyNames,
    ::testing::Values(Case{"\x1b[27u", {"esc"}}, Case{"\x1b[99;5u", {"ctrl+c"}},
                      Case{"\x1b[13u", {"enter"}}, Case{"\x1b[9u", {"tab"}},
                      Case{"\x1b[127u", {"backspace"}}, Case{"\x1b[113u", {"q"}},
                      Case{"\x1b[106;1u", {"j"}}, Case{"\x1b[97;2u", {"A"}},
                      Case{"\x1b[98;3u", {"alt+b"}}, Case{"\x1b[117;5u", {"ctrl+u"}},
                      Case{"\x1b[13;2u", {"shift+enter"}}, Case{"\x1b[32u", {"space"}},
                      Case{"\x1b[99;5:3u", {"?"}},  // a release types nothing
                      Case{"\x1b[99;9u", {"?"}}));  // super: no key of ours

// Names of what an InputDecoder makes of reads, in order; pastes as "paste:<text>".
std::vector<std::string> fed(InputDecoder& decoder, const std::vector<std::string>& reads) {
  std::vector<std::string> out;
  for (std::string_view read : reads) {
    for (const InputEvent& event : decoder.feed(read)) {
      if (const auto* reply = std::get_if<BackgroundColor>(&event)) {
        out.push_back(label(*reply));
        continue;
      }
      const Key* key = std::get_if<Key>(&event);
      out.push_back(key == nullptr ? "?" : label(*key));
    }
  }
  return out;
}

// A character cut between two reads is kept until the rest arrives, never
// dropped or replaced.
TEST(InputDecoder, ACharacterSplitAcrossReadsIsKeptWhole) {
  InputDecoder decoder;
  EXPECT_EQ(fed(decoder, {"sk-or-v1-ab\xe6",
                          "\xbc\xa2"
                          "cd"}),
            (std::vector<std::string>{"\"sk-or-v1-ab\"",
                                      "\"\xe6\xbc\xa2"
                                      "cd\""}));
  EXPECT_EQ(fed(decoder, {"\xf0\x9f", "\x94", "\x91"}),
            (std::vector<std::string>{"\xf0\x9f\x94\x91"}));
  EXPECT_EQ(fed(decoder, {"\x1b\xc3", "\xa9"}), (std::vector<std::string>{"alt+\xc3\xa9"}));
  // A lone ESC at the end of a read is still the Escape key.
  EXPECT_EQ(fed(decoder, {"\x1b"}), (std::vector<std::string>{"esc"}));
  // A lead byte whose rest never comes is a replacement when the next read
  // does not continue it.
  EXPECT_EQ(fed(decoder, {"\xe6", "q"}), (std::vector<std::string>{"\xef\xbf\xbd", "q"}));
}

// The names code compares keys with are the names the decoder gives them.
TEST(KeyNames, TheConstantsAreTheDecodersNames) {
  const std::pair<std::string_view, KeyName> rows[] = {
      {"\x1b[A", keys::up},
      {"\x1b[B", keys::down},
      {"\x1b[D", keys::left},
      {"\x1b[C", keys::right},
      {"\x1b[H", keys::home},
      {"\x1b[F", keys::end},
      {"\x1b[3~", keys::del},
      {"\x7f", keys::backspace},
      {"\r", keys::enter},
      {"\x1b", keys::esc},
      {"\t", keys::tab},
      {"\x1b[1;3D", keys::altLeft},
      {"\x1b[1;3C", keys::altRight},
      {"\x1b"
       "b",
       keys::altB},
      {"\x1b"
       "f",
       keys::altF},
      {"\x1b"
       "d",
       keys::altD},
      {"\x1b\x7f", keys::altBackspace},
      {"\x1b[3;3~", keys::altDelete},
      {"\x01", keys::ctrlA},
      {"\x02", keys::ctrlB},
      {"\x03", keys::ctrlC},
      {"\x04", keys::ctrlD},
      {"\x05", keys::ctrlE},
      {"\x06", keys::ctrlF},
      {"\x08", keys::ctrlH},
      {"\x0b", keys::ctrlK},
      {"\x0e", keys::ctrlN},
      {"\x10", keys::ctrlP},
      {"\x15", keys::ctrlU},
      {"\x16", keys::ctrlV},
      {"\x17", keys::ctrlW},
      {"q", keys::q},
      {"j", keys::j},
      {"k", keys::k},
  };
  for (const auto& [bytes, name] : rows) {
    const auto events = decodeInput(bytes);
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(bytes);
    const Key* key = std::get_if<Key>(&events[0]);
    ASSERT_NE(key, nullptr) << ::testing::PrintToString(bytes);
    EXPECT_TRUE(key->is(name)) << ::testing::PrintToString(bytes) << " decoded as " << key->name();
  }
  EXPECT_FALSE(Key::characters("enter").is(keys::enter));
  EXPECT_FALSE(Key::characters("qq").is(keys::q));
}

// The terminal's answers to the background query are replies, never keys:
// whole, cut anywhere between reads, among typed keys, with BEL or ST, with
// one to four hex digits a component; other OSC strings and the device
// attributes that fence the query name nothing.
TEST(TerminalReplies, BackgroundColourAndFenceAreNeverKeys) {
  struct Row {
    std::vector<std::string> reads;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {{"\x1b]11;rgb:ffff/ffff/ffff\x1b\\"}, {"background:ffffff"}},
      {{"\x1b]11;rgb:0000/2b2b/3636\a"}, {"background:002b36"}},
      {{"\x1b]11;rgb:f/8/0\a"}, {"background:ff8800"}},
      {{"\x1b]11;rgb:fd/f6/e3\a"}, {"background:fdf6e3"}},
      {{"\x1b]11;rgb:fff/000/fff\a"}, {"background:ff00ff"}},
      {{"\x1b]11;rgb:ff", "ff/ffff/ff", "ff\x1b", "\\"}, {"background:ffffff"}},
      // Cut right after its ESC, or its ESC [: the rest is waited for.
      {{"\x1b", "]11;rgb:ffff/ffff/ffff\a"}, {"background:ffffff"}},
      {{"\r\x1b[", "?64;1;2c"}, {"enter", "?"}},
      {{"\x1b", "[?64;1;2c"}, {"?"}},
      // rxvt's answer carries an alpha.
      {{"\x1b]11;rgba:ffff/ffff/ffff/ffff\a"}, {"background:ffffff"}},
      {{"\x1b]11;rgba:0000/2b2b/3636/ffff\x1b\\"}, {"background:002b36"}},
      {{"q\x1b]11;rgb:ffff/ffff/ffff\x1b\\j"}, {"q", "background:ffffff", "j"}},
      {{"\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[?62;22c\r"}, {"background:ffffff", "?", "enter"}},
      {{"\x1b[?6", "2;22", "c", "k"}, {"?", "k"}},
      {{"\x1b[1;3", "C"}, {"alt+right"}},
      {{"\x1b]10;rgb:0000/0000/0000\a"}, {"?"}},
      {{"\x1b]11;rgb:zz/00/00\a"}, {"?"}},
      {{"\x1b]11;?\a"}, {"?"}},
      {{"\x1b]11;rgba:ffff/ffff/ffff\a"}, {"?"}},
  };
  for (const Row& row : rows) {
    InputDecoder decoder;
    decoder.expectReply(true);
    EXPECT_EQ(fed(decoder, row.reads), row.expected) << ::testing::PrintToString(row.reads);
  }
}

// alt+] sends ESC ] in most terminals: with no reply expected it is a key
// at once, and the keys after it are keys; while a reply is expected, a
// ctrl+c is never held back as part of one, and a held start is decoded
// as keys once input goes quiet.
TEST(TerminalReplies, AltBracketIsAKeyAndNeverHoldsCtrlC) {
  InputDecoder decoder;
  EXPECT_EQ(fed(decoder, {"\x1b]", "q"}), (std::vector<std::string>{"alt+]", "q"}));
  EXPECT_EQ(fed(decoder, {"\x1b]j"}), (std::vector<std::string>{"alt+]", "j"}));
  // A colour answer arriving after the fence, cut between reads, is still one.
  EXPECT_EQ(fed(decoder, {"\x1b]11;rgb:ff", "ff/ffff/ffff\a"}),
            (std::vector<std::string>{"background:ffffff"}));
  decoder.expectReply(true);
  EXPECT_EQ(fed(decoder, {"\x1b]", "ab", "\x03"}),
            (std::vector<std::string>{"alt+]", "\"ab\"", "ctrl+c"}));
  EXPECT_EQ(fed(decoder, {"\x1b]", "ab"}), std::vector<std::string>{});
  EXPECT_TRUE(decoder.holding());
  std::vector<std::string> flushed;
  for (const InputEvent& event : decoder.flush())
    flushed.push_back(label(std::get<Key>(event)));
  EXPECT_EQ(flushed, (std::vector<std::string>{"alt+]", "\"ab\""}));
  EXPECT_FALSE(decoder.holding());
  // A lone ESC while an answer is awaited is held, and is the Escape key
  // once input goes quiet.
  EXPECT_EQ(fed(decoder, {"\x1b"}), std::vector<std::string>{});
  ASSERT_TRUE(decoder.holding());
  const std::vector<InputEvent> esc = decoder.flush();
  ASSERT_EQ(esc.size(), 1u);
  EXPECT_TRUE(std::get<Key>(esc[0]).is(keys::esc));
  decoder.expectReply(false);
  EXPECT_EQ(fed(decoder, {"\x1b"}), std::vector<std::string>{"esc"});
}

TEST(BracketedPaste, OnePasteIsOneTextWithoutItsLineEnds) {
  InputDecoder decoder;
  EXPECT_EQ(fed(decoder, {"\x1b[B\x1b[200~sk-or-v1-abc\r\r\n\r\x1b[201~\r"}),
            (std::vector<std::string>{"down", "paste:sk-or-v1-abc", "enter"}));
}

// A paste whose link stalled past the quiet time is closed; what comes
// after it up to its end marker is the rest of it, and until the marker no
// line end of it is an enter. Quiet once more, keys are keys again.
TEST(BracketedPaste, TheRestOfAStalledPasteIsPasteNeverEnter) {
  const auto flushed = [](InputDecoder& decoder) {
    std::vector<std::string> out;
    for (const InputEvent& event : decoder.flush()) {
      const Key& key = std::get<Key>(event);
      out.push_back(key.paste ? "paste:" + key.chars : label(key));
    }
    return out;
  };
  {
    InputDecoder decoder;
    EXPECT_EQ(fed(decoder, {"\x1b[200~sk-or-v1-"}), std::vector<std::string>{});
    EXPECT_EQ(flushed(decoder), std::vector<std::string>{"paste:sk-or-v1-"});
    EXPECT_TRUE(decoder.pasting());  // its rest may still come
    EXPECT_EQ(fed(decoder, {"abc\r\n\x1b[201~\r"}),
              (std::vector<std::string>{"paste:abc", "enter"}));
    EXPECT_FALSE(decoder.holding());
  }
  {
    InputDecoder decoder;
    fed(decoder, {"\x1b[200~sk-or-v1-"});
    flushed(decoder);
    // Its rest in two reads: keys, then the rest of it; no enter at all.
    EXPECT_EQ(fed(decoder, {"ab\r", "c\r\x1b[201~"}),
              (std::vector<std::string>{"\"ab\"", "paste:c"}));
  }
  {
    InputDecoder decoder;
    fed(decoder, {"\x1b[200~sk-or-v1-"});
    flushed(decoder);
    EXPECT_EQ(flushed(decoder), std::vector<std::string>{});  // quiet again: no rest comes
    EXPECT_FALSE(decoder.holding());
    EXPECT_EQ(fed(decoder, {"\r"}), std::vector<std::string>{"enter"});
  }
}

// A paste whose end never comes (a cut link) ends when input goes quiet,
// and keys work again; one far past any key is delivered once (to be
// refused whole) and the rest of it dropped up to its end.
TEST(BracketedPaste, AnUnendedOrHugePasteLetsKeysThroughAgain) {
  InputDecoder decoder;
  EXPECT_EQ(fed(decoder, {"\x1b[200~sk-or-v1-cut", "\x03"}), std::vector<std::string>{});
  ASSERT_TRUE(decoder.pasting());
  const std::vector<InputEvent> flushed = decoder.flush();
  ASSERT_EQ(flushed.size(), 1u);
  EXPECT_EQ(std::get<Key>(flushed[0]).chars, "sk-or-v1-cut\x03");
  EXPECT_EQ(fed(decoder, {"\x03"}), (std::vector<std::string>{"ctrl+c"}));

  const std::string chunk(4096, 'x');  // a read's worth
  std::vector<std::string> reads = {"\x1b[200~"};
  for (std::size_t sent = 0; sent < 3 * InputDecoder::kLongestPaste; sent += chunk.size())
    reads.push_back(chunk);
  reads.push_back("\x1b[201~q");
  std::vector<std::size_t> pastes;
  std::vector<std::string> keys;
  for (const std::string& read : reads) {
    for (const InputEvent& event : decoder.feed(read)) {
      const Key& key = std::get<Key>(event);
      if (key.paste)
        pastes.push_back(key.chars.size());
      else
        keys.push_back(label(key));
    }
  }
  ASSERT_EQ(pastes.size(), 1u);
  EXPECT_EQ(pastes[0], InputDecoder::kLongestPaste + chunk.size());
  EXPECT_EQ(keys, std::vector<std::string>{"q"});
  EXPECT_FALSE(decoder.holding());
}

TEST(BracketedPaste, SpansReadsAndASplitEndMarker) {
  InputDecoder decoder;
  EXPECT_EQ(fed(decoder, {"\x1b[200~sk-or", "-v1-\x1b", "[201", "~q"}),
            (std::vector<std::string>{"paste:sk-or-v1-", "q"}));
  // A pasted escape sequence or key name stays text.
  EXPECT_EQ(fed(decoder, {"\x1b[200~q\x1b[Aenter\x1b[201~"}),
            (std::vector<std::string>{"paste:q\x1b[Aenter"}));
  // Only line ends: nothing at all.
  EXPECT_EQ(fed(decoder, {"\x1b[200~\r\n\x1b[201~"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace tui

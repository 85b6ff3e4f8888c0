// The one UTF-8 decoder, and text cut between characters.
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Utf8, DecodesWhatIsWellFormedAndNothingElse) {
  const struct {
    // A std::string rather than a const char*, so that the row starting with a zero byte keeps its
    // length.
    std::string bytes;
    char32_t point;  // kReplacementCharacter when not well-formed
    // Malformed input has length 1 in these rows, whatever follows the bad byte, so a caller
    // stepping by it tries the next byte afresh.
    size_t length;
    // True only while more bytes could still complete a character: "\xe2\x82" may become the euro
    // sign, but no third byte can mend "\xe0\x80".
    bool cut;
  } cases[] = {
      {"a", U'a', 1, false},
      {"\x7f", 0x7f, 1, false},
      {"\xc3\xa4x", U'ä', 2, false},
      {"\xe2\x82\xac", U'€', 3, false},
      {"\xf0\x9f\x90\xa2", U'\U0001F422', 4, false},
      {"\xf4\x8f\xbf\xbf", 0x10ffff, 4, false},
      {"\xc0\xaf", kReplacementCharacter, 1, false},          // overlong
      {"\xc1\xbf", kReplacementCharacter, 1, false},          // overlong
      {"\xe0\x80\xaf", kReplacementCharacter, 1, false},      // overlong
      {"\xf0\x80\x80\xaf", kReplacementCharacter, 1, false},  // overlong
      {"\xed\xa0\x80", kReplacementCharacter, 1, false},      // a surrogate
      {"\xf4\x90\x80\x80", kReplacementCharacter, 1, false},  // past U+10FFFF
      {"\xf5\x80\x80\x80", kReplacementCharacter, 1, false},
      {"\xff", kReplacementCharacter, 1, false},
      {"\x80", kReplacementCharacter, 1, false},  // a continuation alone
      {"\xc3\x28", kReplacementCharacter, 1, false},
      {"\xe2\x28\xac", kReplacementCharacter, 1, false},
      {"\xc3", kReplacementCharacter, 1, true},  // cut by the end
      {"\xe2\x82", kReplacementCharacter, 1, true},
      {"\xf0\x9f\x90", kReplacementCharacter, 1, true},
      {"\xe0\x80", kReplacementCharacter, 1, false},  // cut, but overlong already
      {"\0x"s, 0, 1, false},
  };
  for (const auto& c : cases) {
    const Utf8Character character = DecodeUtf8(c.bytes);
    EXPECT_EQ(character.point, c.point) << c.bytes;
    EXPECT_EQ(character.length, c.length) << c.bytes;
    // Well-formedness is derived from the expected point, so a row that spells out U+FFFD itself
    // in valid bytes would not fit this table.
    EXPECT_EQ(character.wellFormed, c.point != kReplacementCharacter) << c.bytes;
    EXPECT_EQ(character.cut, c.cut) << c.bytes;
  }
}

TEST(Utf8, WritesEveryCodePointBackAsItWasRead) {
  // The first and last code points of each encoded length: one byte to U+007F, two to U+07FF,
  // three to U+FFFF, then four.
  for (char32_t point :
       {U'\0', U'\x7f', U'\x80', U'\u07ff', U'\u0800', U'\uffff', U'\U00010000', U'\U0010ffff'}) {
    std::string bytes;
    AppendUtf8(bytes, point);
    const Utf8Character character = DecodeUtf8(bytes);
    EXPECT_TRUE(character.wellFormed) << static_cast<unsigned>(point);
    EXPECT_EQ(character.point, point);
    EXPECT_EQ(character.length, bytes.size());
  }
}

TEST(Utf8, CutsBetweenCharacters) {
  EXPECT_EQ(ShortenedUtf8("abc", 3), "abc");
  // The limit counts bytes: the é takes the third and fourth, so a cut at 3 falls back to 2.
  EXPECT_EQ(ShortenedUtf8("ab\xc3\xa9", 3), "ab");  // "abé"
  EXPECT_EQ(ShortenedUtf8("ab\xc3\xa9", 4), "ab\xc3\xa9");
  EXPECT_EQ(ShortenedUtf8("\xe2\x80\xa6x", 2), "");
  EXPECT_EQ(LastUtf8("abc", 3), "abc");
  // The literal is split because "a" and "b" are hex digits and would be read into the escape. The
  // last 3 bytes would begin inside the é, so only "ab" is left.
  EXPECT_EQ(LastUtf8("\xc3\xa9"
                     "ab",
                     3),
            "ab");
  EXPECT_EQ(LastUtf8("x\xe2\x80\xa6", 3), "\xe2\x80\xa6");
  EXPECT_EQ(LastUtf8("x\xe2\x80\xa6", 2), "");
}

TEST(Utf8, ElidesTheMiddleKeepingTheStartAndTheLastLine) {
  const std::string start(100, 's');
  const struct {
    const char* what;
    std::string text;
    // A limit in bytes that includes the 5 of "\n...\n"; at 4 that mark cannot fit, and the text
    // is simply cut.
    size_t most;
    // The end gets at most a quarter of the limit, the start what remains. At 40, "the end\n"
    // takes 8 and leaves 40 - 5 - 8 = 27, while a longer last line is cut to its final 10 and
    // leaves 25. At 12 the quarter is 3, but only one whole é of 2 bytes fits, so the start gets
    // 5.
    std::string elided;
  } cases[] = {
      {"short enough", "abc\ndef\n", 8, "abc\ndef\n"},
      {"the last line kept", start + "\n\nthe end\n", 40,
       std::string(27, 's') + "\n...\nthe end\n"},
      {"a last line too long", start + "\n" + std::string(100, 'e'), 40,
       std::string(25, 's') + "\n...\n" + std::string(10, 'e')},
      {"no line at all", std::string(100, 'x'), 20, std::string(10, 'x') + "\n...\n" + "xxxxx"},
      {"characters kept whole", std::string(10, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9", 12,
       "aaaaa\n...\n\xc3\xa9"},
      {"too small for the elision", "abcdefgh", 4, "abcd"},
  };
  for (const auto& c : cases) {
    const std::string elided = ElideMiddle(c.text, c.most);
    EXPECT_EQ(elided, c.elided) << c.what;
    EXPECT_LE(elided.size(), c.most) << c.what;
  }
}

}  // namespace

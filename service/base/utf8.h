// UTF-8 as the service reads what clients and programs send: one decoder,
// with the Unicode standard's rules for what is well-formed (no overlong
// forms, no surrogates, nothing past U+10FFFF), and the ways text is cut
// without cutting a character in two.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// The character that `text` (not empty) starts with.
struct Utf8Character {
  char32_t point = kReplacementCharacter;  // the replacement when not well-formed
  size_t length = 1;  // bytes it takes; 1 for a byte that starts no well-formed sequence
  bool wellFormed = false;
  // Not well-formed only because `text` ends within it: every byte there
  // could start a well-formed sequence.
  bool cut = false;
};
Utf8Character DecodeUtf8(std::string_view text);

void AppendUtf8(std::string& out, char32_t point);

// At most `most` bytes of `text` from its start, and from its end, not
// cutting a sequence in two.
std::string_view ShortenedUtf8(std::string_view text, size_t most);
std::string_view LastUtf8(std::string_view text, size_t most);

// What stands in a text for the part left out of its middle.
inline constexpr std::string_view kElision = "\n...\n";

// `text` when it holds at most `most` bytes; else its start and its end
// around kElision, `most` bytes in all. The end is the last line, where a
// program's final message stands, when that takes at most a quarter of
// `most`, else the last quarter; each cut falls between characters.
std::string ElideMiddle(std::string_view text, size_t most);

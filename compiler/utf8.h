// UTF-8 as the diagnostics read it: a source is bytes, mostly UTF-8, and
// any byte that begins no valid sequence counts as one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Length of the valid UTF-8 sequence at `at`; 0 when the bytes there are
// none (overlong forms, surrogates and points past U+10FFFF included).
size_t Utf8Length(std::string_view text, size_t at);

// The code point of one valid sequence.
uint32_t CodePoint(std::string_view sequence);

// Whether the character at `at` is a letter: A to Z, a to z, or a letter
// of the Latin, Greek or Cyrillic alphabets; its length in `length`.
bool LetterAt(std::string_view text, size_t at, size_t& length);

// The letters that end at `end`, read backwards: where they begin.
size_t LettersBefore(std::string_view text, size_t end);
// Where the letters that begin at `begin` end.
size_t LettersAfter(std::string_view text, size_t begin);

// At most the first `count` characters of `text`, then "..." when there
// are more, never cutting a sequence.
std::string Shortened(std::string_view text, size_t count = 40);

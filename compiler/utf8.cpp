/*
 * Validates UTF-8 one sequence at a time and finds where runs of letters begin and end. Utf8Length
 * checks the bytes, CodePoint decodes a sequence that has passed that check, and LetterAt joins
 * the two to classify a character; the scans in both directions step by the length it reports.
 * Offsets are in bytes, not characters, and no state is kept between calls.
 */
#include "utf8.h"

#include <algorithm>

namespace {

bool AsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The exclusions are signs inside the alphabets' blocks: × and ÷, the Greek question mark and
// raised dot, and the Cyrillic thousands sign and combining marks.
bool LetterPoint(uint32_t point) {
  if (point >= 0xC0 && point <= 0x24F) return point != 0xD7 && point != 0xF7;
  return (point >= 0x370 && point <= 0x3FF && point != 0x37E && point != 0x387) ||
         (point >= 0x400 && point <= 0x52F && !(point >= 0x482 && point <= 0x489)) ||
         (point >= 0x1E00 && point <= 0x1EFF);
}

}  // namespace

size_t Utf8Length(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The second byte's range excludes overlong forms, surrogates and code
  // points above U+10FFFF.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

uint32_t CodePoint(std::string_view sequence) {
  if (sequence.size() == 1) return static_cast<unsigned char>(sequence[0]);
  // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes. C3 BC gives 3, then 3 << 6 | 0x3C = 0xFC, which is ü.
  uint32_t value = static_cast<unsigned char>(sequence[0]) & (0x7F >> sequence.size());
  for (size_t i = 1; i < sequence.size(); ++i)
    value = value << 6 | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return value;
}

bool LetterAt(std::string_view text, size_t at, size_t& length) {
  if (at >= text.size()) return false;
  if (AsciiLetter(text[at])) {
    length = 1;
    return true;
  }
  size_t sequence = Utf8Length(text, at);
  if (sequence < 2 || !LetterPoint(CodePoint(text.substr(at, sequence)))) return false;
  length = sequence;
  return true;
}

size_t LettersBefore(std::string_view text, size_t end) {
  size_t begin = end;
  while (begin > 0) {
    // A sequence is at most four bytes: try each start that could end here.
    size_t found = 0;
    for (size_t back = 1; back <= 4 && back <= begin && found == 0; ++back) {
      size_t length = 0;
      // Without the length test, a letter further left would count although other bytes follow it:
      // in "a1" the "a" stands two bytes back but is one byte long.
      if (LetterAt(text, begin - back, length) && length == back) found = back;
    }
    if (found == 0) break;
    begin -= found;
  }
  return begin;
}

size_t LettersAfter(std::string_view text, size_t begin) {
  size_t length = 0;
  while (LetterAt(text, begin, length)) begin += length;
  return begin;
}

std::string Shortened(std::string_view text, size_t count) {
  size_t at = 0;
  // A byte that begins no valid sequence has length 0 and is counted as 1, or the loop would stay
  // on it.
  for (size_t shown = 0; shown < count && at < text.size(); ++shown)
    at += std::max<size_t>(1, Utf8Length(text, at));
  std::string result(text.substr(0, at));
  if (at < text.size()) result += "...";
  return result;
}

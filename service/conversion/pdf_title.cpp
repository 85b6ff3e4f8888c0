#include "pdf_title.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// How many bytes the UTF-8 sequence that `first` begins takes; 0 for a
// byte that begins none.
size_t SequenceLength(unsigned char first) {
  if (first < 0x80) return 1;
  if ((first >> 5) == 0x6) return 2;
  if ((first >> 4) == 0xE) return 3;
  if ((first >> 3) == 0x1E) return 4;
  return 0;
}

// The code point starting at text[*at], moving *at past it.
char32_t NextCodePoint(std::string_view text, size_t* at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(*at);
  const size_t length = SequenceLength(first);
  if (length == 0 || *at + length > text.size()) {
    ++*at;
    return kReplacement;
  }
  char32_t point = length == 1 ? first : first & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(*at + i) & 0xC0) != 0x80) {
      *at += i;
      return kReplacement;
    }
    point = (point << 6) | (byte(*at + i) & 0x3F);
  }
  *at += length;
  // Overlong forms, surrogates and points past Unicode are not characters.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
    return kReplacement;
  return point;
}

void AppendUnit(std::string& hex, uint16_t unit) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) hex += kDigits[(unit >> shift) & 0xF];
}

}  // namespace

std::string TitlePdfmark(std::string_view title) {
  std::string hex = "FEFF";
  for (size_t at = 0; at < title.size();) {
    const char32_t point = NextCodePoint(title, &at);
    if (point < 0x10000) {
      AppendUnit(hex, static_cast<uint16_t>(point));
    } else {
      const char32_t rest = point - 0x10000;
      AppendUnit(hex, static_cast<uint16_t>(0xD800 + (rest >> 10)));
      AppendUnit(hex, static_cast<uint16_t>(0xDC00 + (rest & 0x3FF)));
    }
  }
  return "[ /Title <" + hex + "> /DOCINFO pdfmark\n";
}

/*
 * Decodes and encodes single characters and shortens text at character boundaries. DecodeUtf8
 * validates strictly, while the cutting functions only look for continuation bytes and so rely on
 * well-formed text to find the boundaries. ElideMiddle builds on both of them, cutting the start
 * with ShortenedUtf8 and, when the last line is too long, the end with LastUtf8.
 */
#include "utf8.h"

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

}  // namespace

Utf8Character DecodeUtf8(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true, false};
  // 0xc0 and 0xc1 could only begin overlong forms, and leads from 0xf5 on would pass U+10FFFF.
  size_t length = lead < 0xc2 ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
  if (length == 0) return {};
  // The second byte's range rules out overlong forms, surrogates and
  // values past U+10FFFF.
  unsigned char low = 0x80, high = 0xbf;
  if (lead == 0xe0) low = 0xa0;
  if (lead == 0xed) high = 0x9f;
  if (lead == 0xf0) low = 0x90;
  if (lead == 0xf4) high = 0x8f;
  // The shift leaves the lead's payload bits: 0x1f, 0x0f or 0x07 for lengths 2, 3 and 4. For E2 82
  // AC the point grows from 0x2 to 0x82 to 0x20AC.
  char32_t point = lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    // Reached only after the earlier bytes have passed, so cut means that more input could still
    // complete the character.
    if (i >= text.size()) return {kReplacementCharacter, 1, false, true};
    const unsigned char next = byte(i);
    if (i == 1 ? next < low || next > high : !IsContinuation(next)) return {};
    point = (point << 6) | (next & 0x3f);
  }
  return {point, length, true, false};
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

std::string_view ShortenedUtf8(std::string_view text, size_t most) {
  if (text.size() <= most) return text;
  // text[cut] is the first byte left out; while it continues a character, the cut moves back to
  // that character's lead, dropping it whole.
  size_t cut = most;
  while (cut > 0 && IsContinuation(static_cast<unsigned char>(text[cut]))) --cut;
  return text.substr(0, cut);
}

std::string_view LastUtf8(std::string_view text, size_t most) {
  if (text.size() <= most) return text;
  size_t start = text.size() - most;
  while (start < text.size() && IsContinuation(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

std::string ElideMiddle(std::string_view text, size_t most) {
  if (text.size() <= most) return std::string(text);
  // With no room for more than the elision, only the start is kept.
  if (most <= kElision.size()) return std::string(ShortenedUtf8(text, most));
  // The last line with its line ends: after the last break that has text
  // behind it.
  const size_t body = text.find_last_not_of("\r\n");
  const size_t lastBreak = body == std::string_view::npos ? body : text.rfind('\n', body);
  std::string_view end = lastBreak == std::string_view::npos ? text : text.substr(lastBreak + 1);
  // This also covers text without a usable break, where end is still the whole text.
  if (end.size() > most / 4) end = LastUtf8(text, most / 4);
  // The subtraction cannot wrap: most is at least 6 here and end at most a quarter of it. With
  // most at 100 and an end of 25, the start gets 70 bytes.
  return std::string(ShortenedUtf8(text, most - kElision.size() - end.size())) +
         std::string(kElision) + std::string(end);
}

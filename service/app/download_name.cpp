#include "download_name.h"

#include <cstdint>
#include <vector>

#include "text.h"
#include "utf8.h"

namespace {

constexpr size_t kMaxCharacters = 100;
constexpr size_t kMaxShownBytes = 255;
constexpr char32_t kReplaced = U'_';

// The code points of UTF-8 text, with kReplaced for each byte that does not
// begin a well-formed sequence.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (size_t i = 0; i < text.size();) {
    const Utf8Character character = DecodeUtf8(text.substr(i));
    points.push_back(character.wellFormed ? character.point : kReplaced);
    i += character.length;
  }
  return points;
}

// Control characters, and those that reorder or break the text around
// them, so that "invoice\u202Egpj.pdf" cannot be shown as "invoicefdp.jpg".
bool IsFormatting(char32_t c) {
  static const std::u32string_view kSeparatorsAndMarks = U"\u061c\u200e\u200f\u2028\u2029";
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069) || kSeparatorsAndMarks.find(c) != std::u32string_view::npos;
}

// Those, and the characters that file systems or Content-Disposition
// parsers treat specially.
bool IsUnsafe(char32_t c) {
  static const std::u32string_view kReserved = U"/\\\":*?<>|%;";
  return IsFormatting(c) || kReserved.find(c) != std::u32string_view::npos;
}

std::vector<char32_t> SafeName(std::string_view stem) {
  std::vector<char32_t> name;
  for (char32_t c : CodePoints(stem)) name.push_back(IsUnsafe(c) ? kReplaced : c);
  auto untidy = [](char32_t c) { return c == U' ' || c == U'.'; };
  size_t leading = 0;
  while (leading < name.size() && untidy(name[leading])) ++leading;
  name.erase(name.begin(), name.begin() + static_cast<long>(leading));
  if (name.size() > kMaxCharacters) name.resize(kMaxCharacters);
  // After the cut, so that a safe name stays as it is when made safe again.
  while (!name.empty() && untidy(name.back())) name.pop_back();
  return name;
}

// RFC 8187's attr-char, which may stand unencoded in filename*.
bool IsAttrChar(unsigned char c) {
  static const std::string_view kMarks = "!#$&+-.^_`|~";
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string PercentEncoded(std::string_view utf8) {
  std::string encoded;
  for (unsigned char c : utf8) {
    if (IsAttrChar(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      AppendHex(encoded, c, true);
    }
  }
  return encoded;
}

}  // namespace

std::string_view BaseName(std::string_view fileName) {
  size_t slash = fileName.find_last_of("/\\");
  return slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
}

std::string StemOf(std::string_view fileName) {
  fileName = BaseName(fileName);
  size_t dot = fileName.rfind('.');
  if (dot != std::string_view::npos && dot > 0) fileName = fileName.substr(0, dot);
  return std::string(fileName);
}

std::string SavedName(std::string_view fileName) { return SafeStem(StemOf(fileName)); }

std::string SafeStem(std::string_view stem) {
  std::string utf8;
  for (char32_t c : SafeName(stem)) AppendUtf8(utf8, c);
  return utf8;
}

std::string ShownName(std::string_view fileName) {
  std::string utf8;
  for (char32_t c : CodePoints(BaseName(fileName)))
    AppendUtf8(utf8, IsFormatting(c) ? kReplaced : c);
  return std::string(ShortenedUtf8(utf8, kMaxShownBytes));
}

std::string ContentDisposition(std::string_view stem, std::string_view extension) {
  std::vector<char32_t> name = SafeName(stem);
  if (name.empty()) return "attachment";
  std::string ascii, utf8;
  bool plain = true;
  for (char32_t c : name) {
    plain = plain && c < 0x80;
    ascii += c < 0x80 ? static_cast<char>(c) : '_';
    AppendUtf8(utf8, c);
  }
  std::string value = "attachment; filename=\"" + ascii + std::string(extension) + "\"";
  if (!plain) value += "; filename*=UTF-8''" + PercentEncoded(utf8 + std::string(extension));
  return value;
}

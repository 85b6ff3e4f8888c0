#include "upload_kind.h"

#include <algorithm>

namespace {

struct Signature {
  std::string_view start;
  std::string_view what;  // "a PNG image"; empty: a kind Ghostscript reads
};

using namespace std::string_view_literals;

constexpr Signature kSignatures[] = {
    {"%PDF-"sv, ""sv},
    {"\xC5\xD0\xD3\xC6"sv, ""sv},  // PostScript with a binary preview in front
    {"\x89PNG\r\n\x1A\n"sv, "a PNG image"sv},
    {"\xFF\xD8\xFF"sv, "a JPEG image"sv},
    {"GIF87a"sv, "a GIF image"sv},
    {"GIF89a"sv, "a GIF image"sv},
    {"II*\0"sv, "a TIFF image"sv},
    {"MM\0*"sv, "a TIFF image"sv},
    {"RIFF"sv, "a RIFF file (such as a WebP image)"sv},
    {"PK\x03\x04"sv, "a ZIP archive (or an office document)"sv},
    {"\x1F\x8B"sv, "a gzip archive"sv},
    {"BZh"sv, "a bzip2 archive"sv},
    {"\xFD"
     "7zXZ\0"sv,
     "an xz archive"sv},
    {"7z\xBC\xAF\x27\x1C"sv, "a 7-Zip archive"sv},
    {"\x7F"
     "ELF"sv,
     "a program"sv},
};

constexpr size_t kLookedAt = 1024;
constexpr size_t kTextLookedAt = 4096;

// The length of the UTF-8 sequence at the start of `text`: 0 when it is
// invalid, and its whole length when it is cut short by the end.
size_t Utf8Length(std::string_view text) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  size_t length;
  unsigned lowest;
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, lowest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, lowest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, lowest = 0x10000;
  } else {
    return 0;
  }
  unsigned code = lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return length;  // cut by the end of what is looked at
    const unsigned char next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3f);
  }
  if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

}  // namespace

std::optional<std::string> NotPostScript(std::string_view upload) {
  for (const Signature& signature : kSignatures) {
    if (upload.substr(0, signature.start.size()) != signature.start) continue;
    if (signature.what.empty()) return std::nullopt;
    return "This is " + std::string(signature.what) + ", not PostScript.";
  }
  std::string_view start = upload.substr(0, kLookedAt);
  if (std::find(start.begin(), start.end(), '\0') != start.end())
    return std::string("This is a binary file, not PostScript.");
  return std::nullopt;
}

const char kTextFileMessage[] =
    "This is a text file, not PostScript: PostScript files begin with %!";

bool IsPlainText(std::string_view upload) {
  std::string_view start = upload.substr(0, kTextLookedAt);
  if (start.empty() || start.find("%!") != std::string_view::npos) return false;
  for (size_t at = 0; at < start.size();) {
    const unsigned char c = static_cast<unsigned char>(start[at]);
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f') || c == 0x7f) return false;
    size_t length = Utf8Length(start.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

/*
 * Compares the start of an upload with a table of signatures: the first match decides, and an
 * upload that matches none is refused only for a NUL byte near its start.
 */
#include "upload_kind.h"

#include <algorithm>

namespace {

struct Signature {
  std::string_view start;
  std::string_view what;  // "a PNG image"; empty: a kind Ghostscript reads
};

using namespace std::string_view_literals;

// The sv suffix counts a NUL as part of the signature: "II*\0"sv is four bytes long, where a C
// string would end after three.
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

}  // namespace

std::optional<std::string> NotPostScript(std::string_view upload) {
  for (const Signature& signature : kSignatures) {
    if (upload.substr(0, signature.start.size()) != signature.start) continue;
    // Returns before the search for NUL bytes, so a PDF with binary data in its first 1024 bytes
    // still passes.
    if (signature.what.empty()) return std::nullopt;
    return "This is " + std::string(signature.what) + ", not PostScript.";
  }
  std::string_view start = upload.substr(0, kLookedAt);
  if (std::find(start.begin(), start.end(), '\0') != start.end())
    return std::string("This is a binary file, not PostScript.");
  return std::nullopt;
}

/*
 * Judges an upload by its first bytes alone. NotPostScript compares them with a table of known
 * signatures and then looks for a NUL byte, while IsPlainText walks them character by character.
 * Neither keeps any state, and both look at a bounded start, so a huge upload costs no more than a
 * small one.
 */
#include "upload_kind.h"

#include <algorithm>

#include "utf8.h"

namespace {

struct Signature {
  std::string_view start;
  std::optional<Reason> what;  // nullopt: a kind Ghostscript reads
};

using namespace std::string_view_literals;

// The sv suffix keeps the NUL bytes that some signatures hold. \xFD and \x7F stand in literals of
// their own because the 7 or E after them would be read as another hex digit.
constexpr Signature kSignatures[] = {
    {"%PDF-"sv, std::nullopt},
    {"\xC5\xD0\xD3\xC6"sv, std::nullopt},  // PostScript with a binary preview in front
    {"\x89PNG\r\n\x1A\n"sv, Reason::kPngImage},
    {"\xFF\xD8\xFF"sv, Reason::kJpegImage},
    {"GIF87a"sv, Reason::kGifImage},
    {"GIF89a"sv, Reason::kGifImage},
    {"II*\0"sv, Reason::kTiffImage},
    {"MM\0*"sv, Reason::kTiffImage},
    {"RIFF"sv, Reason::kRiffFile},
    {"PK\x03\x04"sv, Reason::kZipArchive},
    {"\x1F\x8B"sv, Reason::kGzipArchive},
    {"BZh"sv, Reason::kBzip2Archive},
    {"\xFD"
     "7zXZ\0"sv,
     Reason::kXzArchive},
    {"7z\xBC\xAF\x27\x1C"sv, Reason::kSevenZipArchive},
    {"\x7F"
     "ELF"sv,
     Reason::kProgram},
};

constexpr size_t kLookedAt = 1024;
constexpr size_t kTextLookedAt = 4096;

}  // namespace

std::optional<Reason> NotPostScript(std::string_view upload) {
  for (const Signature& signature : kSignatures) {
    // The first match decides, so a PDF returns nullopt here, before the NUL check below could
    // call it binary.
    if (upload.substr(0, signature.start.size()) == signature.start) return signature.what;
  }
  std::string_view start = upload.substr(0, kLookedAt);
  if (std::find(start.begin(), start.end(), '\0') != start.end()) return Reason::kBinaryFile;
  return std::nullopt;
}

bool IsPlainText(std::string_view upload) {
  std::string_view start = upload.substr(0, kTextLookedAt);
  if (start.empty() || start.find("%!") != std::string_view::npos) return false;
  for (size_t at = 0; at < start.size();) {
    // Unsigned, because as a negative char a byte from 0x80 up would count as below 0x20 and be
    // refused.
    const unsigned char c = static_cast<unsigned char>(start[at]);
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f') || c == 0x7f) return false;
    const Utf8Character character = DecodeUtf8(start.substr(at));
    if (character.cut) break;  // by the end of what is looked at
    if (!character.wellFormed) return false;
    at += character.length;
  }
  return true;
}

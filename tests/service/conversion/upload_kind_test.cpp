// Uploads told apart by their first bytes.
#include "upload_kind.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(UploadKind, NamesWhatIsPlainlyNotPostScript) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "This is a PNG image, not PostScript."},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "This is a JPEG image, not PostScript."},
      {"GIF89a\x01\0"s, "This is a GIF image, not PostScript."},
      {"PK\x03\x04\x14\0"s, "This is a ZIP archive (or an office document), not PostScript."},
      {"\x1F\x8B\x08\0"s, "This is a gzip archive, not PostScript."},
      {"%!PS\n"s + std::string(2000, 'a') + "\0"s, ""},  // a NUL past the part looked at
      {"some text\0more"s, "This is a binary file, not PostScript."},
      {"%!PS-Adobe-3.0\n72 72 moveto\n"s, ""},
      {"72 72 moveto 100 100 lineto stroke showpage\n"s, ""},  // no "%!" needed
      {"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nstream\n\0\0\0"s, ""},
      {"\xC5\xD0\xD3\xC6\x1E\0\0\0"s, ""},  // PostScript behind a binary preview header
      {""s, ""},
  };
  for (const auto& [upload, message] : cases) {
    std::optional<std::string> what = NotPostScript(upload);
    EXPECT_EQ(what.value_or(""), message) << upload.substr(0, 12);
  }
}

TEST(UploadKind, TellsPlainTextFromPostScriptWithoutItsHeader) {
  const std::pair<std::string, bool> cases[] = {
      {"hello\n"s, true},
      {"Liebe Åsa,\r\n\tanbei die Zeichnung.\f\n"s, true},
      {"72 72 moveto 100 100 lineto stroke showpage\n"s, true},  // decided only after a failure
      {"%!PS\nhello\n"s, false},
      {"From: a@b\n\n%!PS-Adobe-3.0\n"s, false},  // "%!" anywhere in the start
      {std::string(4095, 'a') + "\xC3"s, true},   // a sequence cut by the 4 KiB
      {std::string(4096, 'a') + "\x01"s, true},   // past the part looked at
      {"caf\xC3"s + "\x28"s, false},              // a broken sequence
      {"\xC0\xAF"s, false},                       // an overlong one
      {"\xED\xA0\x80"s, false},                   // a surrogate
      {"bell\x07"s, false},
      {"del\x7F"s, false},
      {"\x1B[31mred"s, false},
      {""s, false},
  };
  for (const auto& [upload, text] : cases) EXPECT_EQ(IsPlainText(upload), text) << upload;
}

}  // namespace

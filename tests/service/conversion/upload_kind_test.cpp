// Uploads told apart by their first bytes.
#include "upload_kind.h"

#include <gtest/gtest.h>

#include "reason_printer.h"

namespace {

using namespace std::string_literals;

TEST(UploadKind, NamesWhatIsPlainlyNotPostScript) {
  const std::pair<std::string, std::optional<Reason>> cases[] = {
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, Reason::kPngImage},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, Reason::kJpegImage},
      {"GIF89a\x01\0"s, Reason::kGifImage},
      {"PK\x03\x04\x14\0"s, Reason::kZipArchive},
      {"\x1F\x8B\x08\0"s, Reason::kGzipArchive},
      {"%!PS\n"s + std::string(2000, 'a') + "\0"s, std::nullopt},  // a NUL past the part looked at
      {"some text\0more"s, Reason::kBinaryFile},
      {"%!PS-Adobe-3.0\n72 72 moveto\n"s, std::nullopt},
      {"72 72 moveto 100 100 lineto stroke showpage\n"s, std::nullopt},  // no "%!" needed
      {"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nstream\n\0\0\0"s, std::nullopt},
      {"\xC5\xD0\xD3\xC6\x1E\0\0\0"s, std::nullopt},  // PostScript behind a binary preview header
      {""s, std::nullopt},
  };
  for (const auto& [upload, what] : cases)
    EXPECT_EQ(NotPostScript(upload), what) << upload.substr(0, 12);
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

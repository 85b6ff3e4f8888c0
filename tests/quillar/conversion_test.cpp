/*
 * Checks, as plain string work with no server, the steps around one conversion: naming the output,
 * naming and wrapping the upload, and finding the result's link in the answer page.
 */
#include "conversion.h"

#include <gtest/gtest.h>

namespace {

TEST(Conversion, DerivesTheOutputNameFromTheLastComponent) {
  // The last dot is replaced from there on, unless it opens the last path component or stands
  // before a separator. So "a.b.ps" gives "a.b.pdf", but ".ps" keeps its name and becomes
  // ".ps.pdf".
  const std::pair<const char*, const char*> rows[] = {
      {"drawing.ps", "drawing.pdf"},
      {"drawing", "drawing.pdf"},
      {"drawing.", "drawing.pdf"},
      {"a.b.ps", "a.b.pdf"},
      {"C:\\work\\turtle.ps", "C:\\work\\turtle.pdf"},
      {"proj.old/drawing", "proj.old/drawing.pdf"},
      {"proj.old\\drawing", "proj.old\\drawing.pdf"},
      {"../drawing", "../drawing.pdf"},
      {"..\\drawing", "..\\drawing.pdf"},
      {".ps", ".ps.pdf"},
      {"dir/.ps", "dir/.ps.pdf"},
      {"x", "x.pdf"},
      {".", "..pdf"},
  };
  for (const auto& [input, output] : rows) EXPECT_EQ(DerivedOutputName(input), output) << input;
}

TEST(Conversion, SendsOnlyTheFileNameSafelyQuoted) {
  EXPECT_EQ(FormFileName("C:\\work\\t.ps"), "t.ps");
  EXPECT_EQ(FormFileName("work/t.ps"), "t.ps");
  EXPECT_EQ(FormFileName("d:t.ps"), "t.ps");
  EXPECT_EQ(FormFileName("/a/\"x\"\r\n.ps"), "%22x%22%0D%0A.ps");
  EXPECT_EQ(FormFileName(""), "");
}

TEST(Conversion, BuildsTheUploadForm) {
  // Both lengths are spelled out because the data holds a zero byte, where a plain literal would
  // end: 4 bytes of input, 122 for the whole form.
  EXPECT_EQ(UploadForm("dir/t.ps", std::string("%!\0\xff", 4)),
            std::string("--913114112\r\n"
                        "Content-Disposition: file; name=\"inputfile\"; filename=\"t.ps\"\r\n"
                        "Content-Type: text/plain\r\n"
                        "\r\n"
                        "%!\0\xff\r\n"
                        "--913114112--",
                        122));
}

TEST(Conversion, TakesTheFirstLinkUpToItsQuote) {
  const std::string marker = "http://svc/tgetfile/";
  std::string link = "unset";
  EXPECT_TRUE(FindLink("<a href=\"http://svc/tgetfile/a.pdf\">x</a> http://svc/tgetfile/b.pdf\"",
                       marker, link));
  EXPECT_EQ(link, "http://svc/tgetfile/a.pdf");
  // Without a closing quote the marker still counts as found, and the link left from the call
  // before is overwritten with an empty one.
  EXPECT_TRUE(FindLink("see http://svc/tgetfile/a.pdf", marker, link));
  EXPECT_EQ(link, "");
  EXPECT_FALSE(FindLink("HTTP://SVC/TGETFILE/a.pdf\" svc/tgetfile/b\"", marker, link));
}

}  // namespace

// A class's printed pages: each drawing where its own PDF has it, the
// name and title in the margin in the fonts' own letters, the code after.
#include "printed_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "process.h"
#include "raster_compare.h"
#include "temp_dir.h"

namespace {

constexpr const char* kResolution = "144";
constexpr size_t kMarginRows = 2 * 40;  // the top 40 points at 144 dpi: the header's

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Run(const std::vector<std::string>& argv) {
  ProcessResult run = RunProcess(argv);
  EXPECT_EQ(run.status, 0) << argv[0] << ": " << run.out << run.err;
  return run.status == 0;
}

// `program` made into a PDF as the service makes every PDF.
bool MakePdf(const std::string& program, const std::string& pdf, TempDir& dir) {
  WriteFile(dir / "in.ps", program);
  return Run({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
              "-sPAPERSIZE=a4", "-sOutputFile=" + pdf, dir / "in.ps"});
}

std::optional<RgbImage> FirstPage(const std::string& pdf, TempDir& dir, const std::string& name) {
  if (!Run({"/usr/bin/pdftoppm", "-r", kResolution, "-png", "-singlefile", "-f", "1", "-l", "1",
            pdf, dir / name}))
    return std::nullopt;
  std::optional<RgbImage> image = ReadPng(dir / (name + ".png"));
  // The top margin holds the header, which the drawing's own page lacks.
  if (image) std::fill_n(image->rgb.begin(), kMarginRows * image->width * 3, uint8_t{255});
  return image;
}

std::string Text(const std::string& pdf) {
  ProcessResult run = RunProcess({"/usr/bin/pdftotext", "-enc", "UTF-8", pdf, "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

int Pages(const std::string& pdf) {
  ProcessResult run = RunProcess({"/usr/bin/pdfinfo", pdf});
  const size_t at = run.out.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(run.out.substr(at + 6));
}

void ExpectDrawnAsItsOwnPdf(const std::string& name, const std::string& source) {
  SCOPED_TRACE(name);
  TempDir dir;
  WriteFile(dir / "in.turtle", source);
  ASSERT_TRUE(Run({COMPILER_PROGRAM, dir / "in.turtle", dir / "own.ps"}));
  ASSERT_TRUE(Run({COMPILER_PROGRAM, "--svg", dir / "in.turtle", dir / "in.svg"}));
  const std::string svg = ReadText(dir / "in.svg");
  ASSERT_TRUE(MakePdf(ReadText(dir / "own.ps"), dir / "own.pdf", dir));
  ASSERT_TRUE(MakePdf(PrintedPages({"Ada", "Sterne", svg, "", "", ""}, PaperOf("a4")),
                      dir / "printed.pdf", dir));
  std::optional<RgbImage> own = FirstPage(dir / "own.pdf", dir, "own");
  std::optional<RgbImage> printed = FirstPage(dir / "printed.pdf", dir, "printed");
  ASSERT_TRUE(own && printed);
  ASSERT_EQ(own->width, printed->width);
  ASSERT_EQ(own->height, printed->height);
  Comparison comparison = CompareInk(*own, *printed);
  EXPECT_GT(comparison.ink[0], 0u) << "the drawing has ink below the margin";
  EXPECT_EQ(comparison.far[0] + comparison.far[1], 0u)
      << "ink with no ink of its colour within a pixel in the other page, first "
      << comparison.firstFar;
  EXPECT_EQ(Pages(dir / "printed.pdf"), 1);
}

TEST(PrintedPages, EachDrawingIsWhereItsOwnPdfHasIt) {
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
    if (entry.path().extension() == ".turtle")
      ExpectDrawnAsItsOwnPdf(entry.path().filename(), ReadText(entry.path()));
  }
  // The thinnest pen, every colour, wide pens, and lines off the page.
  ExpectDrawnAsItsOwnPdf("pens",
                         "STIFT 0 VW 100 RE 90 FARBE rot STIFT 7 VW 80 FARBE blau "
                         "STIFT 30 RE 45 VW 60 FARBE gelb VW 1 FARBE gruen RE 200 VW 40");
  ExpectDrawnAsItsOwnPdf("off the page", "WH 4 [ VW 900 RE 135 ]");
}

TEST(PrintedPages, TheMarginNamesThePupilAndClassInTheFontsOwnLetters) {
  TempDir dir;
  const std::string pdf = dir / "p.pdf";
  ASSERT_TRUE(MakePdf(PrintedPages({"Zoë Ωμέγα Жанна 中文", "Klasse 3b (Mathe) \\ 'Stern' `x`", "",
                                    "The drawing is cut after 200,000 lines.", "", ""},
                                   PaperOf("a4")),
                      pdf, dir));
  const std::string text = Text(pdf);
  EXPECT_NE(text.find("Zoë Ωμέγα Жанна ??"), std::string::npos) << text;
  EXPECT_NE(text.find("Klasse 3b (Mathe) \\ 'Stern' `x`"), std::string::npos)
      << "straight quotes stay straight: " << text;
  EXPECT_NE(text.find("The drawing is cut after 200,000 lines."), std::string::npos) << text;
}

TEST(PrintedPages, TheCodeFollowsOnPagesOfItsOwnWithItsLineNumbers) {
  std::string code;
  for (int i = 1; i <= 100; ++i) code += "VW " + std::to_string(i) + "\n";
  code += "FARBE rot " + std::string(150, 'x') + "\r\nende";
  TempDir dir;
  const std::string pdf = dir / "p.pdf";
  ASSERT_TRUE(
      MakePdf(PrintedPages({"Bo", "Sterne", "", "", code, "Code"}, PaperOf("a4")), pdf, dir));
  // The drawing's page, then 102 numbered lines and one long line's second
  // piece, at 69 lines a page.
  EXPECT_EQ(Pages(pdf), 3);
  const std::string text = Text(pdf);
  for (const char* line : {"1 VW 1", "100 VW 100", "102 ende", "Code Sterne"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
}

TEST(PrintedPages, TextIsPrintableAsciiInStringsAndTheRestAsCodePoints) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "[]"},
      {"Ada", "[(Ada)]"},
      {"a(b)c\\", "[(a\\(b\\)c\\\\)]"},
      {"Zoë", "[(Zo) 235]"},
      {"ëa", "[235 (a)]"},
      {"'`", "[39 96]"},
      {"a\tb\x01", "[(a?b?)]"},
      {"\xff", "[65533]"},
      {"😀", "[128512]"},
  };
  for (const auto& [text, program] : cases) EXPECT_EQ(PostScriptText(text), program) << text;
}

TEST(PrintedPages, CodeLinesAreCutAtTheirWidthWithTabsToFourColumns) {
  const struct {
    std::string line;
    size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 4, {""}},         {"abcd", 4, {"abcd"}},   {"abcde", 4, {"abcd", "e"}},
      {"\tx", 8, {"    x"}}, {"ab\tx", 8, {"ab  x"}}, {"äöüß", 2, {"äö", "üß"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeLines(c.line, c.width), c.lines) << c.line;
}

}  // namespace

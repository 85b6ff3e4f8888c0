// The SVG draws what the PDF made from the PostScript shows: both rendered
// at 144 dpi, the PDF by Ghostscript and poppler, the SVG by librsvg, agree
// up to anti-aliasing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "raster_compare.h"
#include "temp_dir.h"

namespace {

// Draws a turtle program along two routes, one over PostScript and PDF and one straight to SVG,
// rasterises both and compares the ink. The example programs and the seeded generated ones all
// pass through ExpectSameDrawing, which gives each its own temporary folder. The last test turns
// to CompareInk itself with small hand-made images, so that its tolerance is pinned down too. At
// 144 dpi a point is two pixels, so the one-pixel tolerance of the comparison is half a point.
constexpr const char* kResolution = "144";

// Both members stay empty when one of the outside programs fails; a single one is empty when its
// PNG cannot be read.
struct Rendered {
  std::optional<RgbImage> pdf, svg;
};

// The program of that name on the PATH.
std::string Tool(const std::string& name) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
  for (std::string folder; std::getline(path, folder, ':');) {
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // Not finding the program is no failure here: the bare name goes on to Run, which is where
  // failures are reported.
  return name;
}

// The expectation does not stop the test; the returned flag lets Render break off its chain
// instead.
bool Run(const std::vector<std::string>& argv) {
  ProcessResult run = RunProcess(argv);
  EXPECT_EQ(run.status, 0) << argv[0] << ": " << run.out << run.err;
  return run.status == 0;
}

Rendered Render(const std::string& source, const std::string& paper, TempDir& dir) {
  WriteFile(dir / "in.t", source);
  Rendered result;
  // Each step reads what an earlier one wrote, so the order counts and && stops at the first
  // failure. The PostScript run is not told the paper, ps2pdf is; the SVG run gets it directly.
  // pdftoppm adds ".png" to the name it is given, hence "pdf" here and "pdf.png" below.
  bool made = Run({COMPILER_PROGRAM, dir / "in.t", dir / "out.ps"}) &&
              Run({Tool("ps2pdf"), "-sPAPERSIZE=" + paper, dir / "out.ps", dir / "out.pdf"}) &&
              Run({Tool("pdftoppm"), "-r", kResolution, "-png", "-singlefile", dir / "out.pdf",
                   dir / "pdf"}) &&
              Run({COMPILER_PROGRAM, "--svg", "--paper=" + paper, dir / "in.t", dir / "out.svg"}) &&
              Run({Tool("rsvg-convert"), "-d", kResolution, "-p", kResolution, "-o",
                   dir / "svg.png", dir / "out.svg"});
  if (!made) return result;
  result.pdf = ReadPng(dir / "pdf.png");
  result.svg = ReadPng(dir / "svg.png");
  return result;
}

// The ASSERTs leave only this function, so a caller's loop goes on to its next program. The sizes
// must be found equal before CompareInk, which walks both images by the width and height of the
// first.
void ExpectSameDrawing(const std::string& name, const std::string& source,
                       const std::string& paper = "a4") {
  SCOPED_TRACE(source);
  TempDir dir;
  Rendered rendered = Render(source, paper, dir);
  ASSERT_TRUE(rendered.pdf && rendered.svg) << name;
  ASSERT_EQ(rendered.pdf->width, rendered.svg->width) << name;
  ASSERT_EQ(rendered.pdf->height, rendered.svg->height) << name;
  Comparison comparison = CompareInk(*rendered.pdf, *rendered.svg);
  // Two blank pages would agree perfectly, so each side must show some ink.
  EXPECT_GT(comparison.ink[0], 0u) << name << ": the PDF shows a drawing";
  EXPECT_GT(comparison.ink[1], 0u) << name << ": the SVG shows a drawing";
  EXPECT_EQ(comparison.far[0] + comparison.far[1], 0u)
      << name << ": ink with no ink of its colour within a pixel in the other image, first "
      << comparison.firstFar << " (" << comparison.far[0] << " in the PDF, " << comparison.far[1]
      << " in the SVG)";
  // For information only, nothing is asserted on it. It can pass 100: two separate bars of 20
  // pixels differ in 40 places, which gives 200%.
  double share = 100.0 * comparison.differing / std::max(comparison.ink[0], comparison.ink[1]);
  std::printf("%s: %zu and %zu ink pixels, %.2f%% differ\n", name.c_str(), comparison.ink[0],
              comparison.ink[1], share);
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SvgFidelity, DrawsEveryExampleAsThePdfShowsIt) {
  size_t examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
    if (entry.path().extension() != ".turtle") continue;
    ++examples;
    ExpectSameDrawing(entry.path().filename(), ReadText(entry.path()));
  }
  // Without this, a folder with no examples in it would pass.
  EXPECT_GT(examples, 0u);
}

// Generated programs. Ghostscript computes in single precision and the SVG
// in double; a program is kept only where the two paths stay within 0.1 pt
// of each other, so that what is compared is the drawing, not the rounding.
class Generator {
 public:
  // One seed gives one program, but only within one standard library: the algorithm of
  // uniform_int_distribution is left to the implementation.
  explicit Generator(uint32_t seed) : random_(seed) {}

  // The bound must be at least 1; for 0 the subtraction wraps to the largest uint32_t.
  uint32_t Below(uint32_t bound) {
    return std::uniform_int_distribution<uint32_t>(0, bound - 1)(random_);
  }

  // A statement list that the generator also walks in both precisions.
  std::string Statements(int depth, int count, bool farLines) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      // Kind 5, the repeat, can come up only at depth 0, so depth is 0 or 1. Kinds 3 and 4 both
      // become VW.
      uint32_t kind = Below(depth > 0 ? 5 : 6);
      if (kind == 0) {
        const char* colours[] = {"rot", "blau", "gruen", "gelb", "schwarz"};
        text += std::string("FARBE ") + colours[Below(5)] + " ";
      } else if (kind == 1) {
        text += "STIFT " + std::to_string(1 + Below(12)) + " ";
      } else if (kind == 5) {
        int repeat = 2 + static_cast<int>(Below(7));
        size_t before = steps_.size();
        std::string body = Statements(depth + 1, 1 + static_cast<int>(Below(3)), farLines);
        // The recursive call has already appended one round. It is copied out first because a
        // vector must not insert a range of itself. With repeat 3 and a body of 2 steps, the call
        // adds 2 and the loop 4.
        std::vector<Step> once(steps_.begin() + static_cast<long>(before), steps_.end());
        for (int r = 1; r < repeat; ++r) steps_.insert(steps_.end(), once.begin(), once.end());
        text += "WH " + std::to_string(repeat) + " [ " + body + "] ";
      } else if (kind == 2) {
        int turn = static_cast<int>(Below(360));
        steps_.push_back({false, turn});
        text += "RE " + std::to_string(turn) + " ";
      } else {
        // With farLines about one length in three is 200 to 899, the others are 0 to 119.
        int length = static_cast<int>(farLines && Below(3) == 0 ? 200 + Below(700) : Below(120));
        steps_.push_back({true, length});
        text += "VW " + std::to_string(length) + " ";
      }
    }
    return text;
  }

  // How far apart the two precisions end up, in points, at the worst point.
  double PrecisionGap() const {
    // The sum stays a whole number and is reduced only when used, so turns add no rounding of
    // their own.
    int64_t heading = 0;
    double x = 300, y = 400;
    float fx = 300, fy = 400;
    double gap = 0;
    for (const Step& step : steps_) {
      if (!step.draw) {
        heading += step.value;
        continue;
      }
      double radians = static_cast<double>(heading % 360) * std::numbers::pi / 180;
      x += std::sin(radians) * step.value;
      y += std::cos(radians) * step.value;
      float s = static_cast<float>(std::sin(radians)), c = static_cast<float>(std::cos(radians));
      fx = fx + s * static_cast<float>(step.value);
      fy = fy + c * static_cast<float>(step.value);
      // Measured after each line and not just at the end, since rounding errors can cancel out
      // later.
      gap = std::max({gap, std::abs(x - fx), std::abs(y - fy)});
    }
    return gap;
  }

 private:
  // A line's length when draw is set, otherwise a turn in degrees. Colours and pens do not move
  // the turtle and leave no step.
  struct Step {
    bool draw;
    int value;
  };
  std::mt19937 random_;
  std::vector<Step> steps_;
};

struct Family {
  const char* name;
  bool farLines;
  const char* paper;
};

TEST(SvgFidelity, DrawsGeneratedProgramsAsThePdfShowsThem) {
  const Family families[] = {
      {"colours, pens and nested repeats", false, "a4"},
      {"lines leaving the page", true, "a4"},
      {"letter paper", true, "letter"},
  };
  // Runs on through all families and skipped programs, so no seed is used twice; seed - 1 in the
  // name is the one that made the program.
  uint32_t seed = 1;
  for (const Family& family : families) {
    int kept = 0;
    // The limit on tries turns a filter that rejects too much into a failed count below, not an
    // endless loop.
    for (int tries = 0; kept < 6 && tries < 100; ++tries) {
      Generator generator(seed++);
      std::string source = generator.Statements(0, 12, family.farLines);
      if (generator.PrecisionGap() >= 0.1) continue;
      ++kept;
      ExpectSameDrawing(std::string(family.name) + " #" + std::to_string(seed - 1), source,
                        family.paper);
    }
    EXPECT_EQ(kept, 6) << family.name;
  }
}

// The comparison itself: a drawing moved by two pixels, or drawn in another
// colour, is a different drawing; anti-aliasing is not.
TEST(SvgFidelity, ComparisonToleratesOnlyAntiAliasing) {
  // A bar two pixels wide and ten high on white paper, with a fringe column to its right. An edge
  // of 255 leaves the fringe white.
  auto image = [](size_t shift, uint8_t red, uint8_t green, uint8_t blue, uint8_t edge) {
    RgbImage result{20, 20, std::vector<uint8_t>(size_t{20} * 20 * 3, 255)};
    for (size_t y = 5; y < 15; ++y) {
      for (size_t x = 8 + shift; x < 10 + shift; ++x) {
        uint8_t* pixel = &result.rgb[(y * 20 + x) * 3];
        pixel[0] = red, pixel[1] = green, pixel[2] = blue;
      }
      uint8_t* fringe = &result.rgb[(y * 20 + 10 + shift) * 3];
      fringe[0] = std::max(red, edge), fringe[1] = std::max(green, edge),
      fringe[2] = std::max(blue, edge);
    }
    return result;
  };
  const RgbImage red = image(0, 255, 0, 0, 255);
  EXPECT_EQ(CompareInk(red, red).far[0] + CompareInk(red, red).far[1], 0u);
  Comparison blurred = CompareInk(red, image(0, 255, 0, 0, 100));
  EXPECT_EQ(blurred.far[0] + blurred.far[1], 0u);
  // The fringe is (255, 100, 100), which still counts as red: ten pixels differ, each beside the
  // bar.
  EXPECT_EQ(blurred.differing, 10u);
  Comparison byOne = CompareInk(red, image(1, 255, 0, 0, 255));
  EXPECT_EQ(byOne.far[0] + byOne.far[1], 0u);
  Comparison byTwo = CompareInk(red, image(2, 255, 0, 0, 255));
  // The bars cover columns 8 and 9 against 10 and 11. Only 9 and 10 touch, so one column of ten is
  // far on each side.
  EXPECT_EQ(byTwo.far[0], 10u);
  EXPECT_EQ(byTwo.far[1], 10u);
  Comparison blue = CompareInk(red, image(0, 0, 0, 255, 255));
  EXPECT_EQ(blue.far[0], 20u);
  Comparison black = CompareInk(red, image(0, 0, 0, 0, 255));
  EXPECT_EQ(black.far[1], 20u);
}

}  // namespace

// Reading the compiler's diagnostic and the SVG's facts.
#include "compiler_output.h"

#include <gtest/gtest.h>

namespace {

TEST(PreviewAnswer, ReadsTheCompilersDiagnosticLine) {
  struct Case {
    std::string output;
    std::optional<Diagnostic> expected;
  } cases[] = {
      {"input.turtle:3:5: error: '[' opened at 3:5 is never closed\r\n",
       Diagnostic{3, 5, "'[' opened at 3:5 is never closed"}},
      {"a:b.turtle:1:12: error: unknown word 'vw': use VW\r\n",
       Diagnostic{1, 12, "unknown word 'vw': use VW"}},
      {"input.turtle:1:1: error: it says: error: twice\r\n",
       Diagnostic{1, 1, "it says: error: twice"}},
      {"input.turtle:3:5: error: no line end", std::nullopt},
      {"input.turtle:3:5: error: two\r\nlines\r\n", std::nullopt},
      {"input.turtle:0:5: error: line 0\r\n", std::nullopt},
      {"input.turtle:3:x: error: no column\r\n", std::nullopt},
      {"input.turtle:3: error: one number\r\n", std::nullopt},
      {"3:5: error: no name\r\n", std::nullopt},
      {"input.turtle:3:5: error: \r\n", std::nullopt},
      {"syntax error\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Diagnostic> got = DiagnosticOf(c.output);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.output;
    if (!got) continue;
    EXPECT_EQ(got->line, c.expected->line) << c.output;
    EXPECT_EQ(got->column, c.expected->column) << c.output;
    EXPECT_EQ(got->message, c.expected->message) << c.output;
  }
}

TEST(PreviewAnswer, ReadsTheFactsAtTheEndOfTheSvg) {
  const std::string start = "<svg xmlns=\"http://www.w3.org/2000/svg\"><line x1=\"1\"/>";
  struct Case {
    std::string metadata;
    std::optional<DrawingFacts> expected;
  } cases[] = {
      {"<metadata id=\"turtle\" data-lines=\"120\" data-cut=\"false\" data-off-page=\"true\">",
       DrawingFacts{120, false, true}},
      {"<metadata id=\"turtle\" data-lines=\"0\" data-cut=\"true\" data-off-page=\"false\"/>",
       DrawingFacts{0, true, false}},
      {"<metadata id=\"turtle\" data-lines=\"-1\" data-cut=\"true\" data-off-page=\"false\">",
       std::nullopt},
      {"<metadata id=\"turtle\" data-lines=\"12x\" data-cut=\"true\" data-off-page=\"false\">",
       std::nullopt},
      {"<metadata id=\"turtle\" data-lines=\"12\" data-cut=\"yes\" data-off-page=\"false\">",
       std::nullopt},
      {"<metadata id=\"turtle\" data-lines=\"12\" data-cut=\"true\">", std::nullopt},
      {"<metadata id=\"other\" data-lines=\"12\" data-cut=\"true\" data-off-page=\"false\">",
       std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<DrawingFacts> got = DrawingFactsOf(start + c.metadata + "</metadata></svg>\n");
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.metadata;
    if (!got) continue;
    EXPECT_EQ(got->lines, c.expected->lines) << c.metadata;
    EXPECT_EQ(got->cut, c.expected->cut) << c.metadata;
    EXPECT_EQ(got->offPage, c.expected->offPage) << c.metadata;
  }
}

}  // namespace

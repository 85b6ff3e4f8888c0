// Reading the compiler's diagnostics and the SVG's facts.
#include "compiler_output.h"

#include <gtest/gtest.h>

namespace {

// DiagnosticsOf reads one JSON object a line. Notes are dropped, and a single bad line makes the
// whole answer empty instead of giving the diagnostics that could be read.
TEST(PreviewAnswer, ReadsTheCompilersJsonDiagnostics) {
  // The samples have no line end of their own, so that the cases below can add "\r\n" or "\n" or
  // leave it out.
  const std::string word =
      R"({"line": 2, "column": 7, "endLine": 2, "endColumn": 11, "severity": "error", )"
      R"("message": "Die Farbe „grün“ kenne ich nicht", "hint": "Schreib ü als ue: gruen", )"
      R"("related": []})";
  const std::string bracket =
      R"({"line": 1, "column": 6, "endLine": 1, "endColumn": 7, "severity": "error", )"
      R"("message": "This '[' is never closed", "hint": "Close it", "related": [{"line": 3, )"
      R"("column": 20, "endLine": 3, "endColumn": 20, "message": "The program ends here"}]})";
  const std::string note =
      R"({"line": 4, "column": 1, "endLine": 4, "endColumn": 2, "severity": "note", )"
      R"("message": "The program ends at a NUL", "hint": "", "related": []})";

  std::optional<std::vector<Diagnostic>> read = DiagnosticsOf(word + "\r\n" + bracket + "\r\n");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  const Diagnostic& first = (*read)[0];
  EXPECT_EQ((std::vector<long>{first.line, first.column, first.endLine, first.endColumn}),
            (std::vector<long>{2, 7, 2, 11}));
  EXPECT_EQ(first.message, "Die Farbe „grün“ kenne ich nicht");
  EXPECT_EQ(first.hint, "Schreib ü als ue: gruen");
  EXPECT_TRUE(first.related.empty());
  const Diagnostic& second = (*read)[1];
  ASSERT_EQ(second.related.size(), 1u);
  // Here the end equals the beginning, column 20 to 20. Such an empty range is valid; only an end
  // before the beginning is refused.
  EXPECT_EQ((std::vector<long>{second.related[0].line, second.related[0].column,
                               second.related[0].endLine, second.related[0].endColumn}),
            (std::vector<long>{3, 20, 3, 20}));
  EXPECT_EQ(second.related[0].message, "The program ends here");
  read = DiagnosticsOf(note + "\n" + word + "\n");
  ASSERT_TRUE(read) << "a note is passed over";
  EXPECT_EQ(read->size(), 1u);

  // Takes the text by value, so the samples stay as they are, and changes only the first match. If
  // `from` is not found, replace throws std::out_of_range, so a case cannot quietly test an
  // unchanged, valid line.
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // Apart from the first few, each entry spoils one thing in a line that is otherwise accepted: a
  // line number of 0, an end before its beginning, a number written as text, an empty message, a
  // missing hint, or a related place that is no object or lacks its column. The last is valid JSON
  // but not an object.
  const std::string wrong[] = {
      "",
      note + "\n",                                      // only a note
      word,                                             // no line end
      "input.turtle:2:7: error: the classic line\r\n",  // not JSON
      word + "\n{\n",                                   // a second line broken
      replaced(word, "\"line\": 2", "\"line\": 0") + "\n",
      replaced(word, "\"endColumn\": 11", "\"endColumn\": 6") + "\n",  // ends before it begins
      replaced(word, "\"endLine\": 2", "\"endLine\": 1") + "\n",
      replaced(word, "\"column\": 7", "\"column\": \"7\"") + "\n",
      replaced(word, "\"message\": \"Die Farbe „grün“ kenne ich nicht\"", "\"message\": \"\"") +
          "\n",
      replaced(word, ", \"hint\": \"Schreib ü als ue: gruen\"", "") + "\n",
      replaced(word, "\"related\": []", "\"related\": [1]") + "\n",
      replaced(bracket, "\"column\": 20,", "") + "\n",
      "[1, 2]\n",
  };
  for (const std::string& output : wrong) EXPECT_FALSE(DiagnosticsOf(output)) << output;
}

// All three facts must be there under the id "turtle". The line count is a whole number from 0 up,
// so "-1" and "12x" are refused, and the other two must be exactly "true" or "false".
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
    // The closing tag is added to each case, also after the self-closing form and after no
    // metadata at all, so the facts must be found without the markup being balanced.
    std::optional<DrawingFacts> got = DrawingFactsOf(start + c.metadata + "</metadata></svg>\n");
    // Stops the test on a mismatch, because the lines below read both values and may do so only if
    // both are there.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.metadata;
    if (!got) continue;
    EXPECT_EQ(got->lines, c.expected->lines) << c.metadata;
    EXPECT_EQ(got->cut, c.expected->cut) << c.metadata;
    EXPECT_EQ(got->offPage, c.expected->offPage) << c.metadata;
  }
}

}  // namespace

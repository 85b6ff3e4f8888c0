// The JSON the preview answers with, and text put into JSON whatever it
// holds.
#include "json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PreviewAnswer, WritesValidJsonWhateverTheTextHolds) {
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"\"quoted\" \\ back", "\"\\\"quoted\\\" \\\\ back\""},
      {"a\r\nb\tc", "\"a\\r\\nb\\tc\""},
      {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
      {"gr\xc3\xbcn \xe2\x82\xac \xf0\x9f\x90\xa2",
       "\"gr\xc3\xbcn \xe2\x82\xac \xf0\x9f\x90\xa2\""},
      {"cut \xc3", "\"cut \xef\xbf\xbd\""},
      {"stray \x80\xff", "\"stray \xef\xbf\xbd\xef\xbf\xbd\""},
      {"overlong \xc0\xaf", "\"overlong \xef\xbf\xbd\xef\xbf\xbd\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"</script>", "\"</script>\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonQuoted(c.text), c.json) << c.text;
}

TEST(PreviewAnswer, AnswersTheDrawingOrItsDiagnostic) {
  EXPECT_EQ(PreviewJson({"<svg a=\"1\"/>", {}, {120, false, true}}),
            "{\"svg\": \"<svg a=\\\"1\\\"/>\", \"diagnostics\": [], \"lines\": 120, \"cut\": "
            "false, \"offPage\": true}");
  // The message stands between the start and the end position here, while a related entry lists
  // all four positions before its message.
  const Diagnostic bracket{3, 5, "'[' is \"open\"", 3, 6, "Close it", {{4, 1, 4, 1, "It ends"}}};
  // An answer without a drawing still has every key: svg is empty, and the default counts give 0
  // and false.
  EXPECT_EQ(PreviewJson({"", {bracket}, {}}),
            "{\"svg\": \"\", \"diagnostics\": [{\"line\": 3, \"column\": 5, \"endLine\": 3, "
            "\"endColumn\": 6, \"message\": \"'[' is \\\"open\\\"\", \"hint\": \"Close it\", "
            "\"related\": [{\"line\": 4, \"column\": 1, \"endLine\": 4, \"endColumn\": 1, "
            "\"message\": \"It ends\"}]}], \"lines\": 0, \"cut\": false, \"offPage\": false}");
  EXPECT_EQ(JsonError(503, "busy", "Busy \"now\"", "x"),
            "{\"error\": {\"status\": 503, \"code\": \"busy\", \"message\": \"Busy \\\"now\\\"\", "
            "\"detail\": \"x\"}}");
  // The fifth argument is JSON already and goes in unquoted, beside the error object rather than
  // inside it. Without it, as above, the diagnostics key is absent.
  EXPECT_EQ(JsonError(422, "compile_error", "Wrong", "", "[]"),
            "{\"error\": {\"status\": 422, \"code\": \"compile_error\", \"message\": \"Wrong\", "
            "\"detail\": \"\"}, \"diagnostics\": []}");
}

}  // namespace

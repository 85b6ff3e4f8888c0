// The one table of what the service says: its rows as the answers, pages
// and JSON alike, carry them, and as the API's description names them.
#include "reason_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "replies.h"
#include "run_failure.h"

namespace {

// All values are gathered, not just the first, so a header sent twice fails the comparison.
std::vector<std::string> RetryAfters(const HttpReply& reply) {
  std::vector<std::string> values;
  for (const auto& [field, value] : reply.headers) {
    if (field == "Retry-After") values.push_back(value);
  }
  return values;
}

// The rows that are answers: with a status and words.
std::vector<ReasonRow> Answered() {
  std::vector<ReasonRow> rows;
  for (const ReasonRow& row : ReasonRows()) {
    if (row.status != 0) rows.push_back(row);
  }
  return rows;
}

TEST(ReasonTable, AnswersAsAPageAndAsJsonWithTheSameStatusAndOneRetryAfter) {
  for (const ReasonRow& row : Answered()) {
    const std::string code(row.code);
    EXPECT_NE(MessageOf({row.reason}), "") << code;
    // Rows with a fixed wait are the 503 ones. A 429 row holds kRetryAfterArgument instead, which
    // must not be positive, or this line would take it for a number of seconds.
    EXPECT_EQ(row.retryAfter > 0, row.status == 503) << code;
    const HttpReply page = ProblemReply({row.reason}, false, "<form></form>");
    const HttpReply json = ProblemReply({row.reason}, true, "<form></form>");
    EXPECT_EQ(page.status, row.status) << code;
    EXPECT_EQ(json.status, row.status) << code;
    // A wait that the refusal knows is given only with the refusal.
    const std::vector<std::string> once =
        row.retryAfter > 0 ? std::vector<std::string>{std::to_string(row.retryAfter)}
                           : std::vector<std::string>{};
    // An empty list here means the header must be absent, not empty.
    EXPECT_EQ(RetryAfters(page), once) << code;
    EXPECT_EQ(RetryAfters(json), once) << code;
    EXPECT_NE(json.body.find("\"code\": \"" + code + "\""), std::string::npos) << json.body;
    if (*row.title) {
      EXPECT_NE(page.body.find("<h1 id=\"title\">"), std::string::npos) << code;
      EXPECT_NE(page.body.find("<form></form>"), std::string::npos) << code;
    }
  }
}

TEST(ReasonTable, AWaitTheRefusalKnowsIsItsRetryAfterInWholeSeconds) {
  for (const ReasonRow& row : Answered()) {
    // Only rows whose wait is known at the moment of refusal; the test above covers those with a
    // fixed one.
    if (row.retryAfter != kRetryAfterArgument) continue;
    const std::string code(row.code);
    EXPECT_EQ(row.status, 429) << code;
    // The limit's count first where the message names two, then the wait.
    const bool two = std::string_view(row.message).find("{2}") != std::string_view::npos;
    // Places are filled by number, so the order counts: in a message with {2}, Count{10} goes to
    // {1} and the 42 seconds to {2}.
    const std::vector<Argument> arguments =
        two ? std::vector<Argument>{Count{10}, std::chrono::seconds(42)}
            : std::vector<Argument>{std::chrono::seconds(42)};
    const HttpReply json = ProblemReply({row.reason, arguments}, true);
    EXPECT_EQ(RetryAfters(json), std::vector<std::string>{"42"}) << code;
    EXPECT_NE(json.body.find("42 seconds"), std::string::npos) << json.body;
  }
  EXPECT_EQ(RetryAfterOf({Reason::kHandInTooSoon, {std::chrono::seconds(0)}}), 1)
      << "never a Retry-After of 0";
}

TEST(ReasonTable, CodesAreStableSnakeCaseNamesEachOnceAndTheApiListsThem) {
  std::set<std::string> codes;
  for (const ReasonRow& row : ReasonRows()) {
    EXPECT_TRUE(std::regex_match(std::string(row.code), std::regex("[a-z][a-z0-9_]*"))) << row.code;
    EXPECT_TRUE(codes.insert(std::string(row.code)).second) << row.code << " twice";
  }
  std::ifstream file(std::string(SOURCE_DIR) + "/docs/openapi.json");
  const std::string api((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The inner find locates the schema's code property and the outer one the enum after it. If
  // either is missing, or the file could not be read, start is npos and the assertion stops the
  // test before substr.
  const size_t start = api.find("\"enum\": [", api.find("\"code\": {"));
  ASSERT_NE(start, std::string::npos) << "the Error schema lists its codes";
  const size_t open = api.find('[', start);
  const std::string list = api.substr(open, api.find(']', open) - open);
  std::set<std::string> listed;
  const std::regex quoted("\"([a-z0-9_]+)\"");
  for (std::sregex_iterator it(list.begin(), list.end(), quoted), end; it != end; ++it)
    listed.insert((*it)[1]);
  std::set<std::string> answered;
  for (const ReasonRow& row : Answered()) answered.insert(std::string(row.code));
  // Equal sets catch both a code the API leaves out and one it lists that is never an answer, such
  // as a row with status 0.
  EXPECT_EQ(listed, answered);
}

TEST(ReasonTable, FormatsEachMessageWithItsArguments) {
  // Arguments are typed, and the type decides the writing: 5000 bytes are 4.88 KB and read 4.9 KB,
  // 64 << 10 reads 64 KB, and 128 MB plus 300 bytes rounds to plain 128 MB. For kPostScriptError
  // the first argument picks the sentence and is not shown itself; the second, if given, follows
  // after a colon.
  const std::pair<Problem, std::string> cases[] = {
      {{Reason::kBodyTooLarge, {Bytes{5000}}}, "Uploads may hold at most 4.9 KB."},
      {{Reason::kTooManyFields, {Count{100}, Bytes{64 << 10}}},
       "The request's head may hold at most 100 fields and 64 KB."},
      {{Reason::kNoSlotInTime, {std::chrono::seconds(60)}},
       "No job slot came free within 60 seconds; try again later."},
      {{Reason::kZipMissing, {std::string("a.pdf, b.pdf")}},
       "These PDFs are gone or on another instance: a.pdf, b.pdf. Download the others one by one."},
      {{Reason::kPostScriptError, {std::string("undefined"), std::string("foo")}},
       "The file uses an operator that is not defined: foo"},
      {{Reason::kPostScriptError, {std::string("undefined")}},
       "The file uses an operator that is not defined"},
      {{Reason::kPostScriptError, {std::string("ioerror")}},
       "Ghostscript could not read or write a file"},
      {{Reason::kUnknownPostScriptErrorIn, {std::string("newkind"), std::string("x")}},
       "Ghostscript stopped with the error newkind in x"},
      {{Reason::kGhostscriptSignal, {Count{11}}}, "The conversion was stopped (signal 11)."},
      {{Reason::kTooManyPages, {Count{10000}}}, "The drawing makes more than 10000 pages."},
      {{Reason::kTooMuchDisk, {Bytes{(128 << 20) + 300}}},
       "The drawing writes more than 128 MB of files."},
  };
  for (const auto& [problem, message] : cases) EXPECT_EQ(MessageOf(problem), message);
}

TEST(ReasonTable, WordsEveryPostScriptErrorTheConverterNames) {
  const auto named = PostScriptErrorNames();
  const auto worded = WordedPostScriptErrors();
  // Compared as sets, so order and repeats do not matter, but a name on one side alone fails.
  EXPECT_EQ(std::set<std::string_view>(named.begin(), named.end()),
            std::set<std::string_view>(worded.begin(), worded.end()));
}

// A limit is an argument, formatted from the option or constant that sets
// it, never a number written into a sentence; the numbers left are names.
TEST(ReasonTable, WritesNoNumberIntoASentence) {
  // Names that hold a digit and numbered places are cut out first; a digit left after that counts
  // as a limit written by hand. HTTP/1.1 and {1} vanish, while "60 seconds" would leave its 60 and
  // fail.
  const std::regex names("HTTP/1\\.[01]|7-Zip|bzip2|Error 404|Name 1 to|\\{[0-9]+\\}");
  for (const ReasonRow& row : ReasonRows()) {
    // Each of the three texts becomes a std::string, so an unused one has to be empty, never null.
    for (const char* text : {row.title, row.message, row.detailLabel}) {
      const std::string left = std::regex_replace(std::string(text), names, "");
      EXPECT_EQ(left.find_first_of("0123456789"), std::string::npos) << row.code << ": " << text;
    }
  }
}

}  // namespace

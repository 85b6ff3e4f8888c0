// The parse driver with the turtle tables, watched through a recording set
// of semantic actions.
#include "parser.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "console.h"
#include "scanner.h"

namespace {

// Records each reduction as the rule number and its right side's texts, and
// passes a marker up as its result so that the carried-over value shows.
class RecordingActions final : public SemanticActions {
 public:
  void ParseAction(int32_t rule, ParserContext& context) override {
    static const int32_t kLengths[] = {0, 1, 1, 2, 2, 2, 5, 2, 2};
    std::string entry = std::to_string(rule);
    entry += ":";
    for (int32_t k = 1; k <= kLengths[rule]; ++k) {
      entry += " ";
      entry += context.RightSide(kLengths[rule], k).text;
    }
    log.push_back(entry);
    if (rule != 1) {
      names.push_back(std::string(1, 'r').append(std::to_string(rule)));
      context.ResultValue = {names.back(), {}, nullptr};
    }
    lastDepth = context.Depth;
  }
  std::vector<std::string> log;
  std::deque<std::string> names;  // stable storage for the result texts
  int32_t lastDepth = 0;
};

struct Parsed {
  int result;
  std::vector<std::string> log;
  int32_t tokensFetched;
  std::string messages;
};

Parsed Parse(const std::string& text) {
  int fd = ::memfd_create("console", 0);
  Parsed parsed;
  {
    Console console(fd);
    TokenSource tokens(text);
    EXPECT_TRUE(tokens.ScanTokens(console));
    RecordingActions actions;
    parsed.result = yyparse(tokens, actions, console);
    parsed.log = actions.log;
    parsed.tokensFetched = tokens.TokenPos + 1;
  }
  char buffer[256];
  ssize_t size = ::pread(fd, buffer, sizeof buffer, 0);
  parsed.messages.assign(buffer, size > 0 ? static_cast<size_t>(size) : 0);
  ::close(fd);
  return parsed;
}

TEST(Parser, ReducesInGrammarOrderFromTheLastStatementBack) {
  Parsed parsed = Parse("VW 1 WH 2 [ RE 3 ] FARBE rot");
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.log,
            (std::vector<std::string>{"4: VW 1", "5: RE 3", "2: r5", "6: WH 2 [ r2 ]",
                                      "7: FARBE rot", "2: r7", "3: r6 r2", "3: r4 r3", "1: r3"}));
}

TEST(Parser, FetchesNoTokenInDefaultReduceStates) {
  // VW, NUMBER and the end of input: three calls, none after the end.
  EXPECT_EQ(Parse("VW 1").tokensFetched, 3);
}

TEST(Parser, RunsTheStartRuleBeforeRejectingTrailingTokens) {
  Parsed parsed = Parse("VW 10 ]");
  EXPECT_EQ(parsed.result, 1);
  EXPECT_EQ(parsed.log.back(), "1: r2");
}

TEST(Parser, CarriesTheLastValueIntoRulesThatSetNone) {
  // The start rule sets no result, so the value pushed for `program` is the
  // one its own right side produced.
  class Watcher final : public SemanticActions {
   public:
    void ParseAction(int32_t rule, ParserContext& context) override {
      if (rule == 4) context.ResultValue = {"four", {}, nullptr};
      if (rule == 1) before = std::string(context.ResultValue.text);
    }
    std::string before;
  } watcher;
  Console console(::memfd_create("console", 0));
  TokenSource tokens("VW 9");
  ASSERT_TRUE(tokens.ScanTokens(console));
  EXPECT_EQ(yyparse(tokens, watcher, console), 0);
  EXPECT_EQ(watcher.before, "four");
}

TEST(Parser, RejectsEachBadSequenceOnce) {
  for (const char* text :
       {"", "]", "WH 3 [ ]", "WH 3 VW 10", "VW 10 20", "FARBE 5", "VW rot", "VW 10 ] ] ]"}) {
    Parsed parsed = Parse(text);
    EXPECT_EQ(parsed.result, 1) << text;
    EXPECT_EQ(parsed.messages, "syntax error\r\n") << text;
  }
}

}  // namespace

// Messages put together from their numbered places and typed arguments.
#include "message.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Message, PutsEachArgumentInItsNumberedPlaceAsItsKindIsWritten) {
  // Places count from 1, so {1} is the Count and {4} the string, while {0} and {5} match nothing
  // and stay as written.
  const std::vector<Argument> arguments = {Count{100}, Bytes{64 << 10}, std::chrono::seconds(120),
                                           std::string("a {1} b")};
  // In "{{1}}" only the inner braces make a place; the outer pair is kept, giving "{100}".
  const std::pair<const char*, std::string> cases[] = {
      {"at most {1} fields and {2}.", "at most 100 fields and 64 KB."},
      {"{2} first, then {1}", "64 KB first, then 100"},
      {"within {3}", "within 2 minutes"},
      {"text as it is: {4}", "text as it is: a {1} b"},  // never read as a place again
      {"{1}{1}", "100100"},
      {"no place", "no place"},
      {"{5} has no argument, nor {0}", "{5} has no argument, nor {0}"},
      {"{} {x} {1 } {-1} {+1} {", "{} {x} {1 } {-1} {+1} {"},
      {"{{1}}", "{100}"},
      {"", ""},
  };
  for (const auto& [pattern, message] : cases)
    EXPECT_EQ(FormatMessage(pattern, arguments), message) << pattern;
  // With no arguments even {1} stays in the text, rather than becoming empty or failing.
  EXPECT_EQ(FormatMessage("at most {1}", {}), "at most {1}");
  // One of a unit is written in the singular.
  EXPECT_EQ(FormatArgument(Bytes{1}), "1 byte");
  EXPECT_EQ(FormatArgument(std::chrono::seconds(1)), "1 second");
}

}  // namespace

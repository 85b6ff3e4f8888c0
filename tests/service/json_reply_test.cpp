// Which requests get JSON, and how text is put into it.
#include "json_reply.h"

#include <gtest/gtest.h>

#include "pdf_check.h"

namespace {

// A type without q weighs 1, so text/html beats application/json;q=0.9. Wildcards never ask for
// JSON here, and a weight of 0, above 1 or unreadable does not count in its favour.
TEST(PrefersJson, FollowsTheHighestWeightAndKeepsHtmlForEveryoneElse) {
  const struct {
    const char* accept;
    bool json;
  } cases[] = {
      {"application/json", true},
      {"Application/JSON", true},
      {"  application/json ; charset=utf-8", true},
      {"text/html, application/json;q=0.9", false},
      {"text/html;q=0.5, application/json", true},
      {"application/json;q=0.2, */*;q=0.1", true},
      {"application/json, text/html", true},  // of equal weights the first
      {"text/html, application/json", false},
      {"*/*", false},  // quillar
      {"", false},
      {"application/*", false},
      {"application/json;q=0", false},
      {"application/json;q=1.5", false},
      {"application/json;q=abc", false},
      {"text/html;q=0.001, application/json;q=0.01", true},
      {"application/jsonp", false},
      {",,application/json", true},
  };
  for (const auto& c : cases) EXPECT_EQ(PrefersJson(c.accept), c.json) << c.accept;
  // A request without an Accept header gets HTML.
  HttpRequest none;
  EXPECT_FALSE(PrefersJson(none));
  // The header's name is in lower case here and must still be found.
  HttpRequest asks{"POST", "/turtle", "", {{"accept", "application/json"}}, "", ""};
  EXPECT_TRUE(PrefersJson(asks));
}

TEST(JsonErrorReply, IsTypedJsonWithTheStatus) {
  HttpReply reply = JsonErrorReply(503, "busy");
  EXPECT_EQ(reply.status, 503);
  // The type has to be the first header, since only the front is looked at.
  EXPECT_EQ(reply.headers.front(),
            (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
  EXPECT_NE(reply.body.find("\"status\": 503"), std::string::npos);
}

// Where page tree nodes are nested, the total counts: the node with a /Parent says 1, the root 12,
// and the answer is 12. A lone page, a missing number or empty input gives 0.
TEST(PageCount, ReadsTheRootOfThePageTree) {
  const struct {
    std::string_view pdf;
    unsigned pages;
  } cases[] = {
      {"1 0 obj\n<< /Type /Pages /Kids [\n3 0 R\n4 0 R\n] /Count 2\n>>\nendobj", 2},
      {"<< /Type /Pages /Kids [5 0 R] /Count 1 /Parent 9 0 R >>\n"
       "<< /Type /Pages /Kids [1 0 R 7 0 R] /Count 12 >>",
       12},
      {"<< /Type /Page /Parent 2 0 R >>", 0},
      {"<< /Type /Pages /Kids [] >>", 0},
      {"<< /Type /Pages /Count", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PageCount(c.pdf), c.pages) << c.pdf;
}

}  // namespace

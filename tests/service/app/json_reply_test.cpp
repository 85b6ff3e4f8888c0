// Which requests get JSON, and the JSON answers they get.
#include "json_reply.h"

#include <gtest/gtest.h>

namespace {

TEST(PrefersJson, FollowsTheHighestWeightAndKeepsHtmlForEveryoneElse) {
  // Wildcards never count as asking for JSON, even when nothing else is listed. A weight of 0,
  // above 1 or not a number rules the entry out, and weights compare as decimals, so 0.01 beats
  // 0.001.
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
  // A request without an Accept header is treated like an empty one and gets HTML.
  HttpRequest none;
  EXPECT_FALSE(PrefersJson(none));
  // The overload for requests finds the header under its lower-case name as well.
  HttpRequest asks{"POST", "/turtle", "", {{"accept", "application/json"}}, "", ""};
  EXPECT_TRUE(PrefersJson(asks));
}

TEST(JsonErrorReply, IsTypedJsonWithTheStatus) {
  HttpReply reply = JsonErrorReply(503, "busy", "Busy.");
  EXPECT_EQ(reply.status, 503);
  // Content-Type has to be the first header, since front() is compared.
  EXPECT_EQ(reply.headers.front(),
            (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
  // The status is repeated in the body as a bare number, not a string.
  EXPECT_NE(reply.body.find("\"status\": 503"), std::string::npos);
}

}  // namespace

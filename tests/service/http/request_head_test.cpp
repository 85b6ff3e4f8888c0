#include "request_head.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

const HeadLimits kLimits{100, 64 << 10, 1000};

struct HeadCase {
  const char* method;
  HeaderFields fields;
  HeadVerdict verdict;
  size_t bodyLength;
};

TEST(RequestHead, TakesOnlyOneDecimalLengthWithinTheLimits) {
  const HeadCase cases[] = {
      {"GET", {{"Host", "a"}}, HeadVerdict::kTake, 0},
      {"POST", {{"content-length", "1000"}}, HeadVerdict::kTake, 1000},
      {"POST", {{"Content-Length", "7"}, {"Content-Length", "7"}}, HeadVerdict::kTake, 7},
      {"POST", {{"Content-Length", "007"}}, HeadVerdict::kTake, 7},
      {"POST", {{"Content-Length", "1001"}}, HeadVerdict::kBodyTooLarge, 0},
      {"POST", {{"Content-Length", "99999999999999999999"}}, HeadVerdict::kBadLength, 0},
      {"POST", {{"Content-Length", "7"}, {"Content-Length", "8"}}, HeadVerdict::kBadLength, 0},
      {"POST", {{"Content-Length", ""}}, HeadVerdict::kBadLength, 0},
      {"POST", {{"Content-Length", "0x10"}}, HeadVerdict::kBadLength, 0},
      {"POST", {}, HeadVerdict::kNoLength, 0},
      {"GET", {{"Transfer-Encoding", "chunked"}}, HeadVerdict::kNoLength, 0},
      {"POST", {{"Content-Length", "5"}, {"transfer-encoding", "gzip"}}, HeadVerdict::kNoLength, 0},
      {"GET", HeaderFields(101, {"X", "y"}), HeadVerdict::kTooManyFields, 0},
      {"GET", {{"X", std::string(64 << 10, 'y')}}, HeadVerdict::kTooManyFields, 0},
      {"POST",
       {{"Content-Length", "5"}, {"Transfer-Encoding ", "chunked"}},
       HeadVerdict::kBadField,
       0},
      {"GET", {{"Host", "a"}, {"host", "b"}}, HeadVerdict::kBadField, 0},
  };
  for (const HeadCase& head : cases) {
    HeadCheck check = CheckHead(head.method, "GET / HTTP/1.0", head.fields, kLimits);
    EXPECT_EQ(check.verdict, head.verdict) << head.method << " " << head.fields.size();
    if (check.verdict == HeadVerdict::kTake) {
      EXPECT_EQ(check.bodyLength, head.bodyLength);
    }
  }
  EXPECT_EQ(CheckHead("GET", "", HeaderFields(100, {"X", "y"}), kLimits).verdict,
            HeadVerdict::kTake);
}

TEST(RequestHead, WantsOneHostFromAnHttp11Request) {
  const struct {
    const char* line;
    HeaderFields fields;
    HeadVerdict verdict;
  } cases[] = {
      {"GET / HTTP/1.1", {{"Host", "a"}}, HeadVerdict::kTake},
      {"GET / HTTP/1.1", {{"hOST", ""}}, HeadVerdict::kTake},
      {"GET / HTTP/1.1", {}, HeadVerdict::kNoHost},
      {"GET / HTTP/1.1", {{"X-Host", "a"}, {"Host ", "a"}}, HeadVerdict::kBadField},
      {"POST /convert.cgi HTTP/1.1", {{"Content-Length", "3"}}, HeadVerdict::kNoHost},
      {"GET / HTTP/1.1", {{"Host", "a"}, {"Host", "a"}}, HeadVerdict::kBadField},
      {"GET / HTTP/1.0", {}, HeadVerdict::kTake},
      {"GET / HTTP/1.0", {{"Host", "a"}, {"Host", "b"}}, HeadVerdict::kBadField},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckHead("GET", c.line, c.fields, kLimits).verdict, c.verdict)
        << c.line << " with " << c.fields.size() << " fields";
}

TEST(RequestHead, ReadsAFirstHeadFromItsBytes) {
  const struct {
    const char* what;
    std::string bytes;
    bool whole;
    HeadVerdict verdict;
  } cases[] = {
      {"a plain GET", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", true, HeadVerdict::kTake},
      {"with a body after it", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc", true,
       HeadVerdict::kTake},
      {"lines ending in LF", "GET / HTTP/1.0\n\n", true, HeadVerdict::kTake},
      {"an empty line first", "\r\nGET / HTTP/1.0\r\n\r\n", true, HeadVerdict::kTake},
      {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", true, HeadVerdict::kTake},
      {"not yet whole", "GET / HTTP/1.1\r\nHost: a\r\n", false, HeadVerdict::kTooManyFields},
      {"nothing yet", "", false, HeadVerdict::kTooManyFields},
      {"too long to be whole", "GET / HTTP/1.1\r\nX: " + std::string(70 << 10, 'v'), true,
       HeadVerdict::kTooManyFields},
      {"whole but too long",
       "GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(70 << 10, 'v') + "\r\n\r\n", true,
       HeadVerdict::kTooManyFields},
      {"a NUL in a value", "GET / HTTP/1.1\r\nHost: a\0b\r\n\r\n"s, true, HeadVerdict::kMalformed},
      {"a NUL in the target", "GET /\0 HTTP/1.0\r\n\r\n"s, true, HeadVerdict::kMalformed},
      {"a CR inside a line", "GET / HTTP/1.1\r\nHost: a\rX-B: c\r\n\r\n", true,
       HeadVerdict::kMalformed},
      {"a folded line", "GET / HTTP/1.1\r\nHost: a\r\n\tb\r\n\r\n", true, HeadVerdict::kMalformed},
      {"a line without a colon", "GET / HTTP/1.1\r\nHost: a\r\nX\r\n\r\n", true,
       HeadVerdict::kMalformed},
      {"a name that is no token", "GET / HTTP/1.1\r\nHost: a\r\nX(y): b\r\n\r\n", true,
       HeadVerdict::kMalformed},
      {"white space before a colon", "GET / HTTP/1.1\r\nHost: a\r\nX-A : b\r\n\r\n", true,
       HeadVerdict::kBadField},
      {"two spaces in the request line", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", true,
       HeadVerdict::kMalformed},
      {"no version", "GET /\r\n\r\n", true, HeadVerdict::kMalformed},
      {"HTTP/2", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", true, HeadVerdict::kBadVersion},
      {"a lower-case version", "GET / http/1.1\r\nHost: a\r\n\r\n", true, HeadVerdict::kMalformed},
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", true, HeadVerdict::kNoHost},
      {"a list for a length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3, 3\r\n\r\n", true,
       HeadVerdict::kBadLength},
      {"a signed length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: +3\r\n\r\n", true,
       HeadVerdict::kBadLength},
      {"two numbers for a length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3 0\r\n\r\n",
       true, HeadVerdict::kBadLength},
  };
  for (const auto& c : cases) {
    RawHead head = ReadRawHead(c.bytes, kLimits);
    EXPECT_EQ(head.whole, c.whole) << c.what;
    if (c.whole) {
      EXPECT_EQ(head.check.verdict, c.verdict) << c.what;
    }
  }
  RawHead head = ReadRawHead(
      "POST /up?x HTTP/1.1\r\nHost:  a \r\nContent-Length:\t3\r\nX-E:\r\n\r\nabc", kLimits);
  EXPECT_EQ(head.method, "POST");
  EXPECT_EQ(head.target, "/up?x");
  EXPECT_EQ(head.fields, (HeaderFields{{"Host", "a"}, {"Content-Length", "3"}, {"X-E", ""}}));
  EXPECT_EQ(head.check.bodyLength, 3u);
}

TEST(RequestHead, SplitsOriginAndAbsoluteTargets) {
  const std::pair<const char*, RequestTarget> cases[] = {
      {"/", {"/", ""}},
      {"/convert.cgi?a=1&b", {"/convert.cgi", "a=1&b"}},
      {"http://localhost:8377/convert.cgi", {"/convert.cgi", ""}},
      {"HTTP://Host/tgetfile/x.pdf?q", {"/tgetfile/x.pdf", "q"}},
      {"http://host", {"/", ""}},
      {"/a%2e%2E/%41%zz%4", {"/a../A%zz%4", ""}},
      {"/a%0ab?%0a", {"/a\nb", "%0a"}},
      {"*", {"/*", ""}},
  };
  for (const auto& [target, expected] : cases) {
    RequestTarget split = SplitTarget(target);
    EXPECT_EQ(split.path, expected.path) << target;
    EXPECT_EQ(split.query, expected.query) << target;
  }
}

TEST(RequestHead, EscapesWhatWouldForgeLogLines) {
  EXPECT_EQ(EscapeForLog("/plain?a=1%0a"), "/plain?a=1%0a");
  EXPECT_EQ(EscapeForLog("/a\nGET /b\r\x1b[31m\\\x7f\xff"),
            "/a\\x0aGET /b\\x0d\\x1b[31m\\x5c\\x7f\\xff");
}

}  // namespace

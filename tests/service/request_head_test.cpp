/*
 * Checks the functions that judge a request before its body is read: CheckHead gives a verdict and
 * a body length from the method, request line and header fields, SplitTarget separates path and
 * query, and EscapeForLog makes text fit for one log line. The first two tests share one set of
 * limits. Each test is a table or a few direct calls, with no server or socket involved.
 */
#include "request_head.h"

#include <gtest/gtest.h>

namespace {

// At most 100 fields, 64 KiB of header text and a body of 1000 bytes; the rows below sit on these
// bounds or just past them.
const HeadLimits kLimits{100, 64 << 10, 1000};

struct HeadCase {
  const char* method;
  HeaderFields fields;
  HeadVerdict verdict;
  // Compared only when the verdict is kTake; refused rows carry a 0 that is not looked at.
  size_t bodyLength;
};

// Field names match in any case, and repeated lengths pass only when they agree. A number too big
// to represent is kBadLength rather than kBodyTooLarge. Any Transfer-Encoding gives kNoLength,
// even beside a valid Content-Length, and a space after a field name gives kBadField.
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
    // The line says HTTP/1.0 so that rows without a Host field are judged on their other fields
    // alone.
    HeadCheck check = CheckHead(head.method, "GET / HTTP/1.0", head.fields, kLimits);
    EXPECT_EQ(check.verdict, head.verdict) << head.method << " " << head.fields.size();
    if (check.verdict == HeadVerdict::kTake) {
      EXPECT_EQ(check.bodyLength, head.bodyLength);
    }
  }
  // Exactly 100 fields still pass, where 101 are refused above.
  EXPECT_EQ(CheckHead("GET", "", HeaderFields(100, {"X", "y"}), kLimits).verdict,
            HeadVerdict::kTake);
}

// An empty Host value counts as present, but "X-Host" does not stand in for it. Two Host fields
// are refused even when equal, and under HTTP/1.0 too, where leaving the field out is allowed.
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

// Escapes are decoded in the path only; the query keeps its "%0a". Malformed ones stay as written:
// "%41%zz%4" becomes "A%zz%4". Decoded dots are not resolved as path steps, so "/a%2e%2E/" becomes
// "/a../". An absolute target loses its scheme and host, and an empty path becomes "/".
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

// The backslash is escaped as well, as \x5c, so a target that literally contains "\x0a" cannot be
// confused with an escaped newline. Percent escapes are already printable and pass unchanged.
TEST(RequestHead, EscapesWhatWouldForgeLogLines) {
  EXPECT_EQ(EscapeForLog("/plain?a=1%0a"), "/plain?a=1%0a");
  EXPECT_EQ(EscapeForLog("/a\nGET /b\r\x1b[31m\\\x7f\xff"),
            "/a\\x0aGET /b\\x0d\\x1b[31m\\x5c\\x7f\\xff");
}

}  // namespace

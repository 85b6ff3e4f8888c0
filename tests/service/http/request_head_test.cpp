/*
 * Checks how the head of an HTTP request is read and judged. CheckHead applies the rules on
 * lengths, Host and limits to fields already split; ReadRawHead starts from bytes, splits them and
 * carries the same kind of verdict in `check`. SplitTarget and EscapeForLog deal with the target
 * afterwards, for routing and for the log. The rules are strict where two readers of one request
 * could disagree about where it ends.
 */
#include "request_head.h"

#include <gtest/gtest.h>

#include "reason_printer.h"

namespace {

using namespace std::string_literals;

// At most 100 fields, 64 KiB of head and 1000 bytes of body. The cases below sit at these edges:
// 100 fields and a length of 1000 pass, 101 and 1001 do not.
const HeadLimits kLimits{100, 64 << 10, 1000};

struct HeadCase {
  const char* method;
  HeaderFields fields;
  std::optional<Reason> refusal;  // nullopt: taken
  size_t bodyLength;
};

// Equal repeated lengths are taken as one, but 7 and 8 leave the body's end in doubt. A number too
// large for 64 bits is a bad length rather than a large body. Any Transfer-Encoding is refused,
// even beside a Content-Length, and a name with a space before its colon is refused rather than
// skipped as unknown, since another reader might take it for the real field.
TEST(RequestHead, TakesOnlyOneDecimalLengthWithinTheLimits) {
  const HeadCase cases[] = {
      {"GET", {{"Host", "a"}}, std::nullopt, 0},
      {"POST", {{"content-length", "1000"}}, std::nullopt, 1000},
      {"POST", {{"Content-Length", "7"}, {"Content-Length", "7"}}, std::nullopt, 7},
      {"POST", {{"Content-Length", "007"}}, std::nullopt, 7},
      {"POST", {{"Content-Length", "1001"}}, Reason::kBodyTooLarge, 0},
      {"POST", {{"Content-Length", "99999999999999999999"}}, Reason::kBadLength, 0},
      {"POST", {{"Content-Length", "7"}, {"Content-Length", "8"}}, Reason::kBadLength, 0},
      {"POST", {{"Content-Length", ""}}, Reason::kBadLength, 0},
      {"POST", {{"Content-Length", "0x10"}}, Reason::kBadLength, 0},
      {"POST", {}, Reason::kNoLength, 0},
      {"GET", {{"Transfer-Encoding", "chunked"}}, Reason::kNoLength, 0},
      {"POST", {{"Content-Length", "5"}, {"transfer-encoding", "gzip"}}, Reason::kNoLength, 0},
      {"GET", HeaderFields(101, {"X", "y"}), Reason::kTooManyFields, 0},
      {"GET", {{"X", std::string(64 << 10, 'y')}}, Reason::kHeadTooLong, 0},
      {"POST", {{"Content-Length", "5"}, {"Transfer-Encoding ", "chunked"}}, Reason::kBadField, 0},
      {"GET", {{"Host", "a"}, {"host", "b"}}, Reason::kBadField, 0},
  };
  for (const HeadCase& head : cases) {
    // The request line says HTTP/1.0 in all rows, because most have no Host and HTTP/1.1 would be
    // refused for that instead.
    HeadCheck check = CheckHead(head.method, "GET / HTTP/1.0", head.fields, kLimits);
    EXPECT_EQ(check.refusal, head.refusal) << head.method << " " << head.fields.size();
    if (!check.refusal) {
      EXPECT_EQ(check.bodyLength, head.bodyLength);
    }
  }
  EXPECT_EQ(CheckHead("GET", "", HeaderFields(100, {"X", "y"}), kLimits).refusal, std::nullopt);
}

// HTTP/1.1 needs exactly one Host, though its value may be empty. HTTP/1.0 may leave it out, but
// two are refused there as well, even when an HTTP/1.1 request repeats the same value.
TEST(RequestHead, WantsOneHostFromAnHttp11Request) {
  const struct {
    const char* line;
    HeaderFields fields;
    std::optional<Reason> refusal;  // nullopt: taken
  } cases[] = {
      {"GET / HTTP/1.1", {{"Host", "a"}}, std::nullopt},
      {"GET / HTTP/1.1", {{"hOST", ""}}, std::nullopt},
      {"GET / HTTP/1.1", {}, Reason::kNoHost},
      {"GET / HTTP/1.1", {{"X-Host", "a"}, {"Host ", "a"}}, Reason::kBadField},
      {"POST /convert.cgi HTTP/1.1", {{"Content-Length", "3"}}, Reason::kNoHost},
      {"GET / HTTP/1.1", {{"Host", "a"}, {"Host", "a"}}, Reason::kBadField},
      {"GET / HTTP/1.0", {}, std::nullopt},
      {"GET / HTTP/1.0", {{"Host", "a"}, {"Host", "b"}}, Reason::kBadField},
  };
  // The method passed is GET in each row, so that a missing length cannot be the reason for a
  // refusal.
  for (const auto& c : cases)
    EXPECT_EQ(CheckHead("GET", c.line, c.fields, kLimits).refusal, c.refusal)
        << c.line << " with " << c.fields.size() << " fields";
}

TEST(RequestHead, ReadsAFirstHeadFromItsBytes) {
  const struct {
    const char* what;
    std::string bytes;
    // Whole means that a verdict can be given, not that the closing empty line has come. A head
    // already over 64 KiB or holding a bare CR is whole, since no further byte could save it. One
    // that ends in CR is not: an LF may follow.
    bool whole;
    // Looked at only in rows that are whole; before that there is no verdict to compare.
    std::optional<Reason> refusal;  // nullopt: taken; when whole
  } cases[] = {
      {"a plain GET", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", true, std::nullopt},
      {"with a body after it", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc", true,
       std::nullopt},
      {"lines ending in LF", "GET / HTTP/1.0\n\n", true, std::nullopt},
      {"an empty line first", "\r\nGET / HTTP/1.0\r\n\r\n", true, std::nullopt},
      {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", true, std::nullopt},
      {"not yet whole", "GET / HTTP/1.1\r\nHost: a\r\n", false, Reason::kHeadTooLong},
      {"nothing yet", "", false, Reason::kHeadTooLong},
      {"too long to be whole", "GET / HTTP/1.1\r\nX: " + std::string(70 << 10, 'v'), true,
       Reason::kHeadTooLong},
      {"whole but too long",
       "GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(70 << 10, 'v') + "\r\n\r\n", true,
       Reason::kHeadTooLong},
      {"a NUL in a value", "GET / HTTP/1.1\r\nHost: a\0b\r\n\r\n"s, true, Reason::kMalformedHead},
      {"a NUL in the target", "GET /\0 HTTP/1.0\r\n\r\n"s, true, Reason::kMalformedHead},
      {"a CR inside a line", "GET / HTTP/1.1\r\nHost: a\rX-B: c\r\n\r\n", true,
       Reason::kMalformedHead},
      {"a folded line", "GET / HTTP/1.1\r\nHost: a\r\n\tb\r\n\r\n", true, Reason::kMalformedHead},
      {"lines ended by bare CRs, told before an end that never comes",
       "GET / HTTP/1.1\rHost: a\r\r", true, Reason::kMalformedHead},
      {"a bare CR in a head not yet whole", "GET / HTTP/1.1\r\nHost: a\rX", true,
       Reason::kMalformedHead},
      {"a CR last may still be a CRLF", "GET / HTTP/1.1\r\nHost: a\r", false, Reason::kHeadTooLong},
      {"a line without a colon", "GET / HTTP/1.1\r\nHost: a\r\nX\r\n\r\n", true,
       Reason::kMalformedHead},
      {"a name that is no token", "GET / HTTP/1.1\r\nHost: a\r\nX(y): b\r\n\r\n", true,
       Reason::kMalformedHead},
      {"white space before a colon", "GET / HTTP/1.1\r\nHost: a\r\nX-A : b\r\n\r\n", true,
       Reason::kBadField},
      {"two spaces in the request line", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", true,
       Reason::kMalformedHead},
      {"no version", "GET /\r\n\r\n", true, Reason::kMalformedHead},
      {"HTTP/2", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", true, Reason::kBadVersion},
      {"a lower-case version", "GET / http/1.1\r\nHost: a\r\n\r\n", true, Reason::kMalformedHead},
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", true, Reason::kNoHost},
      {"a list for a length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3, 3\r\n\r\n", true,
       Reason::kBadLength},
      {"a signed length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: +3\r\n\r\n", true,
       Reason::kBadLength},
      {"two numbers for a length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3 0\r\n\r\n",
       true, Reason::kBadLength},
  };
  for (const auto& c : cases) {
    RawHead head = ReadRawHead(c.bytes, kLimits);
    EXPECT_EQ(head.whole, c.whole) << c.what;
    // Both functions must agree on each row. Were they to differ, a head would be waited for after
    // its verdict was certain, or judged before it was complete.
    EXPECT_EQ(HeadIsWhole(c.bytes, kLimits), c.whole) << c.what << ", looked at alone";
    if (c.whole) {
      EXPECT_EQ(head.check.refusal, c.refusal) << c.what;
    }
  }
  // Spaces and tabs around values are dropped, a field without a value is kept as empty, and the
  // bytes after the empty line go into no field. The target keeps its query, which SplitTarget
  // separates.
  RawHead head = ReadRawHead(
      "POST /up?x HTTP/1.1\r\nHost:  a \r\nContent-Length:\t3\r\nX-E:\r\n\r\nabc", kLimits);
  EXPECT_EQ(head.method, "POST");
  EXPECT_EQ(head.target, "/up?x");
  EXPECT_EQ(head.fields, (HeaderFields{{"Host", "a"}, {"Content-Length", "3"}, {"X-E", ""}}));
  EXPECT_EQ(head.check.bodyLength, 3u);
}

// An absolute target loses its scheme and host, and one without a path becomes "/". Escapes are
// decoded in the path but left alone in the query, where decoding early would blur the separators
// between fields. Malformed escapes stay as sent: "/a%2e%2E/%41%zz%4" becomes "/a../A%zz%4". A
// decoded path can thus hold a line break, as "/a%0ab" does.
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
  // Control characters, DEL and bytes above ASCII are written as \x and two hex digits, so one
  // request cannot start a new log line or send codes to a terminal. The backslash is escaped too;
  // otherwise a client sending the four characters \x0a would look the same in the log as one
  // sending a real line break.
  EXPECT_EQ(EscapeForLog("/a\nGET /b\r\x1b[31m\\\x7f\xff"),
            "/a\\x0aGET /b\\x0d\\x1b[31m\\x5c\\x7f\\xff");
}

}  // namespace

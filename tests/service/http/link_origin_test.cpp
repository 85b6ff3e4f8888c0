/*
 * Checks the scheme and host that links back to the service start with, as taken from a request.
 * The host is the one the client asked for; the scheme is http unless the request's peer is the
 * trusted proxy and reports https. Addresses are compared by value, so one address written in two
 * ways still matches.
 */
#include "link_origin.h"

#include <gtest/gtest.h>

namespace {

HttpRequest From(std::string peer, std::vector<std::pair<std::string, std::string>> headers) {
  HttpRequest request;
  request.peer = std::move(peer);
  request.headers = std::move(headers);
  return request;
}

TEST(Links, FollowTheSchemeOnlyTheTrustedProxyReports) {
  // A peer in IPv4-mapped form matches the plain IPv4 address, and the reported scheme is read
  // without regard to case or spaces. The last value counts, within one field as across repeated
  // ones: "https, http" gives http. The host's port is kept as sent.
  struct Case {
    const char* peer;
    const char* trusted;
    std::vector<std::pair<std::string, std::string>> headers;
    const char* origin;
  } cases[] = {
      {"10.0.0.5",
       "10.0.0.5",
       {{"Host", "pdf.example"}, {"X-Forwarded-Proto", "https"}},
       "https://pdf.example"},
      {"::ffff:10.0.0.5",
       "10.0.0.5",
       {{"host", "pdf.example"}, {"x-forwarded-proto", " HTTPS "}},
       "https://pdf.example"},
      {"10.0.0.5", "10.0.0.5", {{"Host", "pdf.example"}}, "http://pdf.example"},
      {"10.0.0.5",
       "10.0.0.5",
       {{"Host", "pdf.example"}, {"X-Forwarded-Proto", "http"}},
       "http://pdf.example"},
      // The proxy's value comes last, after whatever the client sent.
      {"10.0.0.5", "10.0.0.5", {{"Host", "a"}, {"X-Forwarded-Proto", "https, http"}}, "http://a"},
      {"10.0.0.5",
       "10.0.0.5",
       {{"Host", "a"}, {"X-Forwarded-Proto", "http"}, {"X-Forwarded-Proto", "https"}},
       "https://a"},
      // Anyone else may say what they like.
      {"10.0.0.6",
       "10.0.0.5",
       {{"Host", "a:8377"}, {"X-Forwarded-Proto", "https"}},
       "http://a:8377"},
      {"127.0.0.1",
       "",
       {{"Host", "localhost:8377"}, {"X-Forwarded-Proto", "https"}},
       "http://localhost:8377"},
      {"::1", "::1", {{"Host", "[::1]:80"}, {"X-Forwarded-Proto", "https"}}, "https://[::1]:80"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> origin = LinkOrigin(From(c.peer, c.headers), c.trusted);
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(origin) << c.peer;
    EXPECT_EQ(*origin, c.origin) << c.peer << " trusting " << c.trusted;
  }
}

TEST(Links, NeedAPlainHost) {
  EXPECT_EQ(LinkOrigin(From("127.0.0.1", {}), ""), std::nullopt);
  // The host ends up inside links, so one holding quotes or angle brackets gives no origin at all.
  EXPECT_EQ(LinkOrigin(From("127.0.0.1", {{"Host", "a\"><script>"}}), ""), std::nullopt);
}

TEST(Links, CompareAddressesAsAddresses) {
  EXPECT_TRUE(IsSameAddress("2001:db8::1", "2001:0db8:0:0::1"));
  EXPECT_TRUE(IsSameAddress("::ffff:192.0.2.1", "192.0.2.1"));
  // One text is a prefix of the other, which must not be enough.
  EXPECT_FALSE(IsSameAddress("192.0.2.1", "192.0.2.10"));
  // A host name is no address and matches none.
  EXPECT_FALSE(IsSameAddress("192.0.2.1", "proxy.example"));
  EXPECT_FALSE(IsSameAddress("", ""));
}

}  // namespace

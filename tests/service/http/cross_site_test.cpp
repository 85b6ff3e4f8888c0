// Which requests a page of another site sent, and the teacher's token as
// the pages send it.
#include "cross_site.h"

#include <gtest/gtest.h>

#include "bearer_token.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

HttpRequest With(Fields headers, std::string peer = "192.0.2.7") {
  HttpRequest request;
  request.method = "POST";
  request.peer = std::move(peer);
  request.headers = std::move(headers);
  return request;
}

TEST(CrossSite, AnOriginOtherThanTheRequestsOwnOrElseSecFetchSiteNamesAnotherSite) {
  const struct {
    Fields headers;
    bool another;
  } cases[] = {
      // What a script or curl sends: neither field.
      {{{"Host", "turtle.example"}}, false},
      {{{"Host", "turtle.example"}, {"Origin", "http://turtle.example"}}, false},
      {{{"Host", "Turtle.Example:80"}, {"Origin", "http://turtle.example"}}, false},
      {{{"Host", "127.0.0.1:8377"}, {"Origin", "http://127.0.0.1:8377"}}, false},
      {{{"Host", "turtle.example"}, {"Origin", "http://evil.example"}}, true},
      {{{"Host", "turtle.example"}, {"Origin", "http://turtle.example:8080"}}, true},
      {{{"Host", "turtle.example"}, {"Origin", "http://turtle.example.evil.example"}}, true},
      // A page served over TLS by a balancer that is not trusted.
      {{{"Host", "turtle.example"}, {"Origin", "https://turtle.example"}}, true},
      // Sandboxed frames and files.
      {{{"Host", "turtle.example"}, {"Origin", "null"}}, true},
      // No Host to compare with.
      {{{"Origin", "http://turtle.example"}}, true},
      // Origin decides, whatever Sec-Fetch-Site says.
      {{{"Host", "a.example"}, {"Origin", "http://a.example"}, {"Sec-Fetch-Site", "cross-site"}},
       false},
      {{{"Host", "a.example"}, {"Sec-Fetch-Site", "same-origin"}}, false},
      {{{"Host", "a.example"}, {"Sec-Fetch-Site", "none"}}, false},
      {{{"Host", "a.example"}, {"Sec-Fetch-Site", "cross-site"}}, true},
      {{{"Host", "a.example"}, {"sec-fetch-site", " Cross-Site "}}, true},
      // Another origin of the same site is another site here.
      {{{"Host", "a.example"}, {"Sec-Fetch-Site", "same-site"}}, true},
  };
  for (const auto& c : cases) {
    std::string shown;
    // The rows carry no names, so all of a row's headers are joined to tell which one failed.
    for (const auto& [name, value] : c.headers) shown += name + ": " + value + "; ";
    EXPECT_EQ(FromAnotherSite(With(c.headers), ""), c.another) << shown;
  }
}

// The scheme a page's own origin should have follows X-Forwarded-Proto only when the request's
// peer is the balancer named by the second argument. The same three headers therefore give
// opposite answers below, depending on the peer alone.
TEST(CrossSite, BehindTheTrustedBalancerThePagesOwnOriginIsHttps) {
  const Fields tls = {{"Host", "turtle.example"},
                      {"X-Forwarded-Proto", "https"},
                      {"Origin", "https://turtle.example"}};
  EXPECT_FALSE(FromAnotherSite(With(tls, "10.0.0.5"), "10.0.0.5"));
  // 443 is the default port of https, so spelling it out names the same origin, as `:80` does for
  // http in the table above.
  EXPECT_FALSE(FromAnotherSite(With({{"Host", "turtle.example"},
                                     {"X-Forwarded-Proto", "https"},
                                     {"Origin", "https://turtle.example:443"}},
                                    "10.0.0.5"),
                               "10.0.0.5"));
  EXPECT_TRUE(FromAnotherSite(With(tls, "192.0.2.9"), "10.0.0.5")) << "not the balancer";
}

// The scheme's name matches in any case and the spaces around the token are dropped, but exactly
// one token must follow: "Bearer a b" gives nothing rather than "a". A token in a cookie is not
// read, since browsers attach cookies to requests of other sites by themselves.
TEST(BearerToken, IsReadFromAuthorizationAlone) {
  const struct {
    Fields headers;
    std::optional<std::string> token;
  } cases[] = {
      {{{"Authorization", "Bearer 0123abcd"}}, "0123abcd"},
      {{{"authorization", "  bearer   0123abcd  "}}, "0123abcd"},
      {{{"Authorization", "Basic dXNlcjpwYXNz"}}, std::nullopt},
      {{{"Authorization", "Bearer"}}, std::nullopt},
      {{{"Authorization", "Bearer "}}, std::nullopt},
      {{{"Authorization", "Bearer a b"}}, std::nullopt},
      {{{"Cookie", "t=0123abcd"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The last row has no headers, so headers[0] may be read only after this check.
    const std::string shown = c.headers.empty() ? "none" : c.headers[0].second;
    EXPECT_EQ(BearerToken(With(c.headers)), c.token) << shown;
  }
}

}  // namespace

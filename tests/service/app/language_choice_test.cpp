// Which language a request is answered in: the page's cookie, then the
// browser's Accept-Language, then English.
#include "language_choice.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(LanguageChoice, CookieFirstThenAcceptLanguageByWeightThenEnglish) {
  const std::vector<std::string> spoken = {"en", "de"};
  // Tags match without regard to case and by their main part, so de-AT and a cookie of de-CH both
  // give de. A wildcard picks nothing: with "de;q=0.3, *;q=0.9" German still wins. A cookie that
  // is empty or names a language not in the list falls through to Accept-Language.
  const struct {
    const char* cookie;
    const char* accept;
    const char* chosen;
  } cases[] = {
      {"", "", "en"},
      {"", "de-DE,de;q=0.9,en;q=0.8", "de"},
      {"", "de-AT", "de"},
      {"", "DE", "de"},
      {"", "fr-FR, de;q=0.5, en;q=0.4", "de"},  // French has no catalog
      {"", "en-GB, de", "en"},                  // of equal weights the first
      {"", "de;q=0.5, en;q=0.7", "en"},
      {"", "de;q=0", "en"},
      {"", "*", "en"},
      {"", "de;q=0.3, *;q=0.9", "de"},
      {"", "de;q=2, en;q=0.1", "en"},  // a malformed weight never wins
      {"", "fr, it", "en"},
      {"", " , ;q=1, de ; q=0.8", "de"},
      {"lang=en", "de-DE", "en"},
      {"lang=de", "en-US", "de"},
      {"a=1; lang=de; b=2", "", "de"},
      {"lang=\"de\"", "", "de"},
      {"lang=fr", "de", "de"},  // a cookie for a language it does not speak
      {"lang=", "de", "de"},
      {"xlang=en", "de", "de"},
      {"lang=de-CH", "", "de"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseLanguage(c.cookie, c.accept, spoken), c.chosen)
        << "Cookie: " << c.cookie << ", Accept-Language: " << c.accept;
}

TEST(LanguageChoice, ReadsOneCookieOfMany) {
  // The name must match as a whole, and spaces around name and value are dropped. A pair splits at
  // its first equals sign, so "session=lang=de" holds no lang; a cookie that isn't found reads as
  // empty.
  EXPECT_EQ(CookieValue("a=1; lang=de; b=2", "lang"), "de");
  EXPECT_EQ(CookieValue("lang = de ;x=y", "lang"), "de");
  EXPECT_EQ(CookieValue("session=lang=de", "lang"), "");
  EXPECT_EQ(CookieValue("", "lang"), "");
}

TEST(LanguageChoice, TheSwitchSetsTheCookieAndGoesBackToThePage) {
  // The redirect keeps the Referer's path and query but not its fragment, and only when its host
  // equals the Host header, ignoring case. A path that starts with two slashes falls back to "/",
  // because a browser would read it as another host. A null cookie means none may be set, though
  // the redirect still happens.
  const struct {
    const char* query;
    const char* referer;
    const char* location;
    const char* cookie;
  } cases[] = {
      {"lang=de", "http://school.example:8377/?example=star", "/?example=star",
       "lang=de; Path=/; Max-Age=31536000; SameSite=Lax"},
      {"lang=en", "https://SCHOOL.example:8377/tgetfile/x.pdf#top", "/tgetfile/x.pdf",
       "lang=en; Path=/; Max-Age=31536000; SameSite=Lax"},
      {"lang=fr", "http://school.example:8377/", "/", nullptr},  // no catalog
      {"lang=de", "http://elsewhere.example/page", "/",
       "lang=de; Path=/; Max-Age=31536000; "
       "SameSite=Lax"},
      {"lang=de", "http://school.example:8377//elsewhere.example/", "/",
       "lang=de; Path=/; Max-Age=31536000; SameSite=Lax"},
      {"lang=de", "", "/", "lang=de; Path=/; Max-Age=31536000; SameSite=Lax"},
      {"", "http://school.example:8377/x", "/x", nullptr},
  };
  for (const auto& c : cases) {
    HttpRequest request{"GET", "/language", c.query, {{"Host", "school.example:8377"}}, {}, "1"};
    // An empty entry sends no Referer header at all, rather than an empty one.
    if (*c.referer) request.headers.push_back({"Referer", c.referer});
    const HttpReply reply = SwitchLanguage(request);
    EXPECT_EQ(reply.status, 303);
    // Gives nullopt for an absent header, so that a missing Set-Cookie differs from an empty one.
    const auto header = [&](std::string_view name) -> std::optional<std::string> {
      for (const auto& [field, value] : reply.headers)
        if (field == name) return value;
      return std::nullopt;
    };
    EXPECT_EQ(header("Location"), c.location) << c.query << " " << c.referer;
    // The null check comes first because a std::string can't be built from a null pointer.
    EXPECT_EQ(header("Set-Cookie"), c.cookie ? std::optional<std::string>(c.cookie) : std::nullopt)
        << c.query;
  }
}

}  // namespace

// Which language a request is answered in: the page's cookie, then the
// browser's Accept-Language, then English.
#include "language_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageChoice, CookieFirstThenAcceptLanguageByWeightThenEnglish) {
  const std::vector<std::string> spoken = {"en", "de"};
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
  EXPECT_EQ(CookieValue("a=1; lang=de; b=2", "lang"), "de");
  EXPECT_EQ(CookieValue("lang = de ;x=y", "lang"), "de");
  EXPECT_EQ(CookieValue("session=lang=de", "lang"), "");
  EXPECT_EQ(CookieValue("", "lang"), "");
}

}  // namespace

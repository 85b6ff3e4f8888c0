// The service's words: catalogs read through Boost.Locale for each
// language asked, plurals by the catalog's rule, numbered places filled
// with typed arguments written as the language writes them.
#include "words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace {

std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(Words, SpeaksEnglishAndEachBuiltInCatalog) {
  const Words& words = Words::Builtin();
  EXPECT_EQ(words.Languages(), (std::vector<std::string>{"en", "de"}));
  EXPECT_TRUE(words.Speaks("de"));
  EXPECT_FALSE(words.Speaks("fr"));
  EXPECT_FALSE(words.Speaks("DE")) << "languages are named as their files are";
  EXPECT_EQ(words.Translate("de", "{1} KB"), "{1} KB");
  EXPECT_EQ(words.Translate("de", NP_("{1} minute", "{1} minutes"), 1), "{1} Minute");
  EXPECT_EQ(words.Translate("de", NP_("{1} minute", "{1} minutes"), 2), "{1} Minuten");
  EXPECT_EQ(words.Translate("de", "not in any catalog"), "not in any catalog");
  EXPECT_EQ(words.Translate("de", ""), "") << "not the catalog's header";
  // Without a catalog for the language the English rule chooses between the two forms, and 0 takes
  // the plural.
  EXPECT_EQ(words.Translate("fr", NP_("{1} minute", "{1} minutes"), 0), "{1} minutes");
  EXPECT_EQ(words.DecimalMark("de"), ",");
  EXPECT_EQ(words.DecimalMark("en"), ".");
}

// Sizes as every page writes them, from the table the page's script is
// checked against too: bytes, English, German.
TEST(Words, WritesSizesAsTheSharedTableDoes) {
  std::ifstream table(std::string(SOURCE_DIR) + "/tests/support/byte_sizes.txt");
  ASSERT_TRUE(table);
  const Wording english(Words::Builtin(), "en"), german(Words::Builtin(), "de");
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    // If the first tab is missing, first + 1 wraps round to 0 and the second search finds none
    // either, so the one assertion below covers both tabs.
    size_t first = line.find('\t'), second = line.find('\t', first + 1);
    ASSERT_NE(second, std::string::npos) << line;
    const uint64_t bytes = std::stoull(line.substr(0, first));
    EXPECT_EQ(english.Size(bytes), line.substr(first + 1, second - first - 1));
    EXPECT_EQ(german.Size(bytes), line.substr(second + 1));
  }
}

TEST(Words, FillsTypedArgumentsInTheRequestsLanguage) {
  const Wording german(Words::Builtin(), "de"), english(Words::Builtin(), "en");
  const Wording unknown(Words::Builtin(), "xx");
  EXPECT_EQ(unknown.language(), "en");
  // Arguments go by number and not by position, so {4} takes the text although it stands first.
  // 8074035 bytes are 7.7 MB, with the language's own decimal mark, and 900 seconds become 15
  // minutes.
  for (const Wording* wording : {&german, &english}) {
    EXPECT_EQ((*wording)("{4}: {1}, {2}, {3}",
                         {Count{42}, Bytes{8074035}, std::chrono::seconds(900), "text"}),
              wording == &german ? "text: 42, 7,7 MB, 15 Minuten" : "text: 42, 7.7 MB, 15 minutes");
  }
  EXPECT_EQ(german.Time(std::chrono::seconds(1)), "1 Sekunde");
  // A larger unit comes in late: 119 seconds stay seconds, 3600 are 60 minutes and 7200 are 2
  // hours.
  EXPECT_EQ(german.Time(std::chrono::seconds(119)), "119 Sekunden");
  EXPECT_EQ(german.Time(std::chrono::seconds(7200)), "2 Stunden");
  EXPECT_EQ(english.Time(std::chrono::seconds(3600)), "60 minutes");
}

TEST(Words, TakesPluralFormsAndPlacesFromTheCatalog) {
  const std::string bytes = Read(TEST_CATALOG);
  ASSERT_FALSE(bytes.empty());
  const EmbeddedCatalog catalogs[] = {{"pl", bytes}, {"de", "not a catalog"}};
  const Words words(catalogs);
  const Wording polish(words, "pl");
  // Polish has three forms here: one for 1, one for numbers ending in 2 to 4 except 12 to 14, one
  // for the rest, hence 22 linie but 12 linii. The last case needs all 64 bits: cut to 32,
  // 5000000000 would be 705032704, which ends in 04 and would give linie.
  const struct {
    uint64_t n;
    const char* said;
  } counts[] = {
      {1, "1 linia"},   {2, "2 linie"},   {4, "4 linie"}, {5, "5 linii"},
      {12, "12 linii"}, {22, "22 linie"}, {0, "0 linii"}, {5000000000, "5000000000 linii"}};
  for (const auto& c : counts)
    EXPECT_EQ(polish(NP_("{1} line", "{1} lines"), c.n, {Count{c.n}}), c.said) << c.n;
  // The translation turns the two places round, so 20, the second argument, is written first.
  EXPECT_EQ(polish("{1} of {2} files", {Count{3}, Count{20}}), "20: 3 plików");
  EXPECT_EQ(polish.Size(5u << 20), "5 MB (pl)");
  // A catalog that does not read leaves its language English.
  const Wording broken(words, "de");
  // The language asked for keeps its name although its words are English, unlike an unknown
  // language, whose wording calls itself en.
  EXPECT_EQ(broken.language(), "de");
  EXPECT_EQ(broken(NP_("{1} line", "{1} lines"), 2, {Count{2}}), "2 lines");
  EXPECT_EQ(broken("{1} of {2} files", {Count{3}, Count{20}}), "3 of 20 files");
}

// Requests on the front's workers meet a language for the first time
// together: its locale is made once, and each of them gets its words.
TEST(Words, ALanguageFirstUsedByManyRequestsAtOnce) {
  const std::string bytes = Read(TEST_CATALOG);
  const EmbeddedCatalog catalogs[] = {{"pl", bytes}};
  const Words words(catalogs);
  // Sized before the threads start, so each writes an element of its own and the vector never
  // moves.
  std::vector<std::string> said(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < said.size(); ++i) {
    // i is captured by value because the loop moves on while the threads run; the rest is shared
    // by reference and outlives them through the join below.
    threads.emplace_back([&, i] {
      const Wording polish(words, "pl");
      said[i] = polish(NP_("{1} line", "{1} lines"), 5, {Count{5}}) + " " + polish.Size(8074035);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& text : said) EXPECT_EQ(text, "5 linii 7,7 MB (pl)");
}

}  // namespace

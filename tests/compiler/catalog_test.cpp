// The message catalogs: the .mo reader, the plural rules and the wording
// the diagnostics take from them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "mo_catalog.h"
#include "plural_rule.h"
#include "wording.h"

namespace {

// Binary mode keeps the offsets in the file exact. A file that cannot be opened yields an empty
// string, which the tests then see refused as a catalog.
std::string ReadBytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(PluralRule, PicksTheFormOfEachCount) {
  struct Case {
    const char* forms;
    size_t count;
    // In the first three-form rule, 12 ends in 2 but 12 % 100 is neither below 10 nor at least 20,
    // so it takes form 2, while 22 passes both conditions and takes form 1.
    std::vector<std::pair<uint64_t, uint64_t>> formOf;  // n, form
  } cases[] = {
      {"nplurals=2; plural=(n != 1);", 2, {{0, 1}, {1, 0}, {2, 1}, {101, 1}}},
      {" nplurals = 1 ; plural = 0 ;", 1, {{0, 0}, {1, 0}, {7, 0}}},
      {"nplurals=2; plural=n>1;", 2, {{0, 0}, {1, 0}, {2, 1}}},
      {"nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);",
       3,
       {{1, 0}, {2, 1}, {4, 1}, {5, 2}, {12, 2}, {14, 2}, {22, 1}, {25, 2}, {112, 2}, {122, 1}}},
      {"nplurals=4; plural=(n%100==1 ? 0 : n%100==2 ? 1 : n%100==3 || n%100==4 ? 2 : 3);",
       4,
       {{1, 0}, {102, 1}, {3, 2}, {204, 2}, {5, 3}}},
      {"nplurals=2; plural=!(n - 1) ? 0 : 1 + 0 * 5 / 1;", 2, {{1, 0}, {0, 1}, {3, 1}}},
      {"nplurals=2; plural=n / 0 + n % 0;", 2, {{5, 0}}},  // no trap on a zero divisor
  };
  for (const Case& c : cases) {
    std::optional<PluralRule> rule = PluralRule::Parse(c.forms);
    ASSERT_TRUE(rule) << c.forms;
    EXPECT_EQ(rule->Forms(), c.count) << c.forms;
    for (auto [n, form] : c.formOf) EXPECT_EQ(rule->FormOf(n), form) << c.forms << " n=" << n;
  }
  // A rule that was not parsed from anything is the English one: form 0 for 1 and form 1 for other
  // counts, 0 included.
  PluralRule english;
  EXPECT_EQ(english.Forms(), 2u);
  EXPECT_EQ(english.FormOf(1), 0u);
  EXPECT_EQ(english.FormOf(0), 1u);
}

TEST(PluralRule, RefusesWhatDoesNotParse) {
  // The brackets balance, so only a limit on nesting can refuse this. A parser that recurses for
  // each bracket could otherwise run out of stack; the 10000 '!' below test the same for a unary
  // operator.
  const std::string deep =
      "nplurals=2; plural=" + std::string(10000, '(') + "n" + std::string(10000, ')') + ";";
  // The number of twenty nines is above 18446744073709551615, the largest 64-bit value, and must
  // be refused rather than wrapped to a smaller one.
  for (const std::string& forms :
       {std::string("plural=(n != 1);"), std::string("nplurals=2;"),
        std::string("nplurals=0; plural=0;"), std::string("nplurals=x; plural=0;"),
        std::string("nplurals=2; plural=(n != 1;"), std::string("nplurals=2; plural=n ? 1;"),
        std::string("nplurals=2; plural=n +;"), std::string("nplurals=2; plural=n m;"),
        std::string("nplurals=2; plural=;"),
        std::string("nplurals=2; plural=99999999999999999999;"), deep,
        std::string("nplurals=2; plural=" + std::string(10000, '!') + "n;")}) {
    EXPECT_FALSE(PluralRule::Parse(forms)) << forms.substr(0, 60);
  }
}

TEST(MoCatalog, ReadsTranslationsAndPlurals) {
  // The same expectations hold for both files, so the reader has to swap the bytes of each header
  // and table word when the file's order is not the machine's.
  for (const char* path : {PLURAL_MO, PLURAL_MO_BIG_ENDIAN}) {
    std::string bytes = ReadBytes(path);
    std::optional<MoCatalog> catalog = MoCatalog::Read(bytes);
    ASSERT_TRUE(catalog) << path;
    EXPECT_EQ(catalog->Find("bracket"), "nawias");
    EXPECT_EQ(catalog->Find("zebra"), "zebra (pl)");
    EXPECT_EQ(catalog->Find("missing"), std::nullopt);
    // Sharing a beginning with the entry "bracket" is not enough; the whole key has to match.
    EXPECT_EQ(catalog->Find("brackets"), std::nullopt);
    EXPECT_EQ(catalog->Find("%s bracket"), "%s nawias") << "a plural entry's first form";
    EXPECT_EQ(catalog->plural().Forms(), 3u);
    // 22 takes the form of 3 but 112 that of 5, so the last digit alone does not decide.
    for (auto [n, form] : {std::pair<uint64_t, const char*>{1, "%s nawias"},
                           {3, "%s nawiasy"},
                           {5, "%s nawiasów"},
                           {22, "%s nawiasy"},
                           {112, "%s nawiasów"}})
      EXPECT_EQ(catalog->FindPlural("%s bracket", n), form) << n;
    EXPECT_EQ(catalog->FindPlural("missing", 2), std::nullopt);

    Wording say(catalog);
    EXPECT_EQ(say("bracket"), "nawias");
    EXPECT_EQ(say("not in the catalog"), "not in the catalog");
    // The wording picks a form but leaves its %s in place; Format is what fills it in.
    EXPECT_EQ(say(NP_("%s bracket", "%s brackets"), 4), "%s nawiasy");
    // Without an entry, the choice falls between the two English texts passed in: the first for 1,
    // the second for 4.
    EXPECT_EQ(say(NP_("%s tree", "%s trees"), 1), "%s tree");
    EXPECT_EQ(say(NP_("%s tree", "%s trees"), 4), "%s trees");
  }
}

TEST(MoCatalog, RefusesMalformedCatalogs) {
  const std::string good = ReadBytes(PLURAL_MO);
  // The intact file must be readable, or the refusals below would prove nothing.
  ASSERT_TRUE(MoCatalog::Read(good));
  // Cut anywhere, the strings at the end no longer fit.
  for (size_t size = 0; size < good.size(); ++size)
    EXPECT_FALSE(MoCatalog::Read(std::string_view(good).substr(0, size))) << size;

  // Each call damages one word of a fresh copy, so a refusal can be traced to that word. The word
  // is written in the machine's byte order, which PLURAL_MO must share for the offsets read below
  // to make sense.
  auto patched = [&](size_t offset, uint32_t word) {
    std::string bytes = good;
    std::memcpy(bytes.data() + offset, &word, sizeof word);
    return bytes;
  };
  // The header holds the number of entries at byte 8 and the offsets of the two tables at 12 and
  // 16. A table entry is 8 bytes, a length and then an offset, so originals + 8 is the length of
  // entry 1 and translations + 12 is its translation's offset.
  uint32_t count, originals, translations;
  std::memcpy(&count, good.data() + 8, 4);
  std::memcpy(&originals, good.data() + 12, 4);
  std::memcpy(&translations, good.data() + 16, 4);
  // The length 0xFFFFFFF0 also catches a bounds check done in 32 bits: added to an offset of 0x20
  // it would wrap to 0x10 and seem to fit. With length 1, the byte that should be the NUL falls
  // inside the text.
  const std::string cases[] = {
      patched(0, 0x12345678),                           // not the magic number
      patched(4, 2u << 16),                             // a later major revision
      patched(8, 0x10000000),                           // more entries than the file holds
      patched(12, static_cast<uint32_t>(good.size())),  // a table past the end
      patched(originals + 8, 0xFFFFFFF0),               // a string far too long
      patched(translations + 12, static_cast<uint32_t>(good.size())),  // one past the end
      patched(originals + 8, 1),                                       // a string without its NUL
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(MoCatalog::Read(bytes));

  // An unreadable catalog leaves the wording English.
  Wording say(MoCatalog::Read(cases[0]));
  EXPECT_EQ(say("bracket"), "bracket");
}

TEST(MoCatalog, FindsEntriesThatAreNotSorted) {
  // Two entries swapped in the table of originals and of translations.
  std::string bytes = ReadBytes(PLURAL_MO);
  uint32_t originals, translations;
  std::memcpy(&originals, bytes.data() + 12, 4);
  std::memcpy(&translations, bytes.data() + 16, 4);
  // Both tables are swapped alike, since an original and its translation are paired by index
  // alone. Only the 8-byte length and offset pairs move; the strings stay where they are.
  for (uint32_t table : {originals, translations}) {
    char first[8];
    std::memcpy(first, bytes.data() + table + 8, 8);
    std::memcpy(bytes.data() + table + 8, bytes.data() + table + 16, 8);
    std::memcpy(bytes.data() + table + 16, first, 8);
  }
  std::optional<MoCatalog> catalog = MoCatalog::Read(bytes);
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->Find("bracket"), "nawias");
  EXPECT_EQ(catalog->Find("zebra"), "zebra (pl)");
  EXPECT_EQ(catalog->FindPlural("%s bracket", 5), "%s nawiasów");
}

TEST(Wording, SpeaksTheLanguagesBuiltIn) {
  Wording german = WordingFor("de");
  EXPECT_EQ(german("The program is empty"), "Das Programm ist leer");
  // The count 3 alone selects the second text; the first has no %s at all, so the two forms need
  // not take the same arguments.
  EXPECT_EQ(german(NP_("Close it with ']' after the statements it repeats",
                       "%s brackets are still open: close each with ']'"),
                   3),
            "Es sind noch %s Klammern offen: Schließ jede mit „]“");
  EXPECT_EQ(german("Not a string of the program"), "Not a string of the program");
  // Language codes are matched exactly: "DE" and "de_DE" get English, as unknown languages do.
  for (const char* english : {"en", "", "fr", "DE", "de_DE"})
    EXPECT_EQ(WordingFor(english)("The program is empty"), "The program is empty") << english;
}

TEST(Wording, FormatsItsArguments) {
  EXPECT_EQ(Format("a %s b %s", {"1", "2"}), "a 1 b 2");
  // Numbered arguments count from 1, which lets a translation change their order.
  EXPECT_EQ(Format("%2$s then %1$s", {"one", "two"}), "two then one");
  EXPECT_EQ(Format("100%% %s", {"sure"}), "100% sure");
  // A placeholder without an argument becomes nothing, while an unknown one such as %d, or a lone
  // % at the end, is copied as it stands.
  EXPECT_EQ(Format("%s and %s", {"only"}), "only and ");
  EXPECT_EQ(Format("%d %", {"x"}), "%d %");
  // An argument may itself contain placeholders, so the result must not be scanned a second time.
  EXPECT_EQ(Format("%s", {"%s%1$s"}), "%s%1$s") << "arguments are not read again";
}

}  // namespace

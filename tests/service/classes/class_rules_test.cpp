/*
 * Checks the rules for join codes, hand-ins, new classes, name order and secrets by direct calls,
 * with no database. The checks of input run through tables of cases, each with its expected answer
 * and a label or the input itself to print on failure. The limits come from a default ClassLimits,
 * so these cases also hold its default values in place.
 */
#include "class_rules.h"

#include <gtest/gtest.h>

#include <set>

#include "class_secrets.h"

namespace {

// Repeats a text rather than a char, so that characters of several bytes can be counted: 40 times
// "ä" is 40 characters but 80 bytes.
std::string Repeat(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// Spaces and hyphens are dropped and letters raised before the length is judged, so " 23 45 67 "
// counts as six symbols.
TEST(JoinCode, IsReadAsAChildTypesIt) {
  const struct {
    const char* typed;
    std::optional<std::string> code;
  } kCases[] = {
      {"ABCDEF", "ABCDEF"},      {"abc def", "ABCDEF"},    {"abc-def", "ABCDEF"},
      {" 23 45 67 ", "234567"},  {"ABCDE", std::nullopt},  // too short
      {"ABCDEFG", std::nullopt},                           // too long
      {"ABC0EF", std::nullopt},                            // no look-alikes: 0, O, 1, I, L
      {"ABCOEF", std::nullopt},  {"ABC1EF", std::nullopt}, {"abcief", std::nullopt},
      {"abclef", std::nullopt},  {"ABCDÉF", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(NormalJoinCode(c.typed), c.code) << c.typed;
}

// The braces hold class id, pupil key, name, code, drawing and mistake, in that order. The class
// id is empty throughout, since this check does not look at it. A name is measured in characters
// and code in bytes. The NUL case gives its length, 5, because a string made from the bare literal
// would end before the NUL.
TEST(ClassRules, AHandInIsCheckedBeforeAnyQuery) {
  ClassLimits limits;
  // 17 characters, as many as the key with slashes below, so that one can only be refused for its
  // slashes and not for its length.
  const std::string key = "key-of-ada-000001";
  const struct {
    const char* what;
    NewHandIn handIn;
    ClassFault fault;
  } kCases[] = {
      {"plain", {"", key, "Ada", "VW 10", "<svg/>", ""}, ClassFault::kNone},
      {"a mistake in place of a drawing",
       {"", key, "Ada", "VW", "", "VW needs a number"},
       ClassFault::kNone},
      {"40 characters of two bytes", {"", key, Repeat("ä", 40), "", "", ""}, ClassFault::kNone},
      {"41 characters", {"", key, std::string(41, 'a'), "", "", ""}, ClassFault::kBadName},
      {"no name", {"", key, "", "", "", ""}, ClassFault::kBadName},
      {"a newline in the name", {"", key, "Ada\nBob", "", "", ""}, ClassFault::kBadName},
      {"a C1 control in the name", {"", key, "Ada\u0085", "", "", ""}, ClassFault::kBadName},
      {"bidi marks may stay: the page isolates names",
       {"", key, "\u202eAda", "", "", ""},
       ClassFault::kNone},
      {"not UTF-8", {"", key, "Ad\xe4", "", "", ""}, ClassFault::kBadName},
      {"a surrogate in UTF-8", {"", key, "Ad\xed\xa0\x80", "", "", ""}, ClassFault::kBadName},
      {"a short key", {"", "key-of-ada", "Ada", "", "", ""}, ClassFault::kBadPupilKey},
      {"a key with a slash",
       {"", "key/of/ada/000001", "Ada", "", "", ""},
       ClassFault::kBadPupilKey},
      {"64 KiB of code", {"", key, "Ada", std::string(64 * 1024, 'x'), "", ""}, ClassFault::kNone},
      {"65 KiB of code",
       {"", key, "Ada", std::string(65 * 1024, 'x'), "", ""},
       ClassFault::kCodeTooLarge},
      {"a NUL in the code",
       {"", key, "Ada", std::string("VW 1\0", 5), "", ""},
       ClassFault::kBadCode},
      {"code that is not UTF-8", {"", key, "Ada", "VW \xff", "", ""}, ClassFault::kBadCode},
      {"a drawing past its limit",
       {"", key, "Ada", "", std::string(1024 * 1024 + 1, 'x'), ""},
       ClassFault::kBadDrawing},
  };
  for (const auto& c : kCases) EXPECT_EQ(CheckHandIn(c.handIn, limits), c.fault) << c.what;
}

// The braces hold title, task, starting code and client. Only the title has to be there, and a
// newline is allowed in the task. The client is empty in each case and is not judged here.
TEST(ClassRules, ANewClassIsCheckedBeforeAnyQuery) {
  ClassLimits limits;
  const struct {
    const char* what;
    NewClass wanted;
    ClassFault fault;
  } kCases[] = {
      {"title only", {"Sterne", "", "", ""}, ClassFault::kNone},
      {"all", {"Sterne", "Zeichne\neinen Stern", "VW 10", ""}, ClassFault::kNone},
      {"no title", {"", "", "", ""}, ClassFault::kBadTitle},
      {"a title of 81 characters", {std::string(81, 't'), "", "", ""}, ClassFault::kBadTitle},
      {"a task of 2001 characters",
       {"Sterne", std::string(2001, 't'), "", ""},
       ClassFault::kBadTask},
      {"65 KiB of starting code",
       {"Sterne", "", std::string(65 * 1024, 'x'), ""},
       ClassFault::kCodeTooLarge},
  };
  for (const auto& c : kCases) EXPECT_EQ(CheckNewClass(c.wanted, limits), c.fault) << c.what;
}

// Case and accents do not count: Ärne sorts between Ada and Bob, and Ödön before Ömer because d
// comes before m. "ada" and the two "Ada" are equal by name, so `first` decides with 2, 5 and 6.
// Since a3 stands before a2 in the input, a stable sort by name alone would fail.
TEST(ClassRules, NamesAreInTheOrderOfAClassList) {
  std::vector<HandedIn> list;
  auto at = [](int second) { return ClassTime(std::chrono::seconds(second)); };
  for (auto [name, key, first] : {std::tuple{"Zoë", "z", 1},
                                  {"ada", "a1", 2},
                                  {"Ömer", "o", 3},
                                  {"Bob", "b", 4},
                                  {"Ada", "a3", 6},
                                  {"Ada", "a2", 5},
                                  {"Ödön", "o2", 7},
                                  {"Ärne", "ae", 8},
                                  {"Émile", "e", 9}}) {
    HandedIn entry;
    entry.name = name;
    entry.pupilKey = key;
    entry.first = at(first);
    list.push_back(entry);
  }
  SortByName(list);
  std::vector<std::string> keys;
  for (const HandedIn& entry : list) keys.push_back(entry.pupilKey);
  // The two pupils called Ada in the order they first handed in.
  EXPECT_EQ(keys, (std::vector<std::string>{"a1", "a2", "a3", "ae", "b", "e", "o2", "o", "z"}));
}

// That NormalJoinCode returns each code unchanged shows that it has six symbols, all of the
// alphabet. The set can then match the alphabet in size only if no symbol is missing. 2000 codes
// are 12,000 draws, enough for each symbol to turn up.
TEST(ClassSecrets, CodesUseEverySymbolOfTheirAlphabetAndNoOther) {
  std::set<char> seen;
  for (int i = 0; i < 2000; ++i) {
    std::string code = NewJoinCode();
    ASSERT_EQ(NormalJoinCode(code), code);
    seen.insert(code.begin(), code.end());
  }
  EXPECT_EQ(seen.size(), kJoinCodeAlphabet.size());
  EXPECT_TRUE(IsClassId(NewClassId()));
  EXPECT_NE(NewClassId(), NewClassId());
}

TEST(ClassSecrets, ATokenIsKnownByItsHashAlone) {
  std::string token = NewTeacherToken();
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(NewTeacherToken(), token);
  // SHA-256 as published for "abc".
  EXPECT_EQ(TokenHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(SameHash(TokenHash(token), TokenHash(token)));
  EXPECT_FALSE(SameHash(TokenHash(token), TokenHash(token + "x")));
  // A hash one digit short must compare as different, so SameHash has to cope with unequal
  // lengths.
  EXPECT_FALSE(SameHash(TokenHash(token), TokenHash(token).substr(1)));
}

}  // namespace

/*
 * Checks the scanner against tables of expected tokens, the front matcher on single strings, and
 * the whole-text check against a walk by cursor. For a token stream, ScanTokens runs over the text
 * first and must succeed, then NextToken hands out one id a call while Lexeme holds the text of
 * that token. The comparisons are by id and text, so leading zeros count.
 */
#include "scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console.h"

namespace {

using Tokens = std::vector<std::pair<int32_t, std::string>>;

// The tokens as the parser receives them, after the whole text was checked.
Tokens Scan(const std::string& text) {
  Console console;
  TokenSource source(text);
  EXPECT_TRUE(source.ScanTokens(console)) << text;
  Tokens tokens;
  // Each call of NextToken changes Lexeme, so its text is copied before the loop step fetches the
  // next id.
  for (int32_t id = source.NextToken(); id != END_OF_INPUT; id = source.NextToken())
    tokens.emplace_back(id, std::string(source.Lexeme));
  return tokens;
}

TEST(Scanner, SplitsTextIntoTokens) {
  // Blanks yield no token, and tokens need none between them: "rotblau" is two colours.
  const std::pair<std::string, Tokens> cases[] = {
      {"", {}},
      {" \t\r\n\f ", {}},
      {"VW10", {{VW, "VW"}, {NUMBER, "10"}}},
      {"rotblau", {{COLOR, "rot"}, {COLOR, "blau"}}},
      {"WH 007[STIFT 2]",
       {{WH, "WH"},
        {NUMBER, "007"},
        {LBRACK, "["},
        {STIFT, "STIFT"},
        {NUMBER, "2"},
        {RBRACK, "]"}}},
      {"FARBE gruen FARBE gelb FARBE schwarz",
       {{FARBE, "FARBE"},
        {COLOR, "gruen"},
        {FARBE, "FARBE"},
        {COLOR, "gelb"},
        {FARBE, "FARBE"},
        {COLOR, "schwarz"}}},
      {"RE 000000000000000000000000001", {{RE, "RE"}, {NUMBER, "000000000000000000000000001"}}},
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(Scan(text), tokens) << text;
}

TEST(Scanner, MatchesOnlyAtTheFront) {
  EXPECT_EQ(MatchToken("xVW").ID, 0);
  EXPECT_EQ(MatchToken("V").ID, 0);
  EXPECT_EQ(MatchToken("STIF").ID, 0);
  EXPECT_EQ(MatchToken("\v").ID, 0);
  // Blanks match one character at a time, so two form feeds give a Text of one.
  AToken blank = MatchToken("\f\f");
  EXPECT_EQ(blank.ID, IGNORE);
  EXPECT_EQ(blank.Text, "\f");
  AToken number = MatchToken("0123 4");
  EXPECT_EQ(number.ID, NUMBER);
  EXPECT_EQ(number.Text, "0123");
}

// The check before parsing decides without making tokens; it must accept
// exactly the texts that the token-by-token scan passes to their end.
TEST(Scanner, CheckAgreesWithTokenByTokenScan) {
  const std::string texts[] = {
      "V",
      "VW",
      "VWV",
      "STIF",
      "STIFT",
      "STIFTS",
      "gel",
      "gelb",
      "gruen",
      "grue",
      "gruengelb",
      "ge",
      "g",
      "12",
      "12a",
      "1 2 ]",
      "[ 0 ]\v",
      "schwarzrot",
      "schwar",
      "rotb",
      "FARBE\t",
      "FARB",
      "WH1[",
      "RE",
      "R",
      "E",
      "x",
      "VW10 RE 90 W",
      // Texts split where the state is known, checked a part at a time.
      "VW 1 RE 2 WH 3 [ ]",
      "VW 1 RE 2 WH 3 [ S",
      "STI FT 1 2 3 4",
      "1 2 3 V W",
      "[[[[[[[[]]]]",
      "rot blau gelb schwar",
      "x 1 2 3 4 5 6",
      "1 2 3 4 5 6 x",
  };
  for (const std::string& text : texts) {
    // ID 0 ends the walk both at the end of the text and where no token fits; only Rest tells them
    // apart. "VWV" stops with "V" left over, so the check must refuse it.
    TokenCursor cursor(text);
    while (cursor.Next().ID != 0) {
    }
    Console console(-1);
    EXPECT_EQ(TokenSource(text).ScanTokens(console), cursor.Rest().empty()) << text;
  }
}

TEST(Scanner, NextTokenEndsWithZeroForGood) {
  Console console;
  TokenSource source("VW 1");
  ASSERT_TRUE(source.ScanTokens(console));
  EXPECT_EQ(source.NextToken(), VW);
  EXPECT_EQ(source.Lexeme, "VW");
  EXPECT_EQ(source.NextToken(), NUMBER);
  EXPECT_EQ(source.Lexeme, "1");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(source.NextToken(), END_OF_INPUT);
    EXPECT_EQ(source.Lexeme, "");
  }
  // TokenPos counts calls, not characters: it is 0 after the first, and the three at the end of
  // input count too, so five calls give 4.
  EXPECT_EQ(source.TokenPos, 4);

  TokenSource empty("");
  EXPECT_EQ(empty.NextToken(), END_OF_INPUT);
}

}  // namespace

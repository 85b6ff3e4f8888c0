// Token scanner: turns the whole source text into tokens before parsing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class Console;

// Token numbers, shared with the parse tables.
enum TokenId : int32_t {
  END_OF_INPUT = 0,
  IGNORE = 256,  // white space; also the parser's error token
  NUMBER = 257,
  LBRACK = 258,
  RBRACK = 259,
  VW = 260,
  RE = 261,
  WH = 262,
  FARBE = 263,
  STIFT = 264,
  COLOR = 265,
};

// Text views point into the source text, which outlives the tokens.
struct AToken {
  int32_t ID = 0;
  std::string_view Text;
};

// One scanning step at the front of `text`: the longest match of the ten
// token patterns, the earlier pattern winning a tie. ID 0 when none matches.
AToken MatchToken(std::string_view text);

// The parser's token source.
class TokenSource {
 public:
  std::vector<AToken> Tokens;
  int32_t TokenPos = -1;
  std::string_view Lexeme;

  // Scans the whole text into Tokens, dropping white space. On text that no
  // pattern matches it writes the failure lines and returns false.
  bool ScanTokens(std::string_view text, Console& console);

  // The next token number for the parser (0 once the tokens are used up,
  // on every further call too); sets Lexeme to its text.
  int32_t NextToken();
};

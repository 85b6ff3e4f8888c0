// Token scanner: checks the whole source text before parsing starts, then
// hands the parser its tokens one at a time, scanning them again as it goes,
// so that no list of tokens is ever held.
#pragma once

#include <cstdint>
#include <string_view>

class Console;
class SourceFile;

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

// Walks a text token by token, passing over white space. Given the file
// the text lies in, it lets what it has passed leave memory as it goes.
class TokenCursor {
 public:
  explicit TokenCursor(std::string_view text, const SourceFile* file = nullptr)
      : text_(text), file_(file) {}
  // The next token, or ID 0 at the end of the text or where no pattern
  // matches; Rest() then tells which.
  AToken Next();
  // The text from the current position to the end.
  std::string_view Rest() const { return text_.substr(pos_); }

 private:
  static constexpr size_t kForgetStep = 4 << 20;

  friend class TokenSource;

  // Next's body, inlined into the parser's token source, once per token.
  inline AToken Advance();
  // Rare, and kept out of line so that Next stays small enough to inline.
  [[gnu::cold, gnu::noinline]] void ForgetBefore(size_t pos);

  std::string_view text_;
  const SourceFile* file_;
  size_t pos_ = 0;
  size_t forgotten_ = 0;  // the text before it was given back
};

// The parser's token source over one source text.
class TokenSource {
 public:
  explicit TokenSource(std::string_view text, const SourceFile* file = nullptr)
      : text_(text), file_(file), cursor_(text, file) {}

  // Scans the whole text, keeping nothing. On text that no pattern matches
  // it writes the failure lines and returns false.
  bool ScanTokens(Console& console) const;
  // Where in the text no pattern matches; npos when it is all tokens.
  size_t FailurePosition() const;

  // Index of the token last handed to the parser, and its text.
  int32_t TokenPos = -1;
  std::string_view Lexeme;

  // The next token number for the parser (0 once the tokens are used up,
  // on every further call too); sets Lexeme to its text. Only for a text
  // that ScanTokens has accepted.
  int32_t NextToken();

  std::string_view text() const { return text_; }
  const SourceFile* file() const { return file_; }

 private:
  std::string_view text_;
  const SourceFile* file_;
  TokenCursor cursor_;
};

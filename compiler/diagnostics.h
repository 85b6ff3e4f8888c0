// Diagnostics: a scan or syntax error as one line that tells where it lies
// in the source and what is wrong, "NAME:LINE:COLUMN: error: MESSAGE".
// Nothing here runs unless the source is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "parser.h"

class Console;

// LINE counts the line ends (CR LF, a lone CR, a lone LF) before the
// offset; COLUMN is 1 plus the characters before it on its line, a valid
// UTF-8 sequence, a tab or any other byte counting as one.
struct SourcePosition {
  size_t line;
  size_t column;
};
SourcePosition PositionOf(std::string_view text, size_t offset);

// A message and the offset in the source it is about.
struct Diagnosis {
  size_t offset;
  std::string message;
};

// No token pattern matches at `failure`.
Diagnosis DiagnoseScan(std::string_view text, size_t failure);
// The parser has no action for `lookahead`, whose text is `lexeme`, in
// `state`.
Diagnosis DiagnoseSyntax(std::string_view text, int32_t state, int32_t lookahead,
                         std::string_view lexeme, const ParserContext& context);

// Writes the diagnostics of one source file to the console.
class Diagnostics final : public ParseErrors {
 public:
  Diagnostics(std::string name, std::string_view text, Console& console)
      : name_(std::move(name)), text_(text), console_(console) {}

  void ScanError(size_t failure);
  void CountTooLarge(std::string_view digits);
  void SyntaxError(int32_t state, int32_t lookahead, std::string_view lexeme,
                   const ParserContext& context) override;
  void StackOverflow(std::string_view lexeme) override;

 private:
  void Report(const Diagnosis& diagnosis);
  size_t OffsetOf(std::string_view part) const;

  std::string name_;
  std::string_view text_;
  Console& console_;
};

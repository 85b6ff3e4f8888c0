// Diagnostics: a scan or syntax error told where it lies in the source,
// what is wrong and how to fix it, in words a child can act on and in the
// language asked for; as the line "NAME:LINE:COLUMN: error: MESSAGE" or as
// one JSON object a line. Nothing here runs unless the source is wrong, or
// holds a NUL byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parser.h"
#include "wording.h"

class Console;

// LINE counts the line ends (CR LF, a lone CR, a lone LF) before the
// offset; COLUMN is 1 plus the characters before it on its line, a valid
// UTF-8 sequence, a tab or any other byte counting as one.
struct SourcePosition {
  size_t line;
  size_t column;
};
SourcePosition PositionOf(std::string_view text, size_t offset);

// A part of the source by its byte offsets, the end exclusive; empty for a
// place between characters, such as the end of the program.
struct Span {
  size_t begin = 0;
  size_t end = 0;
};

// What is wrong at a span, and how to fix it; with a second place that
// belongs to it when there is one (the end of a program whose '[' is never
// closed).
struct Diagnosis {
  Span span;
  std::string message;
  std::string hint;
  std::optional<Span> related;
  std::string relatedMessage;
};

// No token pattern matches at `failure`.
Diagnosis DiagnoseScan(std::string_view text, size_t failure, const Wording& say);
// The parser has no action for `lookahead`, whose text is `lexeme`, in
// `state`.
Diagnosis DiagnoseSyntax(std::string_view text, int32_t state, int32_t lookahead,
                         std::string_view lexeme, const ParserContext& context, const Wording& say);

enum class DiagnosticFormat {
  kLine,  // NAME:LINE:COLUMN: error: MESSAGE. HINT
  kJson,  // {"line": …, "column": …, "endLine": …, "endColumn": …, …}
};

// Writes the diagnostics of one source file to the console.
class Diagnostics final : public ParseErrors {
 public:
  // `language` names the catalog of the words ("de"); English otherwise.
  Diagnostics(std::string name, std::string_view text, Console& console,
              DiagnosticFormat format = DiagnosticFormat::kLine, std::string language = "en")
      : name_(std::move(name)),
        text_(text),
        console_(console),
        format_(format),
        language_(std::move(language)) {}

  void ScanError(size_t failure);
  void CountTooLarge(std::string_view digits);
  void SyntaxError(int32_t state, int32_t lookahead, std::string_view lexeme,
                   const ParserContext& context) override;
  void StackOverflow(std::string_view lexeme) override;
  // A note: the file's `bytes` hold a NUL at `nul`, where the program ends.
  void ProgramEndsAtNul(std::string_view bytes, size_t nul);

 private:
  enum class Severity { kError, kNote };

  const Wording& Say();
  void Report(const Diagnosis& diagnosis, Severity severity = Severity::kError,
              std::string_view measured = {});
  size_t OffsetOf(std::string_view part) const;

  std::string name_;
  std::string_view text_;
  Console& console_;
  DiagnosticFormat format_;
  std::string language_;
  std::optional<Wording> wording_;  // read when first needed
};

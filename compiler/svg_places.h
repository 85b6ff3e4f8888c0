// Where each statement of the drawing begins in the source, LINE:COLUMN as
// the diagnostics count them: LINE counts the line ends (CR LF, a lone CR,
// a lone LF) before it, COLUMN the characters before it on its line, from
// 1. A program that scans is ASCII, so each byte is a character.
#pragma once

#include <cstddef>
#include <string_view>

#include "turtle_steps.h"

class SourceFile;

class StatementPlaces {
 public:
  // Given the file the text lies in, it lets what it has passed leave
  // memory as it goes, as the scanner does.
  explicit StatementPlaces(std::string_view text, const SourceFile* file = nullptr)
      : text_(text), file_(file) {}

  // The place of the statement whose first token is `keyword`, a view
  // into the text; each statement comes after the one before it.
  StatementPlace Next(std::string_view keyword);

 private:
  static constexpr size_t kForgetStep = 4 << 20;

  std::string_view text_;
  const SourceFile* file_;
  size_t offset_ = 0;  // counted up to here
  size_t forgotten_ = 0;
  StatementPlace place_{0, 1, 1};
  uint64_t statements_ = 0;
};

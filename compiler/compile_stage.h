// The second half of a run: parse the tokens and write the PostScript or
// the SVG.
#pragma once

#include <cstdint>
#include <string>

#include "svg_writer.h"

class Console;
class ParseErrors;
class TokenSource;

// What the run writes: the PostScript program, or the drawing as SVG.
struct OutputFormat {
  bool svg = false;
  PageSize page = *PaperNamed("a4");
  uint64_t maxLines = 200000;
  uint64_t maxBytes = UINT64_MAX;  // of the SVG
};

// The exit status: 1 when the parser rejects the tokens. Run-time errors
// are raised as RunError (or std::bad_alloc, or WriteError for standard
// output); nothing reaches the output unless the whole program was
// accepted. The parser's failures go to `errors`, or as lines to the
// console when it is null.
int CompileTokens(TokenSource& tokens, const std::string& outputName, Console& console,
                  const OutputFormat& format = {}, ParseErrors* errors = nullptr);

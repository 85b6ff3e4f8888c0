// What went wrong in a run of Ghostscript or of the turtle compiler, told
// in plain words from how the run ended and what it wrote. Pure functions,
// so that every case can be checked without running either program.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "conversion_result.h"
#include "sandbox.h"
#include "zygote_protocol.h"

struct RunContext {
  std::chrono::seconds timeout{60};
  size_t fileSizeLimit = size_t{512} << 20;  // the largest file the run may write
};

// The failure of a Ghostscript run, or nullopt when it succeeded: it
// exited 0 and reported no error on its standard error.
std::optional<ConversionResult> GhostscriptFailure(const RunReport& run, const RunContext& context);

// The limits a child of the forked interpreter (or the service, for a
// fresh Ghostscript) holds a job to.
struct ChildContext {
  unsigned maxPages = 0;
  uint64_t diskBytes = 0;
};

// The job's fault a child found, or what kept it from running; nullopt
// for kDone.
std::optional<ConversionResult> VerdictFailure(zygote::Verdict verdict,
                                               const ChildContext& context);

// The failure of a compiler run, or nullopt when it exited 0.
std::optional<ConversionResult> CompilerFailure(const RunReport& run, const RunContext& context);

// Ghostscript's error line ("Error: /undefined in foo") in plain words,
// or empty when the line is not one of its errors. What the error was in
// is named only when it is a plain word: the drawing chose that name.
std::string PlainGhostscriptError(std::string_view line);

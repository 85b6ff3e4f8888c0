// What went wrong in a run of Ghostscript or of the turtle compiler, told
// in plain words from how the run ended and what it wrote. Pure functions,
// so that every case can be checked without running either program.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "conversion_result.h"
#include "limited_runner.h"
#include "zygote_protocol.h"

// What a compiler run makes: a conversion's PostScript, or a preview's
// SVG with a diagnostic for code that is wrong (read apart).
enum class CompilerOutput { kPostScript, kPreview };

struct RunContext {
  std::chrono::seconds timeout{60};
  size_t fileSizeLimit = size_t{512} << 20;  // the largest file the run may write
  CompilerOutput output = CompilerOutput::kPostScript;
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

// The failure of a compiler run, or nullopt when it exited 0. A preview's
// compiler tells an error in the code by its diagnostic, so that its exit
// status 1 without one is the compiler's failure.
std::optional<ConversionResult> CompilerFailure(const RunReport& run, const RunContext& context);

// Ghostscript's error line ("Error: /undefined in foo") as a reason:
// kPostScriptError with the error's name, and what it was in as the
// second argument only when that is a plain word (the drawing chose that
// name); nullopt when the line is not one of its errors.
std::optional<Problem> PlainGhostscriptError(std::string_view line);

// The PostScript errors kPostScriptError names, each of which the pages
// put in words of its own.
std::span<const std::string_view> PostScriptErrorNames();

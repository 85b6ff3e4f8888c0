// What a conversion came to, as the converter tells it to the pages and to
// whoever counts conversions; apart from the converter, so that those who
// read a result need not see how it is made.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "pdf_store.h"
#include "reason.h"

// A conversion's PDF, or why there is none: the file's fault (the
// compiler or Ghostscript refused it, it is no PostScript) or the
// service's (busy, out of room, stopping, the client gone).
struct ConversionResult {
  std::optional<Problem> failure{};  // nullopt: stored
  std::string detail{};              // the raw text behind a failure, when there is one
  StoredPdf stored{};                // when stored
};

// Which Ghostscript made a conversion's PDF.
enum class GhostscriptPath {
  kNone,          // none ran
  kForked,        // a child of the forked interpreter
  kFresh,         // a Ghostscript started for the job, the forked interpreter not running
  kStartedAhead,  // one of the Ghostscripts started ahead (--warm, --no-refill)
};

// How long a conversion waited for a slot and then held it.
struct ConversionTimes {
  bool ran = false;  // it got a slot
  std::chrono::duration<double> queued{0};
  std::chrono::duration<double> running{0};
  GhostscriptPath ghostscript = GhostscriptPath::kNone;
};

struct SlotLevels {
  unsigned jobs = 0;
  unsigned busy = 0;
  unsigned waiting = 0;
};

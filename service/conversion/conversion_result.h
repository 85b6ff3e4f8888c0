// What a conversion came to, as the converter tells it to the pages and to
// whoever counts conversions; apart from the converter, so that those who
// read a result need not see how it is made.
#pragma once

#include <chrono>
#include <string>

#include "pdf_store.h"

enum class Outcome {
  kStored,         // the PDF is in the store under `id`
  kBusy,           // every job slot is taken and too many wait, or none came free in time
  kOutOfDisk,      // too little free space to start
  kNotPostScript,  // the upload's first bytes show another kind of file
  kCompileError,   // the compiler refused the drawing; `detail` has its messages
  kFailed,         // Ghostscript failed or was stopped; `detail` has its error line
  kAbandoned,      // the client hung up before the answer was made
  kUnavailable,    // the service failed or is stopping; the upload may well be fine
};

struct ConversionResult {
  Outcome outcome = Outcome::kFailed;
  std::string id;       // when stored
  std::string message;  // what happened, in plain words for a person
  std::string detail;   // the raw text behind it, when there is one
  StoredPdf stored{};   // when stored: what the store holds under `id`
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

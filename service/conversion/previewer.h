// Draws turtle code as SVG for the page's preview: the compiler alone,
// with a short time limit, in a small pool of slots of its own, so that
// many people typing at once never delay a conversion. The SVG download is
// drawn the same way, whole, into a file.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "compiler_output.h"
#include "defaults.h"
#include "job_slots.h"
#include "limited_runner.h"
#include "reason.h"

struct PreviewSettings {
  std::string workFolder;
  std::string compiler;  // the turtle compiler's path
  std::string paper = defaults::kPaper;
  unsigned slots = 2;                       // compilers running at once
  unsigned maxWaiting = 8;                  // previews waiting for a slot; more are refused
  std::chrono::milliseconds maxWait{1000};  // for a slot, before the preview is refused
  std::chrono::seconds timeout{2};
  long maxLines = 20000;
  // The SVG at most: the drawing stops where the next line would pass it,
  // and says so (cut), so that an answer stays small whatever the code.
  size_t maxBytes = 1u << 20;
  size_t maxSvg = 16u << 20;  // the file the compiler may write, should it pass maxBytes
  // The whole drawing, for a download: the compiler's own line limit.
  std::chrono::seconds wholeTimeout{20};
  size_t maxWholeSvg = 64u << 20;
};

struct PreviewResult {
  // The SVG and its facts; for code with an error, its diagnostic.
  Preview preview;
  // Why nothing could be drawn (busy, too slow, the compiler failed).
  std::optional<Problem> failure;
  std::string detail;  // the compiler's output behind a failure
};

// The whole drawing's SVG in a file, kept while anything holds `kept`.
struct WholeSvg {
  std::string path;
  DrawingFacts facts;
  std::optional<Problem> failure;  // why there is none: kCompileError for a mistake
  std::string detail;
  std::vector<Diagnostic> mistakes;
  std::shared_ptr<void> kept;
};

class Previewer {
 public:
  explicit Previewer(PreviewSettings settings)
      : settings_(std::move(settings)), slots_(settings_.slots, settings_.maxWaiting) {}

  // The diagnostics are in `language` ("de"; English for any other); in
  // `client`'s share of the slots (job_slots.h).
  PreviewResult Draw(std::string_view source, std::string_view language = "en",
                     std::string_view client = {});
  // The whole drawing, cut only by the compiler's own line limit and at
  // maxWholeSvg bytes; stopped once `clientFd` (-1: none) hangs up. A
  // mistake in the code is told in `language`. In `client`'s share of the
  // slots, as a preview.
  WholeSvg DrawWhole(std::string_view source, int clientFd = -1, std::string_view language = "en",
                     std::string_view client = {});
  // Kills the compilers that run; later previews are refused.
  void Shutdown();
  // Previews that could be taken at once: waiting ones hold a front's worker.
  unsigned capacity() const { return settings_.slots + settings_.maxWaiting; }
  // Previews waiting for a slot now.
  unsigned waiting() const { return slots_.waiting(); }

 private:
  PreviewResult DrawIn(const std::string& folder, std::string_view source,
                       std::string_view language);
  WholeSvg DrawWholeIn(const std::string& folder, std::string_view source, int clientFd,
                       std::string_view language);

  const PreviewSettings settings_;
  LimitedRunner runner_;
  JobSlots slots_;
};

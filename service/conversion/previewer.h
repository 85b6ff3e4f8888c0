// Draws turtle code as SVG for the page's preview: the compiler alone, in
// the sandbox, with a short time limit, in a small pool of slots of its
// own, so that many people typing at once never delay a conversion.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "compiler_output.h"
#include "sandbox.h"

struct PreviewSettings {
  std::string workFolder;
  std::string compiler;  // the turtle compiler's path
  std::string paper = "a4";
  unsigned slots = 2;                       // compilers running at once
  unsigned maxWaiting = 8;                  // previews waiting for a slot; more are refused
  std::chrono::milliseconds maxWait{1000};  // for a slot, before the preview is refused
  std::chrono::seconds timeout{2};
  long maxLines = 20000;
  size_t maxSvg = 16u << 20;
};

enum class PreviewOutcome {
  kDrawn,    // `preview` holds the SVG and its facts
  kWrong,    // the code has an error; `preview` holds the diagnostic
  kBusy,     // every slot is taken and too many wait already
  kTooSlow,  // the compiler ran out of time
  kFailed,   // the service could not draw it; `message` says why
};

struct PreviewResult {
  PreviewOutcome outcome = PreviewOutcome::kFailed;
  Preview preview;
  std::string message;
  std::string detail;
};

class Previewer {
 public:
  explicit Previewer(PreviewSettings settings) : settings_(std::move(settings)) {}

  PreviewResult Draw(std::string_view source);
  // Kills the compilers that run; later previews fail at once.
  void Shutdown();
  // Previews that could be taken at once: waiting ones hold a front's worker.
  unsigned capacity() const { return settings_.slots + settings_.maxWaiting; }
  // Previews waiting for a slot now.
  unsigned waiting() const;

 private:
  bool EnterSlot();
  void LeaveSlot();
  PreviewResult DrawIn(const std::string& folder, std::string_view source);

  const PreviewSettings settings_;
  Sandbox sandbox_;
  mutable std::mutex mutex_;
  std::condition_variable slotFreed_;
  unsigned running_ = 0;
  unsigned waiting_ = 0;
  bool shutDown_ = false;
};

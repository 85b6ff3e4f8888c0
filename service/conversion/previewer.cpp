#include "previewer.h"

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

#ifdef TURTLE2PDF_SANITIZED
// The compiler of a sanitized build reserves terabytes of shadow memory.
constexpr rlim_t kCompilerMemory = RLIM_INFINITY;
#else
constexpr rlim_t kCompilerMemory = rlim_t{256} << 20;
#endif
constexpr char kSource[] = "input.turtle";
constexpr char kSvg[] = "output.svg";

PreviewResult Failed(std::string message, std::string detail = "") {
  return {PreviewOutcome::kFailed, {}, std::move(message), std::move(detail)};
}

}  // namespace

bool Previewer::EnterSlot() {
  std::unique_lock lock(mutex_);
  if (shutDown_ || (running_ >= settings_.slots && waiting_ >= settings_.maxWaiting)) return false;
  ++waiting_;
  const bool got = slotFreed_.wait_for(lock, settings_.maxWait,
                                       [&] { return running_ < settings_.slots || shutDown_; });
  --waiting_;
  if (!got || shutDown_) return false;
  ++running_;
  return true;
}

void Previewer::LeaveSlot() {
  std::lock_guard lock(mutex_);
  --running_;
  slotFreed_.notify_one();
}

unsigned Previewer::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void Previewer::Shutdown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
  sandbox_.KillAll();
  slotFreed_.notify_all();
}

PreviewResult Previewer::Draw(std::string_view source) {
  if (!EnterSlot())
    return {PreviewOutcome::kBusy, {}, "Too many previews are being drawn; try again.", ""};
  struct Slot {
    Previewer& previewer;
    ~Slot() { previewer.LeaveSlot(); }
  } slot{*this};
  std::string folder = settings_.workFolder + "/preview-XXXXXX";
  if (!::mkdtemp(folder.data())) return Failed("The service cannot make a work folder.");
  PreviewResult result = DrawIn(folder, source);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return result;
}

PreviewResult Previewer::DrawIn(const std::string& folder, std::string_view source) {
  {
    std::ofstream file(folder + "/" + kSource, std::ios::binary);
    file.write(source.data(), static_cast<std::streamsize>(source.size()));
    if (!file.flush()) return Failed("The service cannot store the code.");
  }
  const SandboxLimits limits{settings_.timeout, kCompilerMemory,
                             static_cast<rlim_t>(settings_.maxSvg)};
  RunReport run =
      sandbox_.Run({settings_.compiler, "--svg", "--diagnostics", "--paper=" + settings_.paper,
                    "--max-lines=" + std::to_string(settings_.maxLines), kSource, kSvg},
                   folder, limits);
  if (!run.started) return Failed("The service cannot start the turtle compiler.");
  if (run.timedOut || run.signal == SIGXCPU)
    return {PreviewOutcome::kTooSlow, {}, "The drawing took too long to preview.", ""};
  if (run.signal == SIGXFSZ) return Failed("The drawing's SVG grew too large.");
  if (run.signal != 0)
    return Failed("The compiler was stopped (signal " + std::to_string(run.signal) + ").");
  if (run.exitStatus == 1) {
    if (std::optional<Diagnostic> diagnostic = DiagnosticOf(run.output))
      return {PreviewOutcome::kWrong, {"", {*diagnostic}, {}}, "", ""};
  }
  if (run.exitStatus != 0)
    return Failed("The compiler failed with exit status " + std::to_string(run.exitStatus) + ".",
                  run.output);
  std::ifstream file(folder + "/" + kSvg, std::ios::binary);
  std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::optional<DrawingFacts> facts = DrawingFactsOf(svg);
  if (!facts) return Failed("The compiler wrote no drawing.", run.output);
  return {PreviewOutcome::kDrawn, {std::move(svg), {}, *facts}, "", ""};
}

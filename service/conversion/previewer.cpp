/*
 * Runs the turtle compiler on source text in a fresh folder and turns its exit status, output and
 * SVG file into a drawing, diagnostics or a failure. Both public methods take the same path: wait
 * for a slot, make the folder, write the source, run the compiler, judge the run. They part at the
 * end: a preview is read into memory and its folder goes at once, while a whole drawing stays on
 * disk as long as its `kept` is held.
 */
#include "previewer.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "compiler_run.h"
#include "run_failure.h"
#include "svg_file_facts.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSource[] = "input.turtle";
constexpr char kSvg[] = "output.svg";

PreviewResult Failed(Reason reason, std::string detail = "") {
  return {{}, Problem{reason}, std::move(detail)};
}

bool WriteSource(const std::string& path, std::string_view source) {
  std::ofstream file(path, std::ios::binary);
  file.write(source.data(), static_cast<std::streamsize>(source.size()));
  // A full disk may show only when the buffer is written out, so the result is taken after the
  // flush; a failed open or write leaves the stream failed too.
  return static_cast<bool>(file.flush());
}

// A work folder, removed with everything in it once dropped.
struct RemovedFolder {
  std::string path;
  ~RemovedFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

}  // namespace

void Previewer::Shutdown() {
  slots_.Drain();
  runner_.KillAll();
  slots_.Shutdown();
}

PreviewResult Previewer::Draw(std::string_view source, std::string_view language,
                              std::string_view client) {
  JobSlots::Ticket slot = slots_.Enter(JobSlots::Clock::now() + settings_.maxWait, {}, client);
  if (!slot) return Failed(Reason::kPreviewBusy);
  std::string folder = settings_.workFolder + "/preview-XXXXXX";
  // mkdtemp replaces the X's in place, so from here on `folder` holds the real name.
  if (!::mkdtemp(folder.data())) return Failed(Reason::kNoWorkFolder);
  PreviewResult result = DrawIn(folder, source, language);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return result;
}

PreviewResult Previewer::DrawIn(const std::string& folder, std::string_view source,
                                std::string_view language) {
  if (!WriteSource(folder + "/" + kSource, source)) return Failed(Reason::kCodeNotStored);
  RunReport run = RunCompiler(
      runner_, settings_.compiler,
      {"--svg", "--diagnostics=json", "--lang=" + std::string(language),
       "--paper=" + settings_.paper, "--max-lines=" + std::to_string(settings_.maxLines),
       "--max-bytes=" + std::to_string(settings_.maxBytes), kSource, kSvg},
      folder, {settings_.timeout, settings_.maxSvg});
  // A mistake in the code is an answer, not a failure, so this comes before CompilerFailure, which
  // reports any exit status but 0. Output that cannot be read as diagnostics falls through to it.
  if (run.started && run.exitStatus == 1) {
    if (std::optional<std::vector<Diagnostic>> diagnostics = DiagnosticsOf(run.output))
      return {{"", std::move(*diagnostics), {}}, std::nullopt, ""};
  }
  if (std::optional<ConversionResult> failure =
          CompilerFailure(run, {settings_.timeout, settings_.maxSvg, CompilerOutput::kPreview}))
    return {{}, std::move(failure->failure), std::move(failure->detail)};
  // A file that cannot be opened yields an empty string, not an error; DrawingFactsOf decides
  // whether there is a drawing.
  std::ifstream file(folder + "/" + kSvg, std::ios::binary);
  std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::optional<DrawingFacts> facts = DrawingFactsOf(svg);
  if (!facts) return Failed(Reason::kNoDrawing, run.output);
  return {{std::move(svg), {}, *facts}, std::nullopt, ""};
}

WholeSvg Previewer::DrawWhole(std::string_view source, int clientFd, std::string_view language,
                              std::string_view client) {
  JobSlots::Ticket slot = slots_.Enter(JobSlots::Clock::now() + settings_.maxWait, {}, client);
  if (!slot) return {"", {}, Problem{Reason::kPreviewBusy}, "", {}, nullptr};
  auto folder =
      std::make_shared<RemovedFolder>(RemovedFolder{settings_.workFolder + "/svg-XXXXXX"});
  if (!::mkdtemp(folder->path.data())) {
    // The destructor still runs on return: an empty path leaves it nothing to remove.
    folder->path.clear();
    return {"", {}, Problem{Reason::kNoWorkFolder}, "", {}, nullptr};
  }
  WholeSvg whole = DrawWholeIn(folder->path, source, clientFd, language);
  // On failure the last reference is dropped here and the folder goes with it; on success the
  // caller's `kept` still runs RemovedFolder's destructor, though its type is void.
  if (!whole.failure) whole.kept = std::move(folder);
  return whole;
}

WholeSvg Previewer::DrawWholeIn(const std::string& folder, std::string_view source, int clientFd,
                                std::string_view language) {
  const auto failed = [](Problem problem, std::string detail = "",
                         std::vector<Diagnostic> mistakes = {}) {
    return WholeSvg{"", {}, std::move(problem), std::move(detail), std::move(mistakes), nullptr};
  };
  if (!WriteSource(folder + "/" + kSource, source)) return failed({Reason::kCodeNotStored});
  // --max-bytes keeps the file within its limit, which it reaches cut, not killed.
  RunReport run =
      RunCompiler(runner_, settings_.compiler,
                  {"--svg", "--diagnostics=json", "--lang=" + std::string(language),
                   "--paper=" + settings_.paper,
                   "--max-bytes=" + std::to_string(settings_.maxWholeSvg), kSource, kSvg},
                  folder, {settings_.wholeTimeout, settings_.maxWholeSvg + (64u << 10), clientFd});
  // Unlike in DrawIn, a mistake counts as a failure, so DrawWhole keeps no folder for it.
  if (run.started && run.exitStatus == 1) {
    if (std::optional<std::vector<Diagnostic>> mistakes = DiagnosticsOf(run.output))
      return failed({Reason::kCompileError}, "", std::move(*mistakes));
  }
  if (std::optional<ConversionResult> failure = CompilerFailure(
          run, {settings_.wholeTimeout, settings_.maxWholeSvg, CompilerOutput::kPreview}))
    return failed(std::move(*failure->failure), std::move(failure->detail));
  const std::string path = folder + "/" + kSvg;
  std::optional<DrawingFacts> facts = DrawingFactsOfFile(path);
  if (!facts) return failed({Reason::kNoDrawing}, run.output);
  // The path lies in the work folder, so it is good only while `kept`, which DrawWhole fills in,
  // is held.
  return {path, *facts, std::nullopt, "", {}, nullptr};
}

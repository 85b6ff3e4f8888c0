#include "previewer.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "compiler_run.h"
#include "run_failure.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSource[] = "input.turtle";
constexpr char kSvg[] = "output.svg";

PreviewResult Failed(Reason reason, std::string detail = "") {
  return {{}, Problem{reason}, std::move(detail)};
}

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
  if (!::mkdtemp(folder.data())) return Failed(Reason::kNoWorkFolder);
  PreviewResult result = DrawIn(folder, source, language);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return result;
}

PreviewResult Previewer::DrawIn(const std::string& folder, std::string_view source,
                                std::string_view language) {
  {
    std::ofstream file(folder + "/" + kSource, std::ios::binary);
    file.write(source.data(), static_cast<std::streamsize>(source.size()));
    if (!file.flush()) return Failed(Reason::kCodeNotStored);
  }
  RunReport run = RunCompiler(
      runner_, settings_.compiler,
      {"--svg", "--diagnostics=json", "--lang=" + std::string(language),
       "--paper=" + settings_.paper, "--max-lines=" + std::to_string(settings_.maxLines),
       "--max-bytes=" + std::to_string(settings_.maxBytes), kSource, kSvg},
      folder, {settings_.timeout, settings_.maxSvg});
  if (run.started && run.exitStatus == 1) {
    if (std::optional<std::vector<Diagnostic>> diagnostics = DiagnosticsOf(run.output))
      return {{"", std::move(*diagnostics), {}, {}}, std::nullopt, ""};
  }
  if (std::optional<ConversionResult> failure =
          CompilerFailure(run, {settings_.timeout, settings_.maxSvg, CompilerOutput::kPreview}))
    return {{}, std::move(failure->failure), std::move(failure->detail)};
  std::ifstream file(folder + "/" + kSvg, std::ios::binary);
  std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::optional<DrawingFacts> facts = DrawingFactsOf(svg);
  if (!facts) return Failed(Reason::kNoDrawing, run.output);
  return {{std::move(svg), {}, *facts, NotesOf(run.output)}, std::nullopt, ""};
}

// The converter's jobs on PDFs it made before: joining several into one,
// and rendering a first page at a chosen resolution. Each runs a fresh
// Ghostscript in a job slot of its own folder, which holds the PDFs it
// reads (linked, or copied from another file system) and what it makes.

#include <filesystem>
#include <fstream>

#include "converter.h"
#include "job_folder.h"
#include "pdf_joiner.h"
#include "run_failure.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Bare names are enough for Ghostscript's arguments, as the runner starts it inside the job's
// folder.
constexpr char kJoined[] = "output.pdf";
constexpr char kPage[] = "output.png";
constexpr char kPageInput[] = "input.pdf";

MadeFile Failed(Reason reason, std::vector<Argument> arguments = {}) {
  return {Problem{reason, std::move(arguments)}, "", "", nullptr};
}

// `from` as `to`: the same file where both lie on one file system.
bool Link(const std::string& from, const std::string& to) {
  std::error_code error;
  // A link shares its content with the stored PDF, so a job must not write to its inputs in place.
  // Removing the folder takes away just the link's name.
  fs::create_hard_link(from, to, error);
  return !error || fs::copy_file(from, to, error);
}

std::vector<std::string> Ghostscript(std::vector<std::string> arguments) {
  // -dBATCH ends Ghostscript after its last file and -dNOPAUSE keeps it from stopping between
  // pages, as nobody is there to answer a prompt.
  std::vector<std::string> argv = {"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dQUIET"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace

MadeFile Converter::Join(const PdfJobRequest& request) {
  if (request.pdfs.empty()) return Failed(Reason::kZipIds, {Count{0}});
  std::vector<std::pair<std::string, std::string>> inputs;
  for (size_t i = 0; i < request.pdfs.size(); ++i)
    inputs.emplace_back(request.pdfs[i], JoinedPartName(i));
  // JoinProgram builds the same part names from the count alone, so the inputs have to be named by
  // JoinedPartName, in order: the first PDF is 1.pdf.
  return RunPdfJob(
      request, inputs, {"-sDEVICE=pdfwrite", "-sOutputFile=" + std::string(kJoined)},
      [&](const std::string& folder) { return JoinProgram(folder, inputs.size(), request.title); },
      kJoined);
}

MadeFile Converter::PrintPostScript(std::string_view program, const PdfJobRequest& request) {
  return RunPdfJob(
      request, {},
      {"-sDEVICE=pdfwrite", "-sPAPERSIZE=" + settings_.paper,
       "-sOutputFile=" + std::string(kJoined)},
      [&](const std::string&) { return std::string(program); }, kJoined);
}

MadeFile Converter::RenderFirstPage(const PdfJobRequest& request) {
  if (request.pdfs.empty()) return Failed(Reason::kLinkExpired, {std::chrono::seconds(0)});
  const std::string dpi = std::to_string(request.dpi);
  // At 144 dpi a page of 595 by 842 points becomes 1190 by 1684 pixels. The input comes last,
  // after the options that apply to it, and the empty program means that no program file is
  // written.
  return RunPdfJob(
      request, {{request.pdfs[0], kPageInput}},
      {"-sDEVICE=png16m", "-r" + dpi, "-dFirstPage=1", "-dLastPage=1", "-dTextAlphaBits=4",
       "-dGraphicsAlphaBits=4", "-sOutputFile=" + std::string(kPage), kPageInput},
      {}, kPage);
}

MadeFile Converter::RunPdfJob(const PdfJobRequest& request,
                              const std::vector<std::pair<std::string, std::string>>& inputs,
                              const std::vector<std::string>& arguments,
                              const std::function<std::string(const std::string&)>& program,
                              const std::string& output) {
  // A request without a time of receipt counts from now. The deadline covers the wait for a slot
  // as well: of a 60 s timeout, 20 s of waiting leave 40 s for the run.
  const Clock::time_point received =
      request.received == Clock::time_point{} ? Clock::now() : request.received;
  const Clock::time_point deadline = received + settings_.timeout;
  if (!HasRoomForAJob()) return Failed(Reason::kOutOfDisk);
  Slot slot = EnterSlot(request.place, request.clientFd, deadline);
  if (slot.refused) return Failed(slot.refused->reason, std::move(slot.refused->arguments));
  // Made once the slot is held, so that waiting jobs leave no folders about. Each failure below
  // drops the one owner and with it the folder.
  auto folder = std::make_shared<JobFolder>(settings_.workFolder);
  if (folder->path().empty()) return Failed(Reason::kNoWorkFolder);
  for (const auto& [from, name] : inputs) {
    if (!Link(from, folder->path() + "/" + name)) return Failed(Reason::kSourceNotStored);
  }
  std::vector<std::string> argv = Ghostscript(arguments);
  if (program) {
    // A joining program names the parts in this folder, which it may read.
    std::ofstream file(folder->path() + "/" + kJoinProgram, std::ios::binary);
    file << program(folder->path());
    // Flushed here so that a failed write, as on a full disk, is noticed; the destructor would
    // hide it.
    if (!file.flush()) return Failed(Reason::kSourceNotStored);
    // Under -dSAFER the program could not open the parts without this, and it has to stand before
    // the program's name, since Ghostscript takes its arguments in order.
    argv.push_back("--permit-file-read=" + folder->path() + "/");
    argv.push_back(kJoinProgram);
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // The limits go in the order of RunLimits' fields. Time already used up is raised to 0, which
  // ends the run as timed out; a negative one would turn into a huge unsigned processor limit.
  RunReport run = runner_.Run(argv, folder->path(),
                              {std::max(left, std::chrono::milliseconds(0)), RunLimits{}.memory,
                               settings_.maxPdf, request.clientFd});
  // An abandoned run was killed by a signal too, so it is told apart before GhostscriptFailure
  // judges the report.
  if (run.abandoned) return Failed(Reason::kAbandoned);
  if (std::optional<ConversionResult> failure =
          GhostscriptFailure(run, {settings_.timeout, settings_.maxPdf}))
    return {std::move(failure->failure), std::move(failure->detail), "", nullptr};
  const std::string made = folder->path() + "/" + output;
  std::error_code error;
  // On an error file_size returns the largest value, not 0, so a missing file shows only in
  // `error`.
  if (fs::file_size(made, error) == 0 || error) return Failed(Reason::kNoCompletePdf);
  // The result takes over the folder, since the made file lasts only as long as the folder does.
  return {std::nullopt, "", made, std::move(folder)};
}

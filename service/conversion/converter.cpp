#include "converter.h"

#include <poll.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "compiler_run.h"
#include "pdf_check.h"
#include "pdf_store.h"
#include "pdf_title.h"
#include "run_failure.h"
#include "upload_kind.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kRoomPerJob = 4;  // free space a job needs, in uploads' worth
// A thumbnail is a courtesy: it gets this much of the request's time, and
// the page goes without it when that is not enough.
constexpr std::chrono::milliseconds kThumbnailTime{2000};
// A run stopped at the request's deadline is the file's fault, unless the
// wait for a job slot took more than this of its time.
constexpr std::chrono::milliseconds kFairWait{1000};
constexpr char kSource[] = "input.turtle";
constexpr char kPostScript[] = "input.ps";
constexpr char kDrawing[] = "drawing.ps";  // the compiler's, before the title is put in front
constexpr char kPdf[] = "output.pdf";
constexpr char kPng[] = "output.png";
constexpr char kThumbnailInput[] = "input.pdf";

ConversionResult Failure(Reason reason, std::vector<Argument> arguments = {}) {
  return {Problem{reason, std::move(arguments)}};
}

// Whether the peer of a client's connection has hung up; -1 never has.
bool HungUp(int clientFd) {
  pollfd client{clientFd, POLLRDHUP, 0};
  return clientFd >= 0 && ::poll(&client, 1, 0) > 0;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

struct Converter::Job {
  JobGhostscript& ghostscript;
  const std::string& folder;
  Clock::time_point deadline;
  Clock::duration waited;  // for a job slot
  int clientFd;

  // What is left of the request's time, at most `most`.
  std::chrono::milliseconds Left(std::chrono::milliseconds most = std::chrono::hours(24)) const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::clamp(left, std::chrono::milliseconds(0), most);
  }
};

Converter::Converter(ConverterSettings settings, ConversionObserver* observer)
    : settings_(std::move(settings)),
      compiler_(LocateCompiler(settings_.compiler)),
      observer_(observer),
      pool_(sandbox_, settings_.workFolder, settings_.paper,
            SandboxLimits{settings_.timeout, SandboxLimits{}.memory, settings_.maxPdf},
            std::min(settings_.warm, settings_.jobs)),
      slots_(settings_.jobs, settings_.maxWaiting),
      ghostscriptRuns_(StartGhostscripts()) {}

// The first Ghostscripts start beside the check, not after it, so that a
// service started for one conversion has one through its start-up sooner;
// and at once, before the service starts its threads, when a fork is
// cheapest. Should Ghostscript not run, they die at once and none follows.
std::shared_future<bool> Converter::StartGhostscripts() {
  FillFreeSlots();
  return std::async(std::launch::async, &Converter::GhostscriptRuns, this);
}

bool Converter::GhostscriptRuns() {
  RunReport run = sandbox_.Run({"gs", "--version"}, "/", SandboxLimits{std::chrono::seconds(10)});
  const bool runs = run.started && run.exitStatus == 0;
  if (runs) {
    checked_ = true;
    Refill();
  }
  return runs;
}

void Converter::Refill() {
  if (checked_ && settings_.refill) FillFreeSlots();
}

// With the slots held still, so that no job takes a slot between the count
// of free ones and the start of a Ghostscript for one.
void Converter::FillFreeSlots() {
  slots_.WithFreeSlots([&](unsigned free) { pool_.Fill(free); });
}

std::unique_ptr<JobGhostscript> Converter::TakeGhostscript(GhostscriptTask task) {
  std::unique_ptr<JobGhostscript> ghostscript;
  slots_.WithFreeSlots([&](unsigned free) {
    ghostscript = pool_.Take(task, free);
    if (checked_ && settings_.refill) pool_.Fill(free);
  });
  return ghostscript;
}

bool Converter::HasRoomForAJob() const {
  struct statvfs info;
  if (::statvfs(settings_.workFolder.c_str(), &info) != 0) return true;  // the job will tell
  const unsigned long long free = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
  return free >= static_cast<unsigned long long>(settings_.maxPostScript) * kRoomPerJob;
}

ConversionResult Converter::Convert(const ConversionRequest& request, PdfStore& store) {
  ConversionTimes times;
  ConversionResult result = ConvertTimed(request, store, times);
  if (observer_)
    observer_->Converted(times,
                         result.failure ? std::optional(result.failure->reason) : std::nullopt);
  return result;
}

ConversionResult Converter::ConvertTimed(const ConversionRequest& request, PdfStore& store,
                                         ConversionTimes& times) {
  const Clock::time_point received =
      request.received == Clock::time_point{} ? Clock::now() : request.received;
  const Clock::time_point deadline = received + settings_.timeout;
  if (request.kind == SourceKind::kPostScript) {
    if (std::optional<Reason> what = NotPostScript(request.source)) return Failure(*what);
  }
  if (!HasRoomForAJob()) return Failure(Reason::kOutOfDisk);
  // Held until the PDF is stored, so that the conversions running at once
  // cannot together overfill the store.
  Reason why = Reason::kStoreOutOfDisk;
  StoreSpace::Promise room = store.Reserve(why);
  if (!room) return Failure(why);
  // A Ghostscript waits for the next job once this one's slot is free.
  struct RefillAfter {
    Converter& converter;
    ~RefillAfter() { converter.Refill(); }
  } refillAfter{*this};
  const Clock::time_point asked = Clock::now();
  const auto gone = [fd = request.clientFd] { return HungUp(fd); };
  JobSlots::Ticket ticket =
      request.place ? slots_.Enter(*request.place, deadline, gone) : slots_.Enter(deadline, gone);
  switch (ticket.refusal()) {
    case JobSlots::Refusal::kFull:
      return Failure(Reason::kQueueFull);
    case JobSlots::Refusal::kTimedOut:
      return Failure(Reason::kNoSlotInTime, {settings_.timeout});
    case JobSlots::Refusal::kGone:
      return Failure(Reason::kAbandoned);
    case JobSlots::Refusal::kNone:
      break;
  }
  const Clock::time_point entered = Clock::now();
  times.ran = true;
  times.queued = entered - asked;
  // The job's folder is its Ghostscript's, removed with it.
  std::unique_ptr<JobGhostscript> ghostscript = TakeGhostscript(GhostscriptTask::kPdf);
  ConversionResult result = !ghostscript ? Failure(Reason::kNoWorkFolder)
                                         : ConvertIn({*ghostscript, ghostscript->folder(), deadline,
                                                      entered - received, request.clientFd},
                                                     request, store);
  times.running = Clock::now() - entered;
  return result;
}

ConversionResult Converter::ConvertIn(const Job& job, const ConversionRequest& request,
                                      PdfStore& store) {
  const bool turtle = request.kind == SourceKind::kTurtle;
  if (!WriteFile(job.folder + "/" + (turtle ? kSource : kPostScript), request.source))
    return Failure(Reason::kSourceNotStored);
  if (turtle) {
    if (std::optional<ConversionResult> failure = Compile(job, request.name)) return *failure;
  }
  return MakePdf(job, request, store);
}

ConversionResult Converter::Blame(const Job& job, ConversionResult failure,
                                  const RunReport& run) const {
  if (run.abandoned) return Failure(Reason::kAbandoned);
  if (run.timedOut && job.waited > kFairWait)
    return Failure(Reason::kTooBusyToFinish, {settings_.timeout});
  return failure;
}

std::optional<ConversionResult> Converter::Compile(const Job& job, const std::string& title) {
  RunReport run = RunCompiler(sandbox_, compiler_, {kSource, kDrawing}, job.folder,
                              {job.Left(), settings_.maxPostScript, job.clientFd});
  if (auto failure = CompilerFailure(run, {settings_.timeout, settings_.maxPostScript}))
    return Blame(job, *failure, run);
  std::error_code error;
  if (fs::file_size(job.folder + "/" + kDrawing, error) == 0 || error)
    return Failure(Reason::kNoPostScriptMade);
  // The PDF's title comes first, the compiler's PostScript after it as it is.
  std::ofstream postscript(job.folder + "/" + kPostScript, std::ios::binary);
  std::ifstream drawing(job.folder + "/" + kDrawing, std::ios::binary);
  postscript << TitlePdfmark(title) << drawing.rdbuf();
  if (!postscript.flush() || !drawing) return Failure(Reason::kSourceNotStored);
  return std::nullopt;
}

ConversionResult Converter::MakePdf(const Job& job, const ConversionRequest& request,
                                    PdfStore& store) {
  const SandboxLimits limits{job.Left(), SandboxLimits{}.memory, settings_.maxPdf, job.clientFd};
  RunReport run = job.ghostscript.Run(kPostScript, limits);
  if (auto failure = GhostscriptFailure(run, {settings_.timeout, settings_.maxPdf})) {
    // Ghostscript's complaint about a text file names its first word; the
    // person needs to hear what kind of file it is.
    if (request.kind == SourceKind::kPostScript && !failure->detail.empty() &&
        IsPlainText(request.source))
      return Failure(Reason::kTextFile);
    return Blame(job, *failure, run);
  }
  const std::string pdf = job.folder + "/" + kPdf;
  if (!IsWholePdfFile(pdf)) return Failure(Reason::kNoCompletePdf);
  std::unique_ptr<JobGhostscript> thumbnail;
  if (request.thumbnail) thumbnail = MakeThumbnail(job);
  std::optional<StoredPdf> stored =
      store.Adopt(pdf, thumbnail ? thumbnail->folder() + "/" + kPng : "", request.name);
  if (!stored) return Failure(Reason::kPdfNotStored);
  return {std::nullopt, "", *stored};
}

std::unique_ptr<JobGhostscript> Converter::MakeThumbnail(const Job& job) {
  std::unique_ptr<JobGhostscript> ghostscript = TakeGhostscript(GhostscriptTask::kThumbnail);
  if (!ghostscript) return nullptr;
  // Ghostscript may open files in its own folder only.
  const std::string input = ghostscript->folder() + "/" + kThumbnailInput;
  std::error_code error;
  fs::create_hard_link(job.folder + "/" + kPdf, input, error);
  if (error && !fs::copy_file(job.folder + "/" + kPdf, input, error)) return nullptr;
  const SandboxLimits limits{job.Left(kThumbnailTime), SandboxLimits{}.memory, settings_.maxPdf,
                             job.clientFd};
  RunReport run = ghostscript->Run(kThumbnailInput, limits);
  if (GhostscriptFailure(run, {settings_.timeout, settings_.maxPdf}) ||
      fs::file_size(ghostscript->folder() + "/" + kPng, error) == 0 || error)
    return nullptr;
  return ghostscript;
}

void Converter::Shutdown() {
  sandbox_.KillAll();
  slots_.Shutdown();
}

void Converter::Drain() { slots_.Drain(); }

SlotLevels Converter::Slots() const { return {settings_.jobs, slots_.running(), slots_.waiting()}; }

std::optional<Reason> Converter::Unready() const {
  if (!std::shared_future<bool>(ghostscriptRuns_).get()) return Reason::kGhostscriptDoesNotRun;
  if (::access(settings_.workFolder.c_str(), W_OK) != 0) return Reason::kWorkFolderNotWritable;
  if (!HasRoomForAJob()) return Reason::kOutOfDisk;
  return std::nullopt;
}

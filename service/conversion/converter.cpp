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
#include "job_folder.h"
#include "pdf_check.h"
#include "pdf_page_count.h"
#include "pdf_store.h"
#include "pdf_title.h"
#include "program_location.h"
#include "run_failure.h"
#include "upload_kind.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

#ifdef TURTLE2PDF_SANITIZED
// A sanitized zygote's children inherit its shadow memory.
constexpr rlim_t kForkedMemory = RLIM_INFINITY;
#else
constexpr rlim_t kForkedMemory = RunLimits{}.memory;
#endif
constexpr unsigned kJobsPerZygote = 16;  // a fork takes about 1 ms, the job some 3 ms
constexpr unsigned kRoomPerJob = 4;      // free space a job needs, in uploads' worth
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

std::unique_ptr<ForkedInterpreter> StartForked(const ConverterSettings& settings) {
  if (!settings.forked) return nullptr;
  const unsigned zygotes = settings.zygotes > 0
                               ? settings.zygotes
                               : (settings.jobs + kJobsPerZygote - 1) / kJobsPerZygote;
  return std::make_unique<ForkedInterpreter>(
      ForkedSettings{LocateProgram(settings.zygote, "conversion-zygote"), settings.workFolder,
                     settings.paper, std::max(1u, zygotes)});
}

zygote::Task ZygoteTask(GhostscriptTask task) {
  return task == GhostscriptTask::kPdf ? zygote::Task::kPdf : zygote::Task::kThumbnail;
}

// Makes `name` of folder `from` reachable as `name` in `to`.
bool ShareFile(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::create_hard_link(from, to, error);
  return !error || fs::copy_file(from, to, error);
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

Converter::Slot Converter::EnterSlot(JobSlots::Place* place, int clientFd,
                                     JobSlots::Clock::time_point deadline) {
  const auto gone = [clientFd] { return HungUp(clientFd); };
  Slot slot{place ? slots_.Enter(*place, deadline, gone) : slots_.Enter(deadline, gone), {}};
  switch (slot.ticket.refusal()) {
    case JobSlots::Refusal::kFull:
      slot.refused = Problem{Reason::kQueueFull};
      break;
    case JobSlots::Refusal::kTimedOut:
      slot.refused = Problem{Reason::kNoSlotInTime, {settings_.timeout}};
      break;
    case JobSlots::Refusal::kGone:
      slot.refused = Problem{Reason::kAbandoned};
      break;
    case JobSlots::Refusal::kNone:
      break;
  }
  return slot;
}

struct Converter::Job {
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

// A job's result from Ghostscript, and where it is.
struct Converter::Made {
  RunReport run;
  zygote::Verdict verdict = zygote::Verdict::kDone;
  std::optional<unsigned> pages;  // of a PDF, when counted
  uint64_t diskBytes = 0;         // what the job's files may take together
  std::string output;             // the file made
  // The folder of a Ghostscript of the job's own, kept until the output is stored.
  std::unique_ptr<JobGhostscript> owner;
  ::GhostscriptPath path = ::GhostscriptPath::kNone;
};

Converter::Converter(ConverterSettings settings, ConversionObserver* observer)
    : settings_(std::move(settings)),
      compiler_(LocateProgram(settings_.compiler, "compiler")),
      observer_(observer),
      // Beside the forked interpreter, no Ghostscript waits: one that it
      // cannot take starts a fresh one.
      pool_(runner_, settings_.workFolder, settings_.paper,
            RunLimits{settings_.timeout, RunLimits{}.memory, settings_.maxPdf},
            settings_.forked ? 0 : std::min(settings_.warm, settings_.jobs)),
      forked_(StartForked(settings_)),
      slots_(settings_.jobs, settings_.maxWaiting),
      ghostscriptRuns_(StartGhostscripts()) {}

// The first Ghostscripts start beside the check, not after it, so that a
// service started for one conversion has one through its start-up sooner;
// and at once, before the service starts its threads, when a fork is
// cheapest. Should Ghostscript not run, they die at once and none follows.
std::shared_future<bool> Converter::StartGhostscripts() {
  if (!forked_) FillFreeSlots();
  return std::async(std::launch::async, &Converter::GhostscriptRuns, this);
}

bool Converter::GhostscriptRuns() {
  RunReport run = runner_.Run({"gs", "--version"}, "/", RunLimits{std::chrono::seconds(10)});
  const bool runs = run.started && run.exitStatus == 0;
  if (runs) {
    checked_ = true;
    Refill();
  }
  return runs;
}

void Converter::Refill() {
  if (!forked_ && checked_ && settings_.refill) FillFreeSlots();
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
    if (!forked_ && checked_ && settings_.refill) pool_.Fill(free);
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
  StoreSpace::Promise room = store.Reserve(why, request.client);
  if (!room) return Failure(why);
  // A Ghostscript waits for the next job once this one's slot is free.
  struct RefillAfter {
    Converter& converter;
    ~RefillAfter() { converter.Refill(); }
  } refillAfter{*this};
  const Clock::time_point asked = Clock::now();
  Slot slot = EnterSlot(request.place, request.clientFd, deadline);
  if (slot.refused) return Failure(slot.refused->reason, std::move(slot.refused->arguments));
  const Clock::time_point entered = Clock::now();
  times.ran = true;
  times.queued = entered - asked;
  const JobFolder folder(settings_.workFolder);
  ConversionResult result =
      folder.path().empty()
          ? Failure(Reason::kNoWorkFolder)
          : ConvertIn({folder.path(), deadline, entered - received, request.clientFd}, request,
                      store, times);
  times.running = Clock::now() - entered;
  return result;
}

ConversionResult Converter::ConvertIn(const Job& job, const ConversionRequest& request,
                                      PdfStore& store, ConversionTimes& times) {
  const bool turtle = request.kind == SourceKind::kTurtle;
  if (!WriteFile(job.folder + "/" + (turtle ? kSource : kPostScript), request.source))
    return Failure(Reason::kSourceNotStored);
  if (turtle) {
    if (std::optional<ConversionResult> failure = Compile(job, request.name)) return *failure;
  }
  return MakePdf(job, request, store, times);
}

ConversionResult Converter::Blame(const Job& job, ConversionResult failure,
                                  const RunReport& run) const {
  if (run.abandoned) return Failure(Reason::kAbandoned);
  if (run.timedOut && job.waited > kFairWait)
    return Failure(Reason::kTooBusyToFinish, {settings_.timeout});
  return failure;
}

std::optional<ConversionResult> Converter::Compile(const Job& job, const std::string& title) {
  RunReport run = RunCompiler(runner_, compiler_, {kSource, kDrawing}, job.folder,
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
  drawing.close();
  fs::remove(job.folder + "/" + kDrawing, error);
  return std::nullopt;
}

Converter::Made Converter::RunGhostscript(const Job& job, GhostscriptTask task,
                                          const std::string& input,
                                          std::chrono::milliseconds time) {
  Made made;
  const std::string output = task == GhostscriptTask::kPdf ? kPdf : kPng;
  std::error_code error;
  const uint64_t upload = fs::file_size(job.folder + "/" + input, error);
  made.diskBytes = 2 * static_cast<uint64_t>(settings_.maxPdf) + (error ? 0 : upload);
  // Only the first start of the forked interpreter is waited for; while
  // it is started again, jobs run the other way.
  if (forked_ && forked_->WaitStarted()) {
    ForkedLimits limits{RunLimits{time, kForkedMemory, settings_.maxPdf, job.clientFd},
                        made.diskBytes, settings_.maxPages};
    ForkedRun run = forked_->Run(ZygoteTask(task), job.folder, input, limits);
    if (run.run.started && !run.lost) {
      made.run = std::move(run.run);
      made.verdict = run.verdict;
      if (task == GhostscriptTask::kPdf) made.pages = run.pages;
      made.output = job.folder + "/" + output;
      made.path = GhostscriptPath::kForked;
      return made;
    }
  }
  made.path = forked_ ? GhostscriptPath::kFresh : GhostscriptPath::kStartedAhead;
  made.owner = TakeGhostscript(task);
  // Ghostscript may open files in its own folder only.
  if (!made.owner || !ShareFile(job.folder + "/" + input, made.owner->folder() + "/" + input))
    return made;
  made.run = made.owner->Run(input, RunLimits{std::min(time, job.Left()), RunLimits{}.memory,
                                              settings_.maxPdf, job.clientFd});
  made.output = made.owner->folder() + "/" + output;
  if (task == GhostscriptTask::kPdf && made.run.exitStatus == 0) {
    made.pages = pdf::PageCountOfFile(made.output);
    if (settings_.maxPages > 0 && made.pages.value_or(0) > settings_.maxPages)
      made.verdict = zygote::Verdict::kTooManyPages;
  }
  return made;
}

ConversionResult Converter::MakePdf(const Job& job, const ConversionRequest& request,
                                    PdfStore& store, ConversionTimes& times) {
  Made made = RunGhostscript(job, GhostscriptTask::kPdf, kPostScript, job.Left());
  times.ghostscript = made.path;
  const RunReport& run = made.run;
  const ChildContext context{settings_.maxPages, made.diskBytes};
  if (!run.timedOut && !run.abandoned && !run.stopped) {
    if (auto failure = VerdictFailure(made.verdict, context)) return *failure;
  }
  if (auto failure = GhostscriptFailure(run, {settings_.timeout, settings_.maxPdf})) {
    // Ghostscript's complaint about a text file names its first word; the
    // person needs to hear what kind of file it is.
    if (request.kind == SourceKind::kPostScript && !failure->detail.empty() &&
        IsPlainText(request.source))
      return Failure(Reason::kTextFile);
    return Blame(job, *failure, run);
  }
  if (!IsWholePdfFile(made.output)) return Failure(Reason::kNoCompletePdf);
  std::unique_ptr<JobGhostscript> thumbnailOwner;
  const std::string png = request.thumbnail ? MakeThumbnail(job, made, thumbnailOwner) : "";
  std::optional<StoredPdf> stored =
      store.Adopt(made.output, png, request.name, made.pages, request.client);
  if (!stored) return Failure(Reason::kPdfNotStored);
  return {std::nullopt, "", *stored};
}

std::string Converter::MakeThumbnail(const Job& job, const Made& pdf,
                                     std::unique_ptr<JobGhostscript>& owner) {
  // It reads the PDF beside the upload, as its input.
  if (!ShareFile(pdf.output, job.folder + "/" + kThumbnailInput)) return "";
  Made made =
      RunGhostscript(job, GhostscriptTask::kThumbnail, kThumbnailInput, job.Left(kThumbnailTime));
  std::error_code error;
  if (GhostscriptFailure(made.run, {settings_.timeout, settings_.maxPdf}) ||
      made.verdict != zygote::Verdict::kDone || fs::file_size(made.output, error) == 0 || error)
    return "";
  owner = std::move(made.owner);
  return made.output;
}

void Converter::Shutdown() {
  runner_.KillAll();
  if (forked_) forked_->KillAll();
  slots_.Shutdown();
}

void Converter::Drain() { slots_.Drain(); }

SlotLevels Converter::Slots() const { return {settings_.jobs, slots_.running(), slots_.waiting()}; }

std::optional<ForkedFigures> Converter::Forked() const {
  if (!forked_) return std::nullopt;
  return forked_->Figures();
}

GhostscriptPath Converter::NextPath() const {
  if (!forked_) return GhostscriptPath::kStartedAhead;
  return forked_->Ready() ? GhostscriptPath::kForked : GhostscriptPath::kFresh;
}

std::optional<Reason> Converter::Unready() const {
  if (!std::shared_future<bool>(ghostscriptRuns_).get() && !(forked_ && forked_->Ready()))
    return Reason::kGhostscriptDoesNotRun;
  if (::access(settings_.workFolder.c_str(), W_OK) != 0) return Reason::kWorkFolderNotWritable;
  if (!HasRoomForAJob()) return Reason::kOutOfDisk;
  return std::nullopt;
}

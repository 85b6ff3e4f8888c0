#include "converter.h"

#include <poll.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "pdf_check.h"
#include "run_failure.h"
#include "store.h"
#include "upload_kind.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr rlim_t kPdfLimit = rlim_t{512} << 20;  // largest PDF (or PNG) Ghostscript may write
#ifdef TURTLE2PDF_SANITIZED
// The compiler of a sanitized build reserves terabytes of shadow memory.
constexpr rlim_t kCompilerMemory = RLIM_INFINITY;
#else
constexpr rlim_t kCompilerMemory = SandboxLimits{}.memory;
#endif
constexpr unsigned kRoomPerJob = 4;  // free space a job needs, in uploads' worth
// A thumbnail is a courtesy: it gets this much of the request's time, and
// the page goes without it when that is not enough.
constexpr std::chrono::milliseconds kThumbnailTime{2000};
// A run stopped at the request's deadline is the file's fault, unless the
// wait for a job slot took more than this of its time.
constexpr std::chrono::milliseconds kFairWait{1000};
// How often a waiting conversion looks whether its client is still there.
constexpr std::chrono::milliseconds kClientCheck{200};
constexpr char kSource[] = "input.turtle";
constexpr char kPostScript[] = "input.ps";
constexpr char kPdf[] = "output.pdf";
constexpr char kPng[] = "output.png";

ConversionResult Failure(std::string message) {
  return {Outcome::kFailed, "", std::move(message), ""};
}

// Programs are installed side by side; in the build tree the compiler
// lives in its own folder beside the service's.
std::string LocateCompiler(const std::string& configured) {
  std::error_code error;
  if (!configured.empty()) return fs::absolute(configured, error).string();
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "compiler";
  for (const fs::path& candidate : {self.parent_path() / "compiler",
                                    self.parent_path().parent_path() / "compiler" / "compiler"}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "compiler";
}

// Whether the peer of a client's connection has hung up; -1 never has.
bool HungUp(int clientFd) {
  pollfd client{clientFd, POLLRDHUP, 0};
  return clientFd >= 0 && ::poll(&client, 1, 0) > 0;
}

ConversionResult Abandoned() {
  return {Outcome::kAbandoned, "", "The client hung up; the conversion was stopped.", ""};
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

struct Converter::Job {
  std::string folder;
  Clock::time_point deadline;
  Clock::duration waited;  // for a job slot
  int clientFd;

  // What is left of the request's time, at most `most`.
  std::chrono::milliseconds Left(std::chrono::milliseconds most = std::chrono::hours(24)) const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::clamp(left, std::chrono::milliseconds(0), most);
  }
};

Converter::Converter(ConverterSettings settings)
    : settings_(std::move(settings)),
      compiler_(LocateCompiler(settings_.compiler)),
      ghostscriptRuns_(std::async(std::launch::async, &Converter::GhostscriptRuns, this)) {}

bool Converter::GhostscriptRuns() {
  const bool inSlot = EnterSlot(Clock::time_point::max()) == Entry::kEntered;
  RunReport run = sandbox_.Run({"gs", "--version"}, "/", SandboxLimits{std::chrono::seconds(10)});
  if (inSlot) LeaveSlot();
  return run.started && run.exitStatus == 0;
}

Converter::Entry Converter::EnterSlot(Clock::time_point deadline, int clientFd) {
  std::unique_lock lock(mutex_);
  if (draining_ || (running_ >= settings_.jobs && waiting_ >= settings_.maxWaiting))
    return Entry::kRefused;
  ++waiting_;
  Entry entry = Entry::kEntered;
  while (running_ >= settings_.jobs && !shutDown_ && entry == Entry::kEntered) {
    const auto now = Clock::now();
    if (now >= deadline)
      entry = Entry::kTimedOut;
    else if (HungUp(clientFd))
      entry = Entry::kAbandoned;
    else
      slotFreed_.wait_until(lock, deadline - now < kClientCheck ? deadline : now + kClientCheck);
  }
  --waiting_;
  if (entry == Entry::kEntered) ++running_;
  return entry;
}

void Converter::LeaveSlot() {
  std::lock_guard lock(mutex_);
  --running_;
  slotFreed_.notify_one();
}

bool Converter::HasRoomForAJob() const {
  struct statvfs info;
  if (::statvfs(settings_.workFolder.c_str(), &info) != 0) return true;  // the job will tell
  const unsigned long long free = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
  return free >= static_cast<unsigned long long>(settings_.maxPostScript) * kRoomPerJob;
}

ConversionResult Converter::Convert(const ConversionRequest& request, PdfStore& store) {
  const Clock::time_point received =
      request.received == Clock::time_point{} ? Clock::now() : request.received;
  const Clock::time_point deadline = received + settings_.timeout;
  if (request.kind == SourceKind::kPostScript) {
    if (std::optional<std::string> what = NotPostScript(request.source))
      return {Outcome::kNotPostScript, "", *what, ""};
  }
  if (!HasRoomForAJob()) return {Outcome::kOutOfDisk, "", "The service is out of disk space.", ""};
  switch (EnterSlot(deadline, request.clientFd)) {
    case Entry::kRefused:
      return {Outcome::kBusy, "", "Too many conversions are waiting; try again later.", ""};
    case Entry::kTimedOut:
      return {Outcome::kBusy, "",
              "No job slot came free within " + std::to_string(settings_.timeout.count()) +
                  " seconds; try again later.",
              ""};
    case Entry::kAbandoned:
      return Abandoned();
    case Entry::kEntered:
      break;
  }
  struct Slot {
    Converter& converter;
    ~Slot() { converter.LeaveSlot(); }
  } slot{*this};

  Job job{settings_.workFolder + "/job-XXXXXX", deadline, Clock::now() - received,
          request.clientFd};
  if (!::mkdtemp(job.folder.data())) return Failure("The service cannot make a work folder.");
  ConversionResult result = ConvertIn(job, request, store);
  std::error_code ignored;
  fs::remove_all(job.folder, ignored);
  return result;
}

ConversionResult Converter::ConvertIn(const Job& job, const ConversionRequest& request,
                                      PdfStore& store) {
  const bool turtle = request.kind == SourceKind::kTurtle;
  if (!WriteFile(job.folder + "/" + (turtle ? kSource : kPostScript), request.source))
    return Failure("The service cannot store the upload.");
  if (turtle) {
    if (std::optional<ConversionResult> failure = Compile(job)) return *failure;
  }
  return MakePdf(job, request, store);
}

ConversionResult Converter::Blame(const Job& job, ConversionResult failure,
                                  const RunReport& run) const {
  if (run.abandoned) return Abandoned();
  if (run.timedOut && job.waited > kFairWait)
    return {Outcome::kBusy, "",
            "The service was too busy to finish the conversion within " +
                std::to_string(settings_.timeout.count()) + " seconds; try again later.",
            ""};
  return failure;
}

std::optional<ConversionResult> Converter::Compile(const Job& job) {
  const SandboxLimits limits{job.Left(), kCompilerMemory,
                             static_cast<rlim_t>(settings_.maxPostScript), job.clientFd};
  RunReport run = sandbox_.Run({compiler_, kSource, kPostScript}, job.folder, limits);
  if (auto failure = CompilerFailure(run, {settings_.timeout, settings_.maxPostScript}))
    return Blame(job, *failure, run);
  std::error_code error;
  if (fs::file_size(job.folder + "/" + kPostScript, error) == 0 || error)
    return Failure("The compiler wrote no PostScript for the drawing.");
  return std::nullopt;
}

ConversionResult Converter::MakePdf(const Job& job, const ConversionRequest& request,
                                    PdfStore& store) {
  const SandboxLimits limits{job.Left(), SandboxLimits{}.memory, kPdfLimit, job.clientFd};
  RunReport run =
      sandbox_.Run({"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dQUIET", "-sDEVICE=pdfwrite",
                    std::string("-sOutputFile=") + kPdf, "-f", kPostScript},
                   job.folder, limits);
  if (auto failure = GhostscriptFailure(run, {settings_.timeout, kPdfLimit}))
    return Blame(job, *failure, run);
  const std::string pdf = job.folder + "/" + kPdf;
  if (!IsWholePdfFile(pdf)) return Failure("Ghostscript produced no complete PDF.");
  const std::string png = request.thumbnail ? MakeThumbnail(job) : "";
  std::optional<std::string> id = store.Adopt(pdf, png, request.name);
  if (!id) return Failure("The service cannot store the PDF.");
  return {Outcome::kStored, *id, "", ""};
}

std::string Converter::MakeThumbnail(const Job& job) {
  const std::string& folder = job.folder;
  const SandboxLimits limits{job.Left(kThumbnailTime), SandboxLimits{}.memory, kPdfLimit,
                             job.clientFd};
  // 200 points wide at 72 dpi, the page fitted into an A4 shape.
  RunReport run = sandbox_.Run(
      {"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dQUIET", "-sDEVICE=png16m", "-dFirstPage=1",
       "-dLastPage=1", "-g200x283", "-dPDFFitPage", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
       std::string("-sOutputFile=") + kPng, "-f", kPdf},
      folder, limits);
  std::error_code error;
  if (GhostscriptFailure(run, {settings_.timeout, kPdfLimit}) ||
      fs::file_size(folder + "/" + kPng, error) == 0 || error)
    return "";
  return folder + "/" + kPng;
}

void Converter::Shutdown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
  sandbox_.KillAll();
  slotFreed_.notify_all();
}

void Converter::Drain() {
  std::lock_guard lock(mutex_);
  draining_ = true;
}

std::string Converter::Unready() const {
  if (!std::shared_future<bool>(ghostscriptRuns_).get()) return "Ghostscript does not run";
  if (::access(settings_.workFolder.c_str(), W_OK) != 0) return "the work folder is not writable";
  if (!HasRoomForAJob()) return "the work folder is out of disk space";
  return "";
}

/*
 * Turns an upload into a stored PDF, with a thumbnail if asked, by running the turtle compiler and
 * Ghostscript in the sandbox. Convert turns away what it can, waits for a job slot, takes a
 * Ghostscript from the pool and hands its folder on through ConvertIn, Compile and MakePdf, which
 * find each other's files by fixed names. The slot counts and the checked, draining and shut-down
 * flags are shared between threads under mutex_, and the pool is filled and taken from under it
 * too. The conversion's own runs happen outside that lock, so that jobs can run side by side.
 */
#include "converter.h"

#include <sys/statvfs.h>
#include <unistd.h>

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

constexpr rlim_t kPdfLimit = rlim_t{512} << 20;  // largest PDF (or PNG) Ghostscript may write
#ifdef TURTLE2PDF_SANITIZED
// The compiler of a sanitized build reserves terabytes of shadow memory.
constexpr rlim_t kCompilerMemory = RLIM_INFINITY;
#else
constexpr rlim_t kCompilerMemory = SandboxLimits{}.memory;
#endif
constexpr unsigned kRoomPerJob = 4;  // free space a job needs, in uploads' worth
// Names inside a job's folder. They can be passed to the programs as they are, since the sandbox
// changes to that folder before exec.
constexpr char kSource[] = "input.turtle";
constexpr char kPostScript[] = "input.ps";
constexpr char kPdf[] = "output.pdf";
constexpr char kPng[] = "output.png";
constexpr char kThumbnailInput[] = "input.pdf";

ConversionResult Failure(std::string message) {
  return {Outcome::kFailed, "", std::move(message), ""};
}

// Programs are installed side by side; in the build tree the compiler
// lives in its own folder beside the service's.
std::string LocateCompiler(const std::string& configured) {
  std::error_code error;
  // Made absolute because the run starts in the job's folder, where a relative path would lead
  // elsewhere.
  if (!configured.empty()) return fs::absolute(configured, error).string();
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "compiler";
  // For a service at build/service/service these are build/service/compiler and
  // build/compiler/compiler. When neither can be executed, the bare name is left for execvpe to
  // look up in PATH.
  for (const fs::path& candidate : {self.parent_path() / "compiler",
                                    self.parent_path().parent_path() / "compiler" / "compiler"}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "compiler";
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the state is read, so that a failure to write out the last buffered bytes, as on
  // a full disk, is reported too.
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

Converter::Converter(ConverterSettings settings)
    : settings_(std::move(settings)),
      compiler_(LocateCompiler(settings_.compiler)),
      pool_(sandbox_, settings_.workFolder,
            SandboxLimits{settings_.timeout, SandboxLimits{}.memory, kPdfLimit},
            std::min(settings_.warm, settings_.jobs)),
      ghostscriptRuns_(std::async(std::launch::async, &Converter::GhostscriptRuns, this)) {}

// Runs on a thread of its own, started by the constructor, and uses sandbox_, mutex_ and pool_, so
// these must be constructed before ghostscriptRuns_. Until it succeeds, checked_ stays false and
// the pool is not filled.
bool Converter::GhostscriptRuns() {
  RunReport run = sandbox_.Run({"gs", "--version"}, "/", SandboxLimits{std::chrono::seconds(10)});
  const bool runs = run.started && run.exitStatus == 0;
  if (runs) {
    {
      std::lock_guard lock(mutex_);
      checked_ = true;
    }
    Refill();
  }
  return runs;
}

// Both under the lock, so that no job takes a slot between the count of
// free slots and the start of a Ghostscript for one.
void Converter::Refill() {
  std::lock_guard lock(mutex_);
  if (!checked_ || draining_ || shutDown_) return;
  // running_ can exceed jobs once a shutdown lets all waiting jobs through; with 4 jobs and 6
  // running, min makes this 0 instead of an unsigned wrap to a huge count.
  pool_.Fill(settings_.jobs - std::min(running_, settings_.jobs));
}

std::unique_ptr<JobGhostscript> Converter::TakeGhostscript(GhostscriptTask task) {
  std::lock_guard lock(mutex_);
  // The caller's own job is already in running_, so its slot is not counted as free.
  const unsigned free = settings_.jobs - std::min(running_, settings_.jobs);
  std::unique_ptr<JobGhostscript> job = pool_.Take(task, free);
  if (checked_ && !draining_ && !shutDown_) pool_.Fill(free);
  return job;
}

bool Converter::EnterSlot() {
  std::unique_lock lock(mutex_);
  // With 2 jobs and maxWaiting 3, two uploads run, three wait and the sixth is refused.
  if (draining_ || (running_ >= settings_.jobs && waiting_ >= settings_.maxWaiting)) return false;
  ++waiting_;
  // A shutdown ends the wait without a free slot. The job still counts as running, so that
  // LeaveSlot balances it, but the sandbox starts no program for it any more.
  slotFreed_.wait(lock, [&] { return running_ < settings_.jobs || shutDown_; });
  --waiting_;
  ++running_;
  return true;
}

void Converter::LeaveSlot() {
  {
    std::lock_guard lock(mutex_);
    --running_;
    slotFreed_.notify_one();
  }
  // Outside the block above, since Refill takes mutex_ itself and would deadlock.
  Refill();
}

bool Converter::HasRoomForAJob() const {
  struct statvfs info;
  if (::statvfs(settings_.workFolder.c_str(), &info) != 0) return true;  // the job will tell
  const unsigned long long free = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
  // With maxPostScript at 100 MiB, a job needs 400 MiB free.
  return free >= static_cast<unsigned long long>(settings_.maxPostScript) * kRoomPerJob;
}

ConversionResult Converter::Convert(const ConversionRequest& request, PdfStore& store) {
  if (request.kind == SourceKind::kPostScript) {
    if (std::optional<std::string> what = NotPostScript(request.source))
      return {Outcome::kNotPostScript, "", *what, ""};
  }
  if (!HasRoomForAJob()) return {Outcome::kOutOfDisk, "", "The service is out of disk space.", ""};
  if (!EnterSlot())
    return {Outcome::kBusy, "", "Too many conversions are waiting; try again later.", ""};
  // Gives the slot back on every return below. It is declared before the job, so the job and its
  // folder are gone before the next one gets the slot.
  struct Slot {
    Converter& converter;
    ~Slot() { converter.LeaveSlot(); }
  } slot{*this};

  // The job's folder is its Ghostscript's, removed with it.
  std::unique_ptr<JobGhostscript> job = TakeGhostscript(GhostscriptTask::kPdf);
  if (!job) return Failure("The service cannot make a work folder.");
  return ConvertIn(*job, request, store);
}

ConversionResult Converter::ConvertIn(JobGhostscript& job, const ConversionRequest& request,
                                      PdfStore& store) {
  const std::string& folder = job.folder();
  const bool turtle = request.kind == SourceKind::kTurtle;
  // A PostScript upload is stored under the name the compiler would write to, so MakePdf reads the
  // same file for both kinds.
  if (!WriteFile(folder + "/" + (turtle ? kSource : kPostScript), request.source))
    return Failure("The service cannot store the upload.");
  if (turtle) {
    if (std::optional<ConversionResult> failure = Compile(folder)) return *failure;
  }
  return MakePdf(job, request, store);
}

std::optional<ConversionResult> Converter::Compile(const std::string& folder) {
  const SandboxLimits limits{settings_.timeout, kCompilerMemory,
                             static_cast<rlim_t>(settings_.maxPostScript)};
  RunReport run = sandbox_.Run({compiler_, kSource, kPostScript}, folder, limits);
  if (auto failure = CompilerFailure(run, {settings_.timeout, settings_.maxPostScript}))
    return failure;
  std::error_code error;
  // file_size returns the largest value, not 0, when it fails, so the error has to be tested as
  // well.
  if (fs::file_size(folder + "/" + kPostScript, error) == 0 || error)
    return Failure("The compiler wrote no PostScript for the drawing.");
  return std::nullopt;
}

ConversionResult Converter::MakePdf(JobGhostscript& job, const ConversionRequest& request,
                                    PdfStore& store) {
  const SandboxLimits limits{settings_.timeout, SandboxLimits{}.memory, kPdfLimit};
  RunReport run = job.Run(kPostScript, limits);
  if (auto failure = GhostscriptFailure(run, {settings_.timeout, kPdfLimit})) return *failure;
  const std::string pdf = job.folder() + "/" + kPdf;
  if (!IsWholePdfFile(pdf)) return Failure("Ghostscript produced no complete PDF.");
  // Holds the thumbnail's folder until Adopt has run; the folder goes when this pointer does. A
  // thumbnail that fails leaves it null, and the PDF is stored without one.
  std::unique_ptr<JobGhostscript> thumbnail;
  if (request.thumbnail) thumbnail = MakeThumbnail(job.folder());
  std::optional<std::string> id =
      store.Adopt(pdf, thumbnail ? thumbnail->folder() + "/" + kPng : "", request.name);
  if (!id) return Failure("The service cannot store the PDF.");
  return {Outcome::kStored, *id, "", ""};
}

std::unique_ptr<JobGhostscript> Converter::MakeThumbnail(const std::string& folder) {
  // Runs within the slot the conversion already holds. Waiting here for a second slot could block
  // for good once every slot's holder did the same.
  std::unique_ptr<JobGhostscript> job = TakeGhostscript(GhostscriptTask::kThumbnail);
  if (!job) return nullptr;
  // Ghostscript may open files in its own folder only.
  const std::string input = job->folder() + "/" + kThumbnailInput;
  std::error_code error;
  fs::create_hard_link(folder + "/" + kPdf, input, error);
  // A hard link fails across file systems, for example, and then the PDF is copied.
  if (error && !fs::copy_file(folder + "/" + kPdf, input, error)) return nullptr;
  const SandboxLimits limits{settings_.timeout, SandboxLimits{}.memory, kPdfLimit};
  RunReport run = job->Run(kThumbnailInput, limits);
  if (GhostscriptFailure(run, {settings_.timeout, kPdfLimit}) ||
      fs::file_size(job->folder() + "/" + kPng, error) == 0 || error)
    return nullptr;
  return job;
}

void Converter::Shutdown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
  // Comes before the waiting jobs are woken, so that none of them can start a program.
  sandbox_.KillAll();
  slotFreed_.notify_all();
}

void Converter::Drain() {
  std::lock_guard lock(mutex_);
  // Only new uploads are refused from now on; jobs that run or wait already go on to their end,
  // but no Ghostscript is started ahead for later ones.
  draining_ = true;
}

std::string Converter::Unready() const {
  // Blocks until the version check has ended, which its run limits to 10 seconds. Each caller
  // reads through its own copy of the future, so that several threads may ask at once.
  if (!std::shared_future<bool>(ghostscriptRuns_).get()) return "Ghostscript does not run";
  if (::access(settings_.workFolder.c_str(), W_OK) != 0) return "the work folder is not writable";
  if (!HasRoomForAJob()) return "the work folder is out of disk space";
  return "";
}

// Runs Ghostscript's pdfwrite device (and, for turtle drawings, the
// compiler first) on one upload at a time per job slot, each run in an
// empty folder of its own, under time and resource limits.
#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion_observer.h"
#include "conversion_result.h"
#include "defaults.h"
#include "forked_interpreter.h"
#include "ghostscript_pool.h"
#include "job_slots.h"
#include "limited_runner.h"
#include "pdf_store.h"

struct ConverterSettings {
  std::string workFolder;
  std::chrono::seconds timeout = defaults::kTimeout;
  unsigned jobs = 1;
  unsigned maxWaiting = 16;
  std::string compiler;  // the turtle compiler's path; empty: beside this program
  size_t maxPostScript = defaults::kMaxUpload;  // largest PostScript the compiler may write
  std::string paper = defaults::kPaper;         // Ghostscript's page size, not the machine's
  size_t maxPdf = defaults::kMaxUpload;         // largest PDF (or PNG) Ghostscript may write
  // Without the forked interpreter, Ghostscripts started ahead: the most
  // waiting for jobs, within the free slots; and false: only those started
  // at first wait, none replaces them.
  unsigned warm = UINT_MAX;
  bool refill = true;
  // Jobs run in children of the forked interpreter; while it does not run
  // (it cannot start, or it died and is started again) each job starts a
  // fresh Ghostscript. False: the Ghostscripts started ahead above.
  bool forked = true;
  std::string zygote{};  // the forked interpreter's program; empty: beside this program
  unsigned zygotes = 0;  // forked interpreters; 0: one for each 16 job slots
  unsigned maxPages = defaults::kMaxPages;  // most pages of a PDF; 0: any number
};

enum class SourceKind { kPostScript, kTurtle };

struct ConversionRequest {
  std::string_view source;
  SourceKind kind = SourceKind::kPostScript;
  std::string name;        // what the PDF is saved as (SavedName), kept with it
  bool thumbnail = false;  // also render the first page as a PNG
  // The request's time limit counts from here (the end of its body), the
  // wait for a job slot included; unset: from the call.
  std::chrono::steady_clock::time_point received{};
  // The client's connection: the conversion stops when it hangs up. -1: none.
  int clientFd = -1;
  // A queue place taken when the request's head came (Reserve); none: one
  // is taken now.
  JobSlots::Place* place = nullptr;
  // Whose PDF it is, for the client's share of the store (client_key.h).
  std::string_view client{};
};

// A job on PDFs the store holds: several joined into one in order, or the
// first page rendered as a PNG.
struct PdfJobRequest {
  std::vector<std::string> pdfs;                     // their paths, in order
  std::string title;                                 // the joined PDF's title; empty: none
  unsigned dpi = 0;                                  // the PNG's resolution
  std::chrono::steady_clock::time_point received{};  // as a conversion's
  int clientFd = -1;
  JobSlots::Place* place = nullptr;
};

// The file a PDF job made, in the job's folder, which lives as long as
// anything holds `kept`; or why there is none.
struct MadeFile {
  std::optional<Problem> failure;
  std::string detail;
  std::string path;
  std::shared_ptr<void> kept;
};

class Converter {
 public:
  // Each conversion is told to `observer` when it is given.
  explicit Converter(ConverterSettings settings, ConversionObserver* observer = nullptr);

  ConversionResult Convert(const ConversionRequest& request, PdfStore& store);
  // The PDFs joined into one by Ghostscript's pdfwrite, in a job slot: the
  // batches of the page and the prints of a class.
  MadeFile Join(const PdfJobRequest& request);
  // The first page of pdfs[0] as a PNG at request.dpi, in a job slot.
  MadeFile RenderFirstPage(const PdfJobRequest& request);
  // PostScript that the service wrote itself (a class's printed pages,
  // printed_pages.h) made into a PDF on the paper of the drawings, in a
  // job slot; request.pdfs is not read.
  MadeFile PrintPostScript(std::string_view program, const PdfJobRequest& request);
  // Later conversions are refused; those running and waiting finish.
  void Drain();
  bool Draining() const { return slots_.draining(); }
  // Kills the conversions that are running; later ones fail at once.
  void Shutdown();
  // Why conversions cannot run now (no Ghostscript, no writable work
  // folder, no room in it), or nullopt when they can.
  std::optional<Reason> Unready() const;
  SlotLevels Slots() const;
  // A queue place for a conversion whose upload is still coming, in
  // `client`'s share of them; empty when that share is taken or draining.
  JobSlots::Place Reserve(std::string_view client = {}) { return slots_.Reserve(client); }
  // The turtle compiler this converter runs.
  const std::string& compiler() const { return compiler_; }
  // The Ghostscripts waiting for jobs, and how many were started.
  WarmFigures Warm() const { return pool_.Figures(); }
  // The forked interpreters, when they are used.
  std::optional<ForkedFigures> Forked() const;
  // Which Ghostscript the next job would run in.
  GhostscriptPath NextPath() const;

 private:
  ConversionResult ConvertTimed(const ConversionRequest& request, PdfStore& store,
                                ConversionTimes& times);
  // Runs Ghostscript with `arguments` for a PDF job, in a job slot, with
  // `inputs` (paths, and the names they get) linked into the job's folder;
  // when `program` is given, on the program it writes for the folder.
  MadeFile RunPdfJob(const PdfJobRequest& request,
                     const std::vector<std::pair<std::string, std::string>>& inputs,
                     const std::vector<std::string>& arguments,
                     const std::function<std::string(const std::string& folder)>& program,
                     const std::string& output);
  struct Job;
  // A job slot by `deadline` (for the place taken at the head, where there
  // is one), given up once `clientFd` hangs up; `refused` says why none came.
  struct Slot {
    JobSlots::Ticket ticket;
    std::optional<Problem> refused;
  };
  Slot EnterSlot(JobSlots::Place* place, int clientFd, JobSlots::Clock::time_point deadline);

  // Starts Ghostscripts for the free slots, once Ghostscript is known to run
  // (and unless the settings say that only the first ones wait).
  void Refill();
  void FillFreeSlots();
  // A Ghostscript for a job in its slot, while no more than the free slots
  // keep one waiting.
  std::unique_ptr<JobGhostscript> TakeGhostscript(GhostscriptTask task);
  struct Made;
  ConversionResult ConvertIn(const Job& job, const ConversionRequest& request, PdfStore& store,
                             ConversionTimes& times);
  // The PostScript the compiler made of the drawing in the job's folder,
  // with `title` as its PDF's title.
  std::optional<ConversionResult> Compile(const Job& job, const std::string& title);
  ConversionResult MakePdf(const Job& job, const ConversionRequest& request, PdfStore& store,
                           ConversionTimes& times);
  // Runs Ghostscript for `task` on `input` in the job's folder: in a child
  // of the forked interpreter, or else a fresh one in a folder of its own.
  Made RunGhostscript(const Job& job, GhostscriptTask task, const std::string& input,
                      std::chrono::milliseconds time);
  // The first page of the job's PDF as a PNG: its path (in the folder
  // that *owner keeps, when it is not the job's), empty when none was made.
  std::string MakeThumbnail(const Job& job, const Made& pdf,
                            std::unique_ptr<JobGhostscript>& owner);
  // A stage's failure, told as the service's when the run was stopped at a
  // deadline that the wait for a slot had shortened.
  ConversionResult Blame(const Job& job, ConversionResult failure, const RunReport& run) const;
  bool HasRoomForAJob() const;
  std::shared_future<bool> StartGhostscripts();
  bool GhostscriptRuns();

  const ConverterSettings settings_;
  const std::string compiler_;
  ConversionObserver* const observer_;
  LimitedRunner runner_;
  GhostscriptPool pool_;
  std::unique_ptr<ForkedInterpreter> forked_;  // none when settings_.forked is false
  JobSlots slots_;
  std::atomic<bool> checked_{false};  // Ghostscript ran once; Ghostscripts may wait for jobs
  // Checked once, at start, on a thread of its own (a run takes some
  // 30 ms), outside the job slots so that the first job need not wait for
  // it; only the first Ghostscripts to wait for jobs start before it ends.
  const std::shared_future<bool> ghostscriptRuns_;
};

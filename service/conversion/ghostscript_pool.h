// Ghostscripts started ahead of their jobs, each in an empty folder of its
// own, waiting on their standard input for the file to run: most of a
// small conversion's time is Ghostscript's start-up, and a job then waits
// only for its own work.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "job_folder.h"
#include "limited_runner.h"

enum class GhostscriptTask { kPdf, kThumbnail };

// The command line of a Ghostscript for `task` that reads what to run from
// its standard input and writes output.pdf (or output.png) in its folder,
// on `paper` ("a4" or "letter").
std::vector<std::string> GhostscriptArguments(GhostscriptTask task, const std::string& paper);

// What a waiting Ghostscript is sent to run the file at `path`: under
// -dSAFER only an absolute path inside its folder may be opened.
std::string RunCommand(std::string_view path);

// Which kind of Ghostscript to start next: two for conversions, the most
// frequent task, so that one after another each finds one that has had the
// time of a whole conversion to start; then one for thumbnails.
GhostscriptTask NextToStart(unsigned pdfsWaiting, unsigned thumbnailsWaiting);

class GhostscriptPool;

// The Ghostscript of one job, in the job's folder, which is removed with it.
class JobGhostscript {
 public:
  // Makes its folder under `parent`; folder() is empty when that failed.
  JobGhostscript(GhostscriptPool& pool, GhostscriptTask task, const std::string& parent);
  ~JobGhostscript();
  JobGhostscript(const JobGhostscript&) = delete;
  JobGhostscript& operator=(const JobGhostscript&) = delete;

  const std::string& folder() const { return folder_.path(); }
  // Runs the folder's file `name`; the time limits count from here. One that
  // died while it waited is started again, so that the job is not lost.
  RunReport Run(std::string_view name, const RunLimits& limits);

 private:
  friend class GhostscriptPool;

  GhostscriptPool& pool_;
  const GhostscriptTask task_;
  bool busy_ = false;  // taken by a job
  JobFolder folder_;
  StartedRun run_;  // ended before its folder is removed
};

// What the pool did, for the service's figures.
struct WarmFigures {
  unsigned waiting = 0;
  unsigned busy = 0;                // taken by jobs
  unsigned long long started = 0;   // Ghostscripts started, waiting or at once
  unsigned long long replaced = 0;  // of those, in place of one that died while it waited
};

class GhostscriptPool {
 public:
  // Keeps at most `most` waiting, each started with `limits` (its
  // processor time until its job comes: limits.timeout) in a folder of
  // its own in `workFolder`.
  GhostscriptPool(LimitedRunner& runner, std::string workFolder, std::string paper,
                  RunLimits limits, unsigned most);

  // A Ghostscript for `task`: one that waits already if one is alive, else
  // one started now; nullptr when no folder can be made for it. At most
  // `stayWaiting` are left waiting: those of the other task are stopped.
  std::unique_ptr<JobGhostscript> Take(GhostscriptTask task, unsigned stayWaiting);
  // Starts Ghostscripts until `wanted` wait (at most `most`).
  void Fill(unsigned wanted);
  WarmFigures Figures() const;

 private:
  friend class JobGhostscript;
  std::unique_ptr<JobGhostscript> StartOne(GhostscriptTask task);
  std::unique_ptr<JobGhostscript> Hand(std::unique_ptr<JobGhostscript> ghostscript);
  StartedRun StartIn(GhostscriptTask task, const std::string& folder);

  LimitedRunner& runner_;
  const std::string workFolder_;
  const std::string paper_;
  const RunLimits limits_;
  const unsigned most_;

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<JobGhostscript>> waiting_;
  unsigned starting_ = 0;  // being started by Fill, outside the lock
  unsigned busy_ = 0;
  unsigned long long started_ = 0;
  unsigned long long replaced_ = 0;
};

/*
 * Gives each job a Ghostscript process, from a stock of waiting ones when it can. Fill starts
 * processes into waiting_; Take moves one out, or starts one, and Hand marks it busy; the job's
 * Run then sends it the file, and its destructor lowers the busy count. The pool's mutex_ guards
 * the stock and the counters but is released before a process is started or removed. A
 * JobGhostscript keeps a reference to its pool, so the pool must outlive it.
 */
#include "ghostscript_pool.h"

#include <algorithm>

#include "ghostscript_command.h"

std::vector<std::string> GhostscriptArguments(GhostscriptTask task, const std::string& paper) {
  return task == GhostscriptTask::kPdf
             ? zygote::GhostscriptCommand(zygote::Task::kPdf, paper, "output.pdf")
             : zygote::GhostscriptCommand(zygote::Task::kThumbnail, paper, "output.png");
}

std::string RunCommand(std::string_view path) {
  std::string command = "(";
  for (char c : path) {
    // Unescaped, these could end the PostScript string early or change it: /w/a(1).ps is sent as
    // (/w/a\(1\).ps) run.
    if (c == '(' || c == ')' || c == '\\') command += '\\';
    command += c;
  }
  return command + ") run\n";
}

GhostscriptTask NextToStart(unsigned pdfsWaiting, unsigned thumbnailsWaiting) {
  // From an empty stock this gives PDF, PDF, thumbnail, then PDF for as long as a thumbnail one
  // waits.
  return pdfsWaiting < 2 || thumbnailsWaiting > 0 ? GhostscriptTask::kPdf
                                                  : GhostscriptTask::kThumbnail;
}

JobGhostscript::JobGhostscript(GhostscriptPool& pool, GhostscriptTask task,
                               const std::string& parent)
    : pool_(pool), task_(task), folder_(parent) {}

JobGhostscript::~JobGhostscript() {
  // Only Hand sets busy_, so one dropped from the stock was never counted.
  if (!busy_) return;
  std::lock_guard lock(pool_.mutex_);
  --pool_.busy_;
}

RunReport JobGhostscript::Run(std::string_view name, const RunLimits& limits) {
  const std::string command = RunCommand(folder() + "/" + std::string(name));
  // At most two tries, and the second only if the first never started: a file that did run is not
  // run again, even if it failed.
  for (int attempt = 0;; ++attempt) {
    RunReport report = pool_.runner_.Finish(run_, command, limits);
    if (report.started || attempt == 1) return report;
    run_ = pool_.StartIn(task_, folder());
    // Locked only now, because StartIn takes the same mutex itself.
    std::lock_guard lock(pool_.mutex_);
    ++pool_.replaced_;
  }
}

GhostscriptPool::GhostscriptPool(LimitedRunner& runner, std::string workFolder, std::string paper,
                                 RunLimits limits, unsigned most)
    : runner_(runner),
      workFolder_(std::move(workFolder)),
      paper_(std::move(paper)),
      limits_(limits),
      most_(most) {}

StartedRun GhostscriptPool::StartIn(GhostscriptTask task, const std::string& folder) {
  {
    std::lock_guard lock(mutex_);
    ++started_;
  }
  // With none started ahead, the job's own thread starts it and waits for it.
  return runner_.Start(GhostscriptArguments(task, paper_), folder, limits_, most_ == 0);
}

std::unique_ptr<JobGhostscript> GhostscriptPool::StartOne(GhostscriptTask task) {
  auto ghostscript = std::make_unique<JobGhostscript>(*this, task, workFolder_);
  if (ghostscript->folder().empty()) return nullptr;
  ghostscript->run_ = StartIn(task, ghostscript->folder());
  return ghostscript;
}

std::unique_ptr<JobGhostscript> GhostscriptPool::Take(GhostscriptTask task, unsigned stayWaiting) {
  std::vector<std::unique_ptr<JobGhostscript>> stopped;  // removed outside the lock
  std::unique_ptr<JobGhostscript> taken;
  {
    std::lock_guard lock(mutex_);
    for (auto it = waiting_.begin(); it != waiting_.end() && !taken;) {
      if ((*it)->task_ != task) {
        ++it;
        continue;
      }
      if ((*it)->run_.Ended()) {
        ++replaced_;
        stopped.push_back(std::move(*it));
      } else {
        taken = std::move(*it);
      }
      it = waiting_.erase(it);
    }
    // Drops from the back, where Fill appends, so the longest waiting stay: with three left and
    // stayWaiting 1, the last two go.
    while (waiting_.size() > stayWaiting) {
      stopped.push_back(std::move(waiting_.back()));
      waiting_.pop_back();
    }
  }
  stopped.clear();  // before one is started in their place
  return Hand(taken ? std::move(taken) : StartOne(task));
}

std::unique_ptr<JobGhostscript> GhostscriptPool::Hand(std::unique_ptr<JobGhostscript> ghostscript) {
  if (!ghostscript) return nullptr;
  std::lock_guard lock(mutex_);
  ghostscript->busy_ = true;
  ++busy_;
  return ghostscript;
}

void GhostscriptPool::Fill(unsigned wanted) {
  wanted = std::min(wanted, most_);
  std::vector<std::unique_ptr<JobGhostscript>> dead;  // removed outside the lock
  for (;;) {
    GhostscriptTask task;
    {
      std::lock_guard lock(mutex_);
      for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (!(*it)->run_.Ended()) {
          ++it;
          continue;
        }
        ++replaced_;
        dead.push_back(std::move(*it));
        it = waiting_.erase(it);
      }
      // Counting starts under way keeps concurrent calls from overfilling: for three wanted, two
      // waiting and one starting are enough.
      if (waiting_.size() + starting_ >= wanted) return;
      unsigned pdfs = 0;
      for (const auto& ghostscript : waiting_) pdfs += ghostscript->task_ == GhostscriptTask::kPdf;
      task = NextToStart(pdfs, static_cast<unsigned>(waiting_.size()) - pdfs);
      ++starting_;
    }
    std::unique_ptr<JobGhostscript> ghostscript = StartOne(task);
    std::lock_guard lock(mutex_);
    // Lowered under the same lock that adds the new one, so no other Fill sees it missing from
    // both counts.
    --starting_;
    if (!ghostscript || !ghostscript->run_.valid()) return;  // tried again by the next job
    waiting_.push_back(std::move(ghostscript));
  }
}

WarmFigures GhostscriptPool::Figures() const {
  std::lock_guard lock(mutex_);
  return {static_cast<unsigned>(waiting_.size()), busy_, started_, replaced_};
}

// The forked interpreter: Ghostscript initialised once for each task,
// warmed with one drawing, and forked per job on the service's request.
// It is single-threaded, so that each fork copies a process in a known
// state; it serves one request at a time and reaps its children.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "interpreter.h"

namespace zygote {

class Zygote {
 public:
  explicit Zygote(std::string paper) : paper_(std::move(paper)) {}

  // Initialises and warms the PDF interpreter in a folder made in `work`
  // and removed before this returns.
  bool Start(const std::string& work, std::string& why);
  const std::string& warmedIn() const { return warmedIn_; }
  // Answers requests on `control` until the service closes it; returns
  // the exit status of the zygote.
  int Serve(int control);

 private:
  void Fork(int control, const JobRequest& request, const std::vector<int>& fds);
  void Reap();
  // Runs `warmUp` with `folder` as the temporary folder, then removes it.
  bool WarmUpIn(const std::string& folder, std::string& why,
                const std::function<bool(const std::string&)>& warmUp);
  // The thumbnail's interpreter, initialised and warmed now if need be;
  // nullptr when it cannot be.
  Interpreter* Thumbnail();

  const std::string paper_;
  std::string work_;
  std::string warmedIn_;
  std::string warmUpPdf_;  // the PDF of the warm-up drawing
  std::unique_ptr<Interpreter> pdf_, thumbnail_;
  std::map<pid_t, int> reports_;  // each running child's report socket
  int childEnded_ = -1;           // a signalfd for SIGCHLD
};

}  // namespace zygote

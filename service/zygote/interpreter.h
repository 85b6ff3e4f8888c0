// One Ghostscript interpreter in this process, through libgs, set up for
// one task as a fresh `gs` with the task's command line would be. The
// zygote initialises and warms it once; each forked child then opens its
// own output, runs its job and closes the output the way a fresh gs ends.
#pragma once

#include <string>

#include "zygote_protocol.h"

namespace zygote {

struct JobRun {
  int code = 0;      // libgs's code: 0, or an error (Quit with exitCode 0: the job quit)
  int exitCode = 0;  // what a fresh gs would exit with
  bool ok() const { return exitCode == 0; }
};

class Interpreter {
 public:
  Interpreter(Task task, std::string paper) : task_(task), paper_(std::move(paper)) {}
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Initialises it with the task's command line, its output in `folder`.
  bool Initialise(const std::string& folder, std::string& why);
  // Runs `input` (in the folder it was initialised with) as a first job
  // would, and closes what it wrote, so that every device, font and
  // resource a drawing needs is loaded before the zygote forks.
  bool WarmUp(const std::string& input, std::string& why);

  // In a child: forgets every permitted path it inherited and permits
  // reading Ghostscript's own files and reading and writing `folder`.
  void Confine(const std::string& folder);
  // Opens the task's device on `path`, with its scratch files in $TMPDIR.
  bool OpenOutput(const std::string& path);
  JobRun Run(const std::string& path);
  // Closes the output as a fresh gs does at its end.
  void CloseOutput(const std::string& path);

 private:
  int RunString(const std::string& text);

  const Task task_;
  const std::string paper_;
  void* instance_ = nullptr;
  bool initialised_ = false;
};

}  // namespace zygote

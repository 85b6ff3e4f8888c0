// Runs a program as a user would and collects what it wrote.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// The members have initializers, so that {"a", "b"} names the first ones alone.
struct ProcessOptions {
  std::string stdoutPath{};                // when set, standard output goes to this file
  std::string workingDir{};                // when set, the program runs there
  std::vector<std::string> env{};          // NAME=value entries added to the environment
  long fileSizeLimit = -1;                 // bytes, as `ulimit -f` would set it
  long memoryLimit = -1;                   // bytes of address space
  int timeoutSeconds = 60;                 // the program is killed after this
  std::vector<int> ignoredSignals{};       // the program starts with these ignored
  std::function<void(pid_t)> onStarted{};  // called with its process id once it runs
};

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it
  bool timedOut = false;
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// A program left running for the length of a test, such as a server.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class BackgroundProcess {
 public:
  // Starts the program and waits until a line of its standard error holds
  // `readyText` (at most 20 s); that line is kept as readyLine().
  BackgroundProcess(const std::vector<std::string>& argv, const std::string& readyText,
                    const std::vector<std::string>& env = {});
  // Stops it with SIGTERM and waits for it.
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  const std::string& readyLine() const { return readyLine_; }
  pid_t pid() const { return pid_; }
  // Sends the signal and returns the exit status (-1 after a signal).
  int Stop(int signal = SIGTERM);
  // Waits for it to end by itself, at most `limit`; its exit status, or
  // -2 when it still runs.
  int Wait(std::chrono::milliseconds limit);

 private:
  void Ended(int waitStatus);

  pid_t pid_ = -1;
  int stderr_ = -1;
  std::string readyLine_;
  int status_ = -2;
};

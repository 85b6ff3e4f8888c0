/*
 * Runs a program with its standard error on a pipe and holds the constructor back until a line
 * with the wanted text arrives. After that a detached thread empties the pipe. status_ stays -2
 * until waitpid has collected the child; Stop and Wait both record the end through Ended, and
 * later calls return the stored status.
 */
#include "background_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::string& readyText,
                                     const std::vector<std::string>& env) {
  int pipeFds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the program. The copy that dup2 makes as
  // descriptor 2 does not inherit the flag and stays open.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(pipeFds[1], 2);
    int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    for (const std::string& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  stderr_ = pipeFds[0];
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{stderr_, POLLIN, 0};
    // Wakes at least every 100 ms, so that a silent program cannot outlast the deadline.
    if (::poll(&readable, 1, 100) <= 0) continue;
    char c;
    // End of file means that the program closed its standard error, usually by ending, so waiting
    // on is pointless.
    if (::read(stderr_, &c, 1) != 1) break;
    if (c != '\n') {
      seen += c;
      continue;
    }
    if (seen.find(readyText) != std::string::npos) {
      readyLine_ = seen;
      // Keep draining its messages so that it never blocks on a full pipe.
      int fd = stderr_;
      // The thread owns the descriptor from here on; -1 keeps Ended from closing it a second time.
      stderr_ = -1;
      std::thread([fd] {
        char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::close(fd);
      }).detach();
      return;
    }
    seen.clear();
  }
  // The destructor does not run when a constructor throws, so the child has to be stopped here.
  Stop();
  throw std::runtime_error("program did not become ready: " + argv[0]);
}

int BackgroundProcess::Stop(int signal) {
  // Once collected, the pid may belong to another process and must not be signalled.
  if (status_ != -2) return status_;
  ::kill(pid_, signal);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  Ended(status);
  return status_;
}

int BackgroundProcess::Wait(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (status_ == -2) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      Ended(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

void BackgroundProcess::Ended(int waitStatus) {
  status_ = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  if (stderr_ >= 0) ::close(stderr_);
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

/*
 * Forks and executes a program, then holds the constructor until the program reports its port,
 * logs its ready text, ends or runs out of time. A thread drains the program's standard error into
 * log_ under mutex_. WaitExit reaps the process and fills exit_, which the other methods check
 * before they touch pid_. The destructor ends the process before it joins the thread, because the
 * thread reads until the pipe's write end closes.
 */
#include "service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "child_command.h"

namespace {

using Clock = std::chrono::steady_clock;

// The line written to `fd` before `deadline`, or what came of it.
std::string ReadLine(int fd, Clock::time_point deadline) {
  // Returned as it stands when the deadline, end of file or an error stops the loop, so it may be
  // empty or lack its newline.
  std::string line;
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd readable{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  return line;
}

int ExitStatus(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

}  // namespace

ServiceProcess::ServiceProcess(Launch launch) : killToStop_(launch.killToStop) {
  int logPipe[2], readyPipe[2] = {-1, -1};
  if (::pipe2(logPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (launch.tellsPort && ::pipe2(readyPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (launch.tellsPort)
    launch.argv.insert(launch.argv.end(), {"--ready-fd", std::to_string(readyPipe[1])});
  // Built before the fork because it allocates: in the child of a process with several threads,
  // only async-signal-safe calls are allowed until exec.
  ChildCommand command = MakeChildCommand(std::move(launch.argv), launch.env);
  pid_ = ::fork();
  if (pid_ == 0) {
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(logPipe[1], 2);
    if (readyPipe[1] >= 0) ::fcntl(readyPipe[1], F_SETFD, 0);  // inherited
    ::execve(command.args[0], command.args.data(), command.envp.data());
    ::_exit(127);
  }
  ::close(logPipe[1]);
  // While the parent held a write end, its pipe would never report end of file: ReadLine would sit
  // out its 20 s after an early exit, and the reader thread would not finish.
  if (readyPipe[1] >= 0) ::close(readyPipe[1]);
  if (pid_ < 0) {
    ::close(logPipe[0]);
    if (readyPipe[0] >= 0) ::close(readyPipe[0]);
    throw std::runtime_error("fork");
  }
  reader_ = std::thread([this, fd = logPipe[0]] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
      std::lock_guard lock(mutex_);
      log_.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
  });
  if (readyPipe[0] < 0) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    // WaitExit doubles as the 10 ms pause between looks at the log, and ends the loop early when
    // the program exits.
    while (!launch.readyText.empty() && Log().find(launch.readyText) == std::string::npos &&
           !WaitExit(std::chrono::milliseconds(10)) && Clock::now() < deadline) {
    }
    ready_ =
        !exit_ && (launch.readyText.empty() || Log().find(launch.readyText) != std::string::npos);
    return;
  }
  readyLine_ = ReadLine(readyPipe[0], Clock::now() + std::chrono::seconds(20));
  ::close(readyPipe[0]);
  constexpr std::string_view kListening = "listening on ";
  size_t colon = readyLine_.rfind(':');
  if (readyLine_.rfind(kListening, 0) == 0 && colon != std::string::npos)
    port_ = std::atoi(readyLine_.c_str() + colon + 1);
  ready_ = port_ != 0;
}

ServiceProcess::~ServiceProcess() {
  if (!exit_) Stop(killToStop_ ? SIGKILL : SIGTERM);
  if (reader_.joinable()) reader_.join();
}

std::string ServiceProcess::Log() {
  std::lock_guard lock(mutex_);
  return log_;
}

void ServiceProcess::Signal(int signal) const {
  // Once the process is reaped its id may belong to another one, so nothing is sent any more.
  if (!exit_) ::kill(pid_, signal);
}

std::optional<int> ServiceProcess::WaitExit(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (!exit_) {
    int status = 0;
    // Succeeds once per process, so the status is kept in exit_ for later calls. A limit of 0
    // still checks once.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_ = ExitStatus(status);
      break;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exit_;
}

int ServiceProcess::Stop(int signal) {
  auto giveUp = Clock::now() + std::chrono::seconds(20);
  while (!exit_) {
    // Repeats about every 200 ms while the process runs; WaitExit returns sooner when it ends.
    Signal(Clock::now() < giveUp ? signal : SIGKILL);
    WaitExit(std::chrono::milliseconds(200));
  }
  return *exit_;
}

Launch LaunchWithFileLimit(int descriptors, const std::string& program,
                           const std::vector<std::string>& flags) {
  Launch launch;
  // prlimit executes the program in its own process, so pid_ is the program's. What the
  // constructor appends later lands among the program's arguments.
  launch.argv = {"/usr/bin/prlimit", "--nofile=" + std::to_string(descriptors), program, "--listen",
                 "127.0.0.1:0"};
  launch.argv.insert(launch.argv.end(), flags.begin(), flags.end());
  return launch;
}

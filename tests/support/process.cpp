/*
 * Runs one command to its end in a forked child and gathers its output through two close-on-exec
 * pipes. The argument and environment arrays are made before the fork, and the child then sets up
 * its descriptors, folder, limits and signals before it execs. The parent polls both pipes until
 * each reports end of file or the deadline passes, then reaps the child for its status.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "child_command.h"

namespace {

[[noreturn]] void ExecChild(ChildCommand& command, const ProcessOptions& options, int out,
                            int err) {
  int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::dup2(devNull, 0);
  // With a file as standard output, the out pipe's write end closes at exec, so the parent reads
  // end of file there and result.out stays empty.
  if (!options.stdoutPath.empty()) {
    int fd = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) ::_exit(127);
    ::dup2(fd, 1);
  } else {
    ::dup2(out, 1);
  }
  ::dup2(err, 2);
  if (!options.workingDir.empty() && ::chdir(options.workingDir.c_str()) != 0) ::_exit(127);
  if (options.fileSizeLimit >= 0) {
    rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                 static_cast<rlim_t>(options.fileSizeLimit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
  }
  // An ignored signal stays ignored across execve, whereas a handler would be reset.
  for (int signal : options.ignoredSignals) ::signal(signal, SIG_IGN);
  if (options.memoryLimit >= 0) {
    rlimit limit{static_cast<rlim_t>(options.memoryLimit),
                 static_cast<rlim_t>(options.memoryLimit)};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  ::execve(command.args[0], command.args.data(), command.envp.data());
  ::_exit(127);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) std::abort();
  ChildCommand command = MakeChildCommand(argv, options.env);
  pid_t pid = ::fork();
  if (pid == 0) ExecChild(command, options, out[1], err[1]);
  ::close(out[1]);
  ::close(err[1]);
  if (options.onStarted) options.onStarted(pid);

  ProcessResult result;
  // The time limit starts only after onStarted has returned.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  int open = 2;
  while (open > 0) {
    // A finished pipe has descriptor -1, which poll skips, so the other one can still be waited
    // for.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    std::string* sinks[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come without POLLIN once the writers are gone; the read must still happen, as
      // its 0 is what closes the pipe and lowers the count.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --open;
      }
    }
  }
  for (int fd : {out[0], err[0]}) {
    if (fd >= 0) ::close(fd);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  // A child killed at the deadline gives status -1, signal 9.
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  return result;
}

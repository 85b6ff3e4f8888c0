/*
 * Starts a program as the leader of its own process group, gathers its two output streams through
 * pipes, and ends and reaps it. Run drives this: Start forks, Collect reads until the pipes close
 * or the run must be cut short, and then the group is killed and the child waited for. The mutex
 * guards the killed flag and the set of children, which Run and KillAll use from different
 * threads.
 */
#include "sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace {

// Sets the soft and the hard limit alike, so an unprivileged program cannot raise its own again.
void LimitResource(int resource, rlim_t limit) {
  rlimit value{limit, limit};
  ::setrlimit(resource, &value);
}

// A pipe whose ends close on exec; the child gets its write end by dup2.
struct Pipe {
  // -1 marks an end that is not open, which the destructor skips.
  int read = -1;
  int write = -1;
  bool Open() {
    int fds[2];
    // The flag is set in the same call that makes the pipe. Otherwise a run forked by another
    // thread could inherit a write end, and this pipe would not report its end until that program
    // had ended too.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  void CloseWrite() {
    ::close(write);
    // Forgetting the number keeps the destructor from closing it again, when it may already belong
    // to another file.
    write = -1;
  }
};

// The start of a long text and its last lines, where a program's final
// message stands.
class KeptText {
 public:
  // Fills the head first and sends the rest behind the marker. With 65000 bytes held and 4096
  // arriving, 536 complete the head of 65536 and 3560 start the tail. The inner min keeps the
  // subtraction from wrapping once the text is longer than the head.
  void Append(std::string& text, std::string_view more) {
    size_t toHead =
        std::min(more.size(), Sandbox::kKeptOutput - std::min(text.size(), Sandbox::kKeptOutput));
    if (!cut_) text.append(more.substr(0, toHead));
    more.remove_prefix(toHead);
    if (more.empty()) return;
    if (!cut_) {
      cut_ = true;
      headSize_ = text.size();
      text += kCut;
    }
    text.append(more);
    const size_t keep = headSize_ + kCut.size() + Sandbox::kKeptTail;
    // Trims only at twice the final size, so that a long output does not move the tail on every
    // read. What goes is the oldest part of the tail; the head and the marker stay.
    if (text.size() > 2 * keep) text.erase(headSize_ + kCut.size(), text.size() - keep);
  }
  // Must run once after the last Append, which may leave far more than the tail's final length.
  // Text that was never cut is left as it is.
  void Finish(std::string& text) const {
    const size_t keep = headSize_ + kCut.size() + Sandbox::kKeptTail;
    if (cut_ && text.size() > keep) text.erase(headSize_ + kCut.size(), text.size() - keep);
  }

 private:
  static constexpr std::string_view kCut = "\n...\n";
  bool cut_ = false;
  size_t headSize_ = 0;
};

// Unless it is kClosed, Run kills the group before waiting, as the program may still be running.
enum class Ending { kClosed, kTimedOut, kAbandoned };

// Reads both pipes until both are closed, the deadline passes or the
// client's peer hangs up (poll ignores a negative clientFd).
Ending Collect(Pipe& out, Pipe& err, std::chrono::steady_clock::time_point deadline, int clientFd,
               RunReport& report) {
  pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {clientFd, POLLRDHUP, 0}};
  std::string* targets[2] = {&report.output, &report.errors};
  KeptText tails[2];
  // Each return goes through here, so the kept text is trimmed however the reading ended.
  auto finish = [&](Ending ending) {
    for (int i = 0; i < 2; ++i) tails[i].Finish(*targets[i]);
    return ending;
  };
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return finish(Ending::kTimedOut);
    // Waits at most a second at a time, which also keeps the value within an int; the deadline is
    // checked again on each round.
    int ready = ::poll(fds, 3, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return finish(Ending::kClosed);
    if (ready > 0 && fds[2].revents != 0) return finish(Ending::kAbandoned);
    for (int i = 0; i < 2 && ready > 0; ++i) {
      // A hang-up also sets revents, so output left in a closed pipe is still read before read
      // returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;  // poll skips it from now on
        --open;
        continue;
      }
      tails[i].Append(*targets[i], std::string_view(buffer, static_cast<size_t>(n)));
    }
  }
  return finish(Ending::kClosed);
}

}  // namespace

// Returns the child's pid, or -1 when fork fails or KillAll has run. The argument and environment
// arrays are built before the fork, because a child of a process with several threads should not
// allocate memory. Both descriptors remain the caller's to close.
pid_t Sandbox::Start(const std::vector<std::string>& argv, const std::string& folder,
                     const SandboxLimits& limits, int outFd, int errFd) {
  std::vector<const char*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  // Ghostscript may read, write and list its temporary folder even under
  // -dSAFER, so each run's is the job's own empty folder.
  const std::string tmp = "TMPDIR=" + folder, tmp2 = "TMP=" + folder, tmp3 = "TEMP=" + folder,
                    home = "HOME=" + folder;
  std::vector<const char*> env = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                  tmp.c_str(),
                                  tmp2.c_str(),
                                  tmp3.c_str(),
                                  home.c_str(),
                                  "LC_ALL=C",
                                  nullptr};
  // The limit counts whole seconds, so the timeout is rounded up first: 1500 ms gives 2 + 1 = 3
  // seconds.
  const rlim_t cpuSeconds =
      static_cast<rlim_t>(std::chrono::ceil<std::chrono::seconds>(limits.timeout).count()) + 1;

  // Held from the check to the insertion, so KillAll either finds the child in the set or keeps it
  // from being forked.
  std::lock_guard lock(mutex_);
  if (killed_) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    // _exit skips the exit handlers and stream buffers copied from the parent. The caller sees 126
    // when the folder cannot be entered and 127 when the program cannot be executed.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    LimitResource(RLIMIT_CPU, cpuSeconds);
    LimitResource(RLIMIT_AS, limits.memory);
    LimitResource(RLIMIT_FSIZE, limits.fileSize);
    LimitResource(RLIMIT_CORE, 0);
    ::execvpe(args[0], const_cast<char* const*>(args.data()), const_cast<char* const*>(env.data()));
    ::_exit(127);
  }
  if (pid > 0) {
    ::setpgid(pid, pid);  // so that it can be killed as a group from now on
    children_.insert(pid);
  }
  return pid;
}

RunReport Sandbox::Run(const std::vector<std::string>& argv, const std::string& folder,
                       const SandboxLimits& limits) {
  RunReport report;
  Pipe out, err;
  if (!out.Open() || !err.Open()) return report;
  // Taken before Start, so waiting for the mutex and forking count against the timeout.
  const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
  pid_t pid = Start(argv, folder, limits, out.write, err.write);
  // The parent's copies must go before reading, or the pipes would stay open after the child ended
  // and Collect would wait until the deadline.
  out.CloseWrite();
  err.CloseWrite();
  if (pid < 0) return report;
  report.started = true;

  const Ending ending = Collect(out, err, deadline, limits.clientFd, report);
  if (ending != Ending::kClosed) {
    report.timedOut = ending == Ending::kTimedOut;
    report.abandoned = ending == Ending::kAbandoned;
    ::kill(-pid, SIGKILL);
  }
  int status = 0;
  // Closed pipes do not mean that the program has ended, so this waits for its exit, and again if
  // a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::kill(-pid, SIGKILL);  // anything it left running in its group
  {
    std::lock_guard lock(mutex_);
    children_.erase(pid);
    // A program that exited by itself during the shutdown does not count as stopped; it must have
    // died of SIGKILL after KillAll set the flag.
    report.stopped = killed_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  if (WIFSIGNALED(status)) report.signal = WTERMSIG(status);
  if (WIFEXITED(status)) report.exitStatus = WEXITSTATUS(status);
  return report;
}

// The flag is never reset, so the sandbox starts nothing more. The negative pid reaches the whole
// group, and each Run reaps its own child.
void Sandbox::KillAll() {
  std::lock_guard lock(mutex_);
  killed_ = true;
  for (pid_t child : children_) ::kill(-child, SIGKILL);
}

#include "limited_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <utility>

#include "kept_text.h"

namespace {

void LimitResource(int resource, rlim_t limit) {
  rlimit value{limit, limit};
  ::setrlimit(resource, &value);
}

// A pipe whose ends close on exec; the child gets its write end by dup2.
struct Pipe {
  int read = -1;
  int write = -1;
  bool Open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

enum class Ending { kClosed, kTimedOut, kAbandoned };

// Reads both pipes until both are closed, the deadline passes or the
// client's peer hangs up (poll ignores a negative clientFd).
Ending Collect(Pipe& out, Pipe& err, std::chrono::steady_clock::time_point deadline, int clientFd,
               RunReport& report) {
  pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {clientFd, POLLRDHUP, 0}};
  std::string* targets[2] = {&report.output, &report.errors};
  KeptText tails[2];
  auto finish = [&](Ending ending) {
    for (int i = 0; i < 2; ++i) tails[i].Finish(*targets[i]);
    return ending;
  };
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return finish(Ending::kTimedOut);
    int ready = ::poll(fds, 3, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return finish(Ending::kClosed);
    if (ready > 0 && fds[2].revents != 0) return finish(Ending::kAbandoned);
    for (int i = 0; i < 2 && ready > 0; ++i) {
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

rlim_t ProcessorSeconds(std::chrono::milliseconds time) {
  return static_cast<rlim_t>(std::chrono::ceil<std::chrono::seconds>(time).count());
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The processor seconds a process has used so far, rounded up; 0 when
// they cannot be read.
rlim_t ProcessorSecondsUsed(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t at = text.rfind(')');  // the name in parentheses may hold spaces
  if (at == std::string::npos) return 0;
  std::istringstream fields(text.substr(at + 2));
  std::string field;
  for (int i = 3; i < 14 && fields >> field; ++i) {
  }
  unsigned long long user = 0, system = 0;
  if (!(fields >> user >> system)) return 0;
  const long tick = ::sysconf(_SC_CLK_TCK);
  return tick > 0 ? static_cast<rlim_t>((user + system + tick - 1) / tick) : 0;
}

}  // namespace

StartedRun& StartedRun::operator=(StartedRun&& other) noexcept {
  if (this == &other) return *this;
  Abandon();
  runner_ = std::exchange(other.runner_, nullptr);
  pid_ = std::exchange(other.pid_, -1);
  input_ = std::exchange(other.input_, -1);
  output_ = std::exchange(other.output_, -1);
  errors_ = std::exchange(other.errors_, -1);
  status_ = other.status_;
  reaped_ = std::exchange(other.reaped_, false);
  return *this;
}

bool StartedRun::Ended() {
  if (pid_ <= 0) return true;
  if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

void StartedRun::Abandon() {
  CloseFd(input_);
  CloseFd(output_);
  CloseFd(errors_);
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  if (!reaped_) {
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
  }
  if (runner_) runner_->Forget(pid_);
  pid_ = -1;
}

StartedRun LimitedRunner::Start(const std::vector<std::string>& argv, const std::string& folder,
                                const RunLimits& limits, bool withThisThread) {
  StartedRun run;
  int input[2];
  Pipe out, err;
  if (!out.Open() || !err.Open()) return run;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) return run;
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
  // The hard limit stays open, so that Finish can raise the soft one.
  const rlimit cpu{ProcessorSeconds(limits.timeout) + 1, RLIM_INFINITY};

  std::lock_guard lock(mutex_);
  const pid_t parent = ::getpid();
  // vfork: the child borrows the service's memory until it execs, and only
  // makes system calls meanwhile. A fork copied the page tables of a large
  // service of many threads, holding its memory map locked for each copy:
  // with a class's previews started hundreds a second, every other thread,
  // the event loop among them, waited for the copies.
  pid_t pid = killed_ ? -1 : ::vfork();
  if (pid == 0) {
    // A service killed outright leaves no run behind in its work folder;
    // one that died before this call is not waited for.
    if (withThisThread && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent))
      ::_exit(127);
    ::setpgid(0, 0);
    ::dup2(input[1], 0);
    ::dup2(out.write, 1);
    ::dup2(err.write, 2);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::setrlimit(RLIMIT_CPU, &cpu);
    LimitResource(RLIMIT_AS, limits.memory);
    LimitResource(RLIMIT_FSIZE, limits.fileSize);
    LimitResource(RLIMIT_CORE, 0);
    ::execvpe(args[0], const_cast<char* const*>(args.data()), const_cast<char* const*>(env.data()));
    ::_exit(127);
  }
  ::close(input[1]);
  if (pid < 0) {
    ::close(input[0]);
    return run;
  }
  ::setpgid(pid, pid);  // so that it can be killed as a group from now on
  children_.insert(pid);
  run.runner_ = this;
  run.pid_ = pid;
  run.input_ = input[0];
  run.output_ = std::exchange(out.read, -1);
  run.errors_ = std::exchange(err.read, -1);
  return run;
}

RunReport LimitedRunner::Finish(StartedRun& run, std::string_view input, const RunLimits& limits) {
  RunReport report;
  if (!run.valid()) return report;
  const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
  // Processor time counts from exec; the job gets its own on top of what
  // starting took.
  const rlim_t cpu = ProcessorSecondsUsed(run.pid_) + ProcessorSeconds(limits.timeout) + 1;
  const rlimit cpuLimit{cpu, cpu};
  ::prlimit(run.pid_, RLIMIT_CPU, &cpuLimit, nullptr);
  while (!input.empty()) {
    ssize_t sent = ::send(run.input_, input.data(), input.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return report;  // it ended before it read its input
    input.remove_prefix(static_cast<size_t>(sent));
  }
  CloseFd(run.input_);
  report.started = true;

  Pipe out, err;
  out.read = std::exchange(run.output_, -1);
  err.read = std::exchange(run.errors_, -1);
  const Ending ending = Collect(out, err, deadline, limits.clientFd, report);
  if (ending != Ending::kClosed) {
    report.timedOut = ending == Ending::kTimedOut;
    report.abandoned = ending == Ending::kAbandoned;
    ::kill(-run.pid_, SIGKILL);
  }
  int& status = run.status_;
  if (!run.reaped_) {
    while (::waitpid(run.pid_, &status, 0) < 0 && errno == EINTR) {
    }
    run.reaped_ = true;
  }
  {
    std::lock_guard lock(mutex_);
    report.stopped = killed_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  run.Abandon();  // anything it left running in its group
  if (WIFSIGNALED(status)) report.signal = WTERMSIG(status);
  if (WIFEXITED(status)) report.exitStatus = WEXITSTATUS(status);
  return report;
}

RunReport LimitedRunner::Run(const std::vector<std::string>& argv, const std::string& folder,
                             const RunLimits& limits) {
  StartedRun run = Start(argv, folder, limits, true);
  if (!run.valid()) return RunReport{};
  return Finish(run, "", limits);
}

void LimitedRunner::Forget(pid_t pid) {
  std::lock_guard lock(mutex_);
  children_.erase(pid);
}

void LimitedRunner::KillAll() {
  std::lock_guard lock(mutex_);
  killed_ = true;
  for (pid_t child : children_) ::kill(-child, SIGKILL);
}

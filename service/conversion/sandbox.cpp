#include "sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

#include "utf8.h"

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

// The start of a long text and its last lines, where a program's final
// message stands, around kElision, each cut between characters.
class KeptText {
 public:
  void Append(std::string& text, std::string_view more) {
    size_t toHead =
        std::min(more.size(), Sandbox::kKeptOutput - std::min(text.size(), Sandbox::kKeptOutput));
    if (!cut_) text.append(more.substr(0, toHead));
    more.remove_prefix(toHead);
    if (more.empty()) return;
    if (!cut_) {
      cut_ = true;
      // A character the cut would split goes with the part left out.
      if (IsContinuation(more.front())) {
        while (!text.empty() && IsContinuation(text.back())) text.pop_back();
        if (!text.empty()) text.pop_back();
      }
      headSize_ = text.size();
      text += kElision;
    }
    text.append(more);
    const size_t keep = headSize_ + kElision.size() + Sandbox::kKeptTail;
    if (text.size() > 2 * keep) text.erase(headSize_ + kElision.size(), text.size() - keep);
  }
  void Finish(std::string& text) const {
    if (!cut_) return;
    const size_t tail = headSize_ + kElision.size();
    const size_t keep = tail + Sandbox::kKeptTail;
    if (text.size() > keep) text.erase(tail, text.size() - keep);
    size_t whole = tail;
    while (whole < text.size() && IsContinuation(text[whole])) ++whole;
    text.erase(tail, whole - tail);
  }

 private:
  static bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

  bool cut_ = false;
  size_t headSize_ = 0;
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
  sandbox_ = std::exchange(other.sandbox_, nullptr);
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
  if (sandbox_) sandbox_->Forget(pid_);
  pid_ = -1;
}

StartedRun Sandbox::Start(const std::vector<std::string>& argv, const std::string& folder,
                          const SandboxLimits& limits) {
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
  pid_t pid = killed_ ? -1 : ::fork();
  if (pid == 0) {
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
  run.sandbox_ = this;
  run.pid_ = pid;
  run.input_ = input[0];
  run.output_ = std::exchange(out.read, -1);
  run.errors_ = std::exchange(err.read, -1);
  return run;
}

RunReport Sandbox::Finish(StartedRun& run, std::string_view input, const SandboxLimits& limits) {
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

RunReport Sandbox::Run(const std::vector<std::string>& argv, const std::string& folder,
                       const SandboxLimits& limits) {
  StartedRun run = Start(argv, folder, limits);
  if (!run.valid()) return RunReport{};
  return Finish(run, "", limits);
}

void Sandbox::Forget(pid_t pid) {
  std::lock_guard lock(mutex_);
  children_.erase(pid);
}

void Sandbox::KillAll() {
  std::lock_guard lock(mutex_);
  killed_ = true;
  for (pid_t child : children_) ::kill(-child, SIGKILL);
}

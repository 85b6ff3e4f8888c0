#include "forked_interpreter.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_descriptor.h"
#include "kept_text.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a job's folder is measured while the job has no file system of
// its own.
constexpr milliseconds kWatchEvery{100};
// After a kill, the most time to wait for the zygote to tell the end.
constexpr milliseconds kKillGrace{5000};
// How long a zygote that failed to start waits before the next try, at
// first and at most.
constexpr milliseconds kFirstRetry{200};
constexpr milliseconds kMostRetry{10000};
constexpr milliseconds kForkAnswer{5000};

bool KillChild(int pidfd) {
  return ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
}

// The bytes the files in `folder` take on disk; a job's folder holds no
// folders (Ghostscript cannot make one).
uint64_t FolderBytes(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  uint64_t bytes = 0;
  while (dirent* entry = ::readdir(dir)) {
    struct stat info;
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(info.st_mode))
      bytes += static_cast<uint64_t>(info.st_blocks) * 512;
  }
  ::closedir(dir);
  return bytes;
}

// How a child's run ended, as its report socket told it.
struct ChildEnd {
  std::optional<zygote::ChildReport> child;  // what the child said at its end
  std::optional<zygote::Ended> ended;        // how the zygote saw it end
  bool killed = false;                       // by WatchChild
};

struct ChildStreams {
  int out, err, report;
};

// Reads a child's output into `result` and its report socket until both
// end. Kills it at the deadline, when the client hangs up, or, when its
// folder is watched, past its disk bound; after a kill it waits at most
// kKillGrace more for the end.
ChildEnd WatchChild(int pidfd, ChildStreams streams, const std::string& folder,
                    const ForkedLimits& limits, Clock::time_point deadline, ForkedRun& result) {
  ChildEnd end;
  auto kill = [&] {
    if (!end.killed) KillChild(pidfd);
    end.killed = true;
  };
  KeptText kept[2];
  std::string* texts[2] = {&result.run.output, &result.run.errors};
  pollfd fds[4] = {{streams.out, POLLIN, 0},
                   {streams.err, POLLIN, 0},
                   {streams.report, POLLIN, 0},
                   {limits.run.clientFd, POLLRDHUP, 0}};
  Clock::time_point giveUp = Clock::time_point::max();  // once killed
  Clock::time_point nextWatch = Clock::now() + kWatchEvery;
  while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline && !end.killed) {
      result.run.timedOut = true;
      kill();
    }
    if (end.killed && giveUp == Clock::time_point::max()) giveUp = now + kKillGrace;
    if (now >= giveUp) break;
    if (limits.diskBytes > 0 && now >= nextWatch) {
      nextWatch = now + kWatchEvery;
      if (!end.killed && FolderBytes(folder) > limits.diskBytes) {
        result.verdict = zygote::Verdict::kTooMuchDisk;
        kill();
      }
    }
    Clock::time_point wake = std::min({end.killed ? giveUp : deadline, now + milliseconds(1000)});
    if (limits.diskBytes > 0) wake = std::min(wake, nextWatch);
    const auto left = std::chrono::duration_cast<milliseconds>(wake - now).count();
    const int ready = ::poll(fds, 4, static_cast<int>(std::max<long long>(left, 0) + 1));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (fds[3].revents) {
      result.run.abandoned = !end.killed;
      kill();
      fds[3].fd = -1;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        continue;
      }
      kept[i].Append(*texts[i], std::string_view(buffer, static_cast<size_t>(n)));
    }
    if (fds[2].fd >= 0 && fds[2].revents) {
      // The two kinds of message on it differ in size.
      alignas(8) char message[std::max(sizeof(zygote::ChildReport), sizeof(zygote::Ended))];
      const ssize_t n = ::recv(streams.report, message, sizeof message, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[2].fd = -1;
      } else if (n == sizeof(zygote::ChildReport)) {
        zygote::ChildReport said;
        std::memcpy(&said, message, sizeof said);
        if (said.magic == zygote::kMagic) end.child = said;
      } else if (n == sizeof(zygote::Ended)) {
        zygote::Ended ended;
        std::memcpy(&ended, message, sizeof ended);
        if (ended.magic == zygote::kMagic) end.ended = ended;
      }
    }
  }
  for (int i = 0; i < 2; ++i) kept[i].Finish(*texts[i]);
  return end;
}

struct Pipe {
  FileDescriptor read, write;
  bool Open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = FileDescriptor(fds[0]);
    write = FileDescriptor(fds[1]);
    return true;
  }
};

}  // namespace

struct ForkedInterpreter::Zygote {
  pid_t pid = -1;
  FileDescriptor pidfd;
  FileDescriptor control;
  std::mutex talk;  // one request and its answer at a time
  std::atomic<bool> dead{false};
  std::string warmedIn;  // where it warmed up
};

ForkedInterpreter::ForkedInterpreter(ForkedSettings settings)
    : settings_(std::move(settings)),
      zygotes_(std::max(1u, settings_.zygotes)),
      tried_(zygotes_.size(), false),
      wake_(::eventfd(0, EFD_CLOEXEC)) {
  for (size_t i = 0; i < zygotes_.size(); ++i)
    keepers_.emplace_back(&ForkedInterpreter::Keep, this, i);
}

ForkedInterpreter::~ForkedInterpreter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  const uint64_t one = 1;
  if (::write(wake_, &one, sizeof one) < 0) {
  }
  changed_.notify_all();
  for (std::thread& keeper : keepers_) keeper.join();
  ::close(wake_);
}

std::shared_ptr<ForkedInterpreter::Zygote> ForkedInterpreter::Spawn(std::string& why) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    why = std::string("no socket pair: ") + std::strerror(errno);
    return nullptr;
  }
  FileDescriptor ours(pair[0]), theirs(pair[1]);
  FileDescriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
  // Everything the child needs is made before the fork: after it, only
  // calls that are safe in a child of a threaded process.
  std::vector<std::string> args = {settings_.program, "--paper", settings_.paper, "--work",
                                   settings_.workFolder};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C"};
#ifdef TURTLE2PDF_SANITIZED
  // A sanitized zygote reports as the service does, with its suppressions.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) variables.push_back(std::string(name) + "=" + value);
  }
#endif
  std::vector<char*> env;
  for (std::string& variable : variables) env.push_back(variable.data());
  env.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // It dies with this thread, which lives as long as the service keeps it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);  // a terminal's signals to the service are the service's to handle
    if (nothing.get() >= 0) {
      ::dup2(nothing.get(), 0);
      ::dup2(nothing.get(), 1);
    }
    if (theirs.get() == zygote::kControlFd)
      ::fcntl(zygote::kControlFd, F_SETFD, 0);
    else
      ::dup2(theirs.get(), zygote::kControlFd);
    ::syscall(SYS_close_range, zygote::kControlFd + 1, ~0U, 0);
    ::execve(argv[0], argv.data(), env.data());
    ::_exit(127);
  }
  if (pid < 0) {
    why = std::string("cannot fork: ") + std::strerror(errno);
    return nullptr;
  }
  theirs.Close();
  auto zygote = std::make_shared<Zygote>();
  zygote->pid = pid;
  zygote->pidfd = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  zygote->control = std::move(ours);
  std::optional<zygote::Hello> hello = zygote::Receive<zygote::Hello>(
      zygote->control.get(), nullptr, 0, static_cast<int>(settings_.startTime.count()));
  if (hello && hello->ok && zygote->pidfd.valid()) {
    zygote->warmedIn = zygote::Text(hello->warmedIn);
    return zygote;
  }
  why = hello ? "the forked interpreter did not start: " + std::string(zygote::Text(hello->why))
              : "the forked interpreter did not start (" + settings_.program + ")";
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

void ForkedInterpreter::Keep(size_t index) {
  milliseconds retry = kFirstRetry;
  for (;;) {
    std::string why;
    std::shared_ptr<Zygote> zygote = Spawn(why);
    {
      std::lock_guard lock(mutex_);
      ++starts_;
      tried_[index] = true;
      if (zygote)
        warmedIn_ = zygote->warmedIn;
      else
        why_ = why;
      zygotes_[index] = zygote;
    }
    changed_.notify_all();
    // Until it ends, or the service stops; or, when it did not start, the
    // time before the next try.
    pollfd fds[2] = {{zygote ? zygote->pidfd.get() : -1, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int wait = zygote ? -1 : static_cast<int>(retry.count());
    while (::poll(fds, 2, wait) < 0 && errno == EINTR) {
    }
    bool stopping;
    {
      std::lock_guard lock(mutex_);
      stopping = stopping_;
      zygotes_[index] = nullptr;
    }
    if (zygote) {
      zygote->dead = true;
      std::lock_guard talk(zygote->talk);
      zygote->control.Close();  // it ends when it reads the end of its socket
      pollfd end{zygote->pidfd.get(), POLLIN, 0};
      if (!stopping || ::poll(&end, 1, static_cast<int>(kKillGrace.count())) <= 0)
        ::kill(zygote->pid, SIGKILL);
      while (::waitpid(zygote->pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      retry = kFirstRetry;
    } else {
      retry = std::min(retry * 2, kMostRetry);
    }
    if (stopping) return;
  }
}

bool ForkedInterpreter::WaitStarted() {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, settings_.startTime + milliseconds(1000), [&] {
    return stopping_ || std::all_of(tried_.begin(), tried_.end(), [](bool tried) { return tried; });
  });
  return std::any_of(zygotes_.begin(), zygotes_.end(), [](const auto& zygote) { return zygote; });
}

bool ForkedInterpreter::Ready() const {
  std::lock_guard lock(mutex_);
  return !killed_ && std::any_of(zygotes_.begin(), zygotes_.end(),
                                 [](const auto& zygote) { return zygote && !zygote->dead; });
}

std::shared_ptr<ForkedInterpreter::Zygote> ForkedInterpreter::Pick() {
  std::lock_guard lock(mutex_);
  if (killed_ || stopping_) return nullptr;
  for (size_t i = 0; i < zygotes_.size(); ++i) {
    const size_t at = (next_ + i) % zygotes_.size();
    if (zygotes_[at] && !zygotes_[at]->dead) {
      next_ = at + 1;
      return zygotes_[at];
    }
  }
  return nullptr;
}

ForkedRun ForkedInterpreter::Run(zygote::Task task, const std::string& folder,
                                 const std::string& input, const ForkedLimits& limits) {
  ForkedRun result;
  const std::shared_ptr<Zygote> zygote = Pick();
  if (!zygote) return result;
  Pipe out, err;
  int pair[2];
  if (!out.Open() || !err.Open() ||
      ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    return result;
  FileDescriptor report(pair[0]), childReport(pair[1]);

  zygote::JobRequest request;
  request.task = task;
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits.run.timeout).count();
  request.limits.cpuSeconds = static_cast<uint64_t>(seconds) + 1;
  request.limits.memory = limits.run.memory == RLIM_INFINITY ? 0 : limits.run.memory;
  request.limits.fileSize = limits.run.fileSize;
  request.limits.diskBytes = limits.diskBytes;
  request.limits.maxPages = limits.maxPages;
  request.limits.ownDisk = limits.ownDisk;
  if (!zygote::Fill(request.folder, folder) || !zygote::Fill(request.input, input)) return result;

  const Clock::time_point deadline = Clock::now() + limits.run.timeout;
  std::vector<int> passed;
  std::optional<zygote::Forked> forked;
  {
    std::lock_guard talk(zygote->talk);
    const int fds[] = {out.write.get(), err.write.get(), childReport.get()};
    if (!zygote->dead && zygote::Send(zygote->control.get(), request, fds))
      forked = zygote::Receive<zygote::Forked>(zygote->control.get(), &passed, 1,
                                               static_cast<int>(kForkAnswer.count()));
  }
  out.write.Close();
  err.write.Close();
  childReport.Close();
  if (!forked) {
    // One that does not answer is ended; its keeper starts another.
    zygote->dead = true;
    KillChild(zygote->pidfd.get());
    return result;
  }
  if (!forked->ok || passed.size() != 1) {
    for (int fd : passed) ::close(fd);
    return result;
  }
  FileDescriptor pidfd(passed[0]);
  {
    std::lock_guard lock(mutex_);
    ++forks_;
    children_.insert(pidfd.get());
    if (killed_) KillChild(pidfd.get());
  }
  result.run.started = true;

  const ChildEnd end = WatchChild(pidfd.get(), {out.read.get(), err.read.get(), report.get()},
                                  folder, limits, deadline, result);
  const std::optional<zygote::ChildReport>& childSaid = end.child;
  const std::optional<zygote::Ended>& ended = end.ended;
  const bool killed = end.killed;
  {
    std::lock_guard lock(mutex_);
    children_.erase(pidfd.get());
    result.run.stopped = killed_ && ended && WIFSIGNALED(ended->status) &&
                         WTERMSIG(ended->status) == SIGKILL && !killed;
  }
  if (childSaid) {
    if (result.verdict == zygote::Verdict::kDone) result.verdict = childSaid->verdict;
    result.ownDisk = childSaid->ownDisk;
    result.pages = childSaid->pages;
  }
  if (ended && WIFSIGNALED(ended->status)) {
    result.run.signal = WTERMSIG(ended->status);
  } else if (ended && WIFEXITED(ended->status)) {
    result.run.exitStatus = WEXITSTATUS(ended->status);
  } else if (childSaid) {
    result.run.exitStatus = childSaid->exitCode;  // the zygote died after the child ended
  } else if (killed) {
    result.run.signal = SIGKILL;
  } else {
    result.lost = true;
  }
  return result;
}

void ForkedInterpreter::KillAll() {
  std::lock_guard lock(mutex_);
  killed_ = true;
  for (int pidfd : children_) KillChild(pidfd);
}

ForkedFigures ForkedInterpreter::Figures() const {
  std::lock_guard lock(mutex_);
  ForkedFigures figures;
  for (const auto& zygote : zygotes_) figures.running += zygote && !zygote->dead;
  figures.forks = forks_;
  figures.starts = starts_;
  figures.why = why_;
  figures.warmedIn = warmedIn_;
  return figures;
}

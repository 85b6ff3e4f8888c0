#include "zygote.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "job_child.h"

namespace zygote {
namespace {

// What the interpreters run before the first job: the shapes, colours and
// line widths that turtle drawings are made of, so that the code and the
// state they need are ready in every child.
constexpr char kWarmUpDrawing[] =
    "%!PS-Adobe-2.0\n"
    "0 0 0 setrgbcolor 1 setlinewidth\n"
    "newpath 300 400 moveto 100 0 rlineto 0 100 rlineto -100 0 rlineto closepath stroke\n"
    "1 0 0 setrgbcolor 3 setlinewidth\n"
    "newpath 300 400 moveto 350 480 lineto stroke\n"
    "0 0.5 1 setrgbcolor 0.5 setlinewidth\n"
    "newpath 200 200 50 0 360 arc stroke\n"
    "showpage\n";

bool WriteFile(const std::string& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  return static_cast<bool>(file);
}

// A job's folder as the service names it: absolute, no "." or "..".
bool IsPlainFolder(std::string_view folder) {
  return !folder.empty() && folder[0] == '/' && folder.find("/./") == std::string_view::npos &&
         folder.find("/../") == std::string_view::npos && !folder.ends_with("/..") &&
         !folder.ends_with("/.");
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

bool Zygote::Start(const std::string& work, std::string& why) {
  work_ = work;
  std::string pattern = work + "/zygote-warm-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    why = "cannot make a warm-up folder in " + work;
    return false;
  }
  warmedIn_ = pattern;
  pdf_ = std::make_unique<Interpreter>(Task::kPdf, paper_);
  return WarmUpIn(warmedIn_, why, [&](const std::string& folder) {
    const std::string made = folder + "/" + std::string(OutputName(Task::kPdf));
    if (!WriteFile(folder + "/" + kPdfInput, kWarmUpDrawing) || !pdf_->Initialise(folder, why) ||
        !pdf_->WarmUp(folder + "/" + kPdfInput, why))
      return false;
    // The thumbnail's interpreter warms up on this PDF when it is first
    // needed: kept, it is the zygote's own drawing.
    std::ifstream file(made, std::ios::binary);
    warmUpPdf_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !warmUpPdf_.empty();
  });
}

bool Zygote::WarmUpIn(const std::string& folder, std::string& why,
                      const std::function<bool(const std::string&)>& warmUp) {
  ::setenv("TMPDIR", folder.c_str(), 1);  // pdfwrite's scratch files
  const bool ok = warmUp(folder);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  ::unsetenv("TMPDIR");
  if (ok && error) why = "cannot remove the warm-up folder " + folder;
  return ok && !error;
}

// Started on the first thumbnail's request, so that a service that makes
// none, as one started for a single conversion, waits for one interpreter
// only; warmed in the folder of the first warm-up, made again, where it
// can be.
Interpreter* Zygote::Thumbnail() {
  if (thumbnail_) return thumbnail_.get();
  std::string folder = warmedIn_;
  if (::mkdir(folder.c_str(), 0700) != 0) {
    folder = work_ + "/zygote-warm-XXXXXX";
    if (!::mkdtemp(folder.data())) return nullptr;
  }
  auto thumbnail = std::make_unique<Interpreter>(Task::kThumbnail, paper_);
  std::string why;
  const bool ok = WarmUpIn(folder, why, [&](const std::string& in) {
    return WriteFile(in + "/" + kThumbnailInput, warmUpPdf_) && thumbnail->Initialise(in, why) &&
           thumbnail->WarmUp(in + "/" + kThumbnailInput, why);
  });
  if (ok) thumbnail_ = std::move(thumbnail);
  return thumbnail_.get();
}

int Zygote::Serve(int control) {
  sigset_t chld;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &chld, nullptr);
  childEnded_ = ::signalfd(-1, &chld, SFD_CLOEXEC | SFD_NONBLOCK);
  if (childEnded_ < 0) return 1;
  for (;;) {
    pollfd fds[2] = {{control, POLLIN, 0}, {childEnded_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[1].revents) Reap();
    if (!fds[0].revents) continue;
    std::vector<int> passed;
    std::optional<JobRequest> request = Receive<JobRequest>(control, &passed, 3);
    if (!request) break;  // the service is gone, or said something this zygote cannot read
    if (passed.size() != 3) {
      for (int fd : passed) ::close(fd);
      Forked refused;
      refused.error = EINVAL;
      if (!Send(control, refused)) break;
      continue;
    }
    Fork(control, *request, passed);
    for (int fd : passed) ::close(fd);
  }
  // The children die with the zygote (their parent-death signal); they
  // are killed first so that none outlives the reaping below.
  for (const auto& [pid, report] : reports_) ::kill(pid, SIGKILL);
  while (!reports_.empty()) {
    int status;
    pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0 && errno != EINTR) break;
    auto it = reports_.find(pid);
    if (it == reports_.end()) continue;
    ::close(it->second);
    reports_.erase(it);
  }
  return 0;
}

void Zygote::Fork(int control, const JobRequest& request, const std::vector<int>& fds) {
  Forked answer;
  const std::string_view folder = Text(request.folder);
  Interpreter* interpreter = request.task == Task::kPdf         ? pdf_.get()
                             : request.task == Task::kThumbnail ? Thumbnail()
                                                                : nullptr;
  if (!interpreter || !IsPlainFolder(folder) || !IsPlainName(Text(request.input))) {
    answer.error = EINVAL;
    Send(control, answer);
    return;
  }
  const int report = ::fcntl(fds[2], F_DUPFD_CLOEXEC, 0);
  const pid_t zygote = ::getpid();
  const pid_t pid = report < 0 ? -1 : ::fork();
  if (pid == 0) RunJob(*interpreter, request, fds[0], fds[1], fds[2], zygote);
  if (pid < 0) {
    answer.error = errno;
    if (report >= 0) ::close(report);
    Send(control, answer);
    return;
  }
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  answer.ok = pidfd >= 0;
  answer.error = pidfd >= 0 ? 0 : errno;
  answer.pid = pid;
  if (pidfd < 0) ::kill(pid, SIGKILL);  // the service could not stop it otherwise
  reports_[pid] = report;
  if (pidfd >= 0) {
    const int passed[] = {pidfd};
    Send(control, answer, passed);
    ::close(pidfd);
  } else {
    Send(control, answer);
  }
}

void Zygote::Reap() {
  signalfd_siginfo info;
  while (::read(childEnded_, &info, sizeof info) == sizeof info) {
  }
  for (;;) {
    int status;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    auto it = reports_.find(pid);
    if (it == reports_.end()) continue;
    Ended ended;
    ended.status = status;
    Send(it->second, ended);
    ::close(it->second);
    reports_.erase(it);
  }
}

}  // namespace zygote

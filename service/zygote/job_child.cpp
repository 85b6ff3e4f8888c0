#include "job_child.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf_page_count.h"

namespace zygote {
namespace {

constexpr int kReportFd = 3;
// A job's file system is full when less than this is left: Ghostscript
// then fails to write, and the job, not the service, is at fault.
constexpr unsigned long long kFullMargin = 64 << 10;
constexpr int kMostFiles = 4096;  // inodes of a job's own file system

[[noreturn]] void Finish(ChildReport report) {
  Send(kReportFd, report);
  ::_exit(report.exitCode == 0 && report.verdict != Verdict::kDone ? 1 : report.exitCode);
}

[[noreturn]] void Refuse(const char* step) {
  ChildReport report;
  report.verdict = Verdict::kIsolationFailed;
  report.error = errno;
  report.exitCode = 1;
  Fill(report.step, step);
  Finish(report);
}

bool WriteText(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Copies `name` from the folder `from` to the folder `to`, by descriptors.
bool CopyFile(int from, int to, const char* name) {
  const int in = ::openat(from, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  const int out = ::openat(to, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  struct stat info;
  bool ok = out >= 0 && ::fstat(in, &info) == 0 && S_ISREG(info.st_mode);
  for (off_t left = ok ? info.st_size : 0; ok && left > 0;) {
    ssize_t n = ::sendfile(out, in, nullptr, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    left -= n;
  }
  ::close(in);
  if (out >= 0) ok = ::close(out) == 0 && ok;
  return ok;
}

// The job's folder becomes a file system of its own, `bytes` large, in a
// user and mount namespace of the child's own: what the job writes cannot
// outgrow it, and it vanishes with the child. The upload is copied in;
// the folder as the service sees it stays reachable through *real.
bool OwnDisk(const std::string& folder, const char* input, uint64_t bytes, int real) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  // Itself and nobody else, as it was outside.
  if (!WriteText("/proc/self/setgroups", "deny") ||
      !WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
    return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string options =
      "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(kMostFiles) + ",mode=0700";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
              options.c_str()) != 0)
    return false;
  const int own = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool copied = own >= 0 && CopyFile(real, own, input);
  if (own >= 0) ::close(own);
  return copied;
}

bool NearlyFull(const std::string& folder) {
  struct statvfs info;
  if (::statvfs(folder.c_str(), &info) != 0) return false;
  return static_cast<unsigned long long>(info.f_bavail) * info.f_frsize < kFullMargin ||
         info.f_favail == 0;
}

void Limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  ::setrlimit(resource, &limit);
}

}  // namespace

void RunJob(Interpreter& interpreter, const JobRequest& request, int output, int errors, int report,
            pid_t zygote) {
  // Dies with the zygote; one that died before this call is not waited for.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != zygote) ::_exit(1);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal : {SIGCHLD, SIGPIPE, SIGTERM, SIGINT}) ::signal(signal, SIG_DFL);

  const int nothing = ::open("/dev/null", O_RDONLY);
  if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(errors, 2) < 0 ||
      ::dup2(report, kReportFd) < 0)
    ::_exit(1);
  ::syscall(SYS_close_range, kReportFd + 1, ~0U, 0);

  const std::string folder(Text(request.folder));
  const std::string input(Text(request.input));
  const std::string out = folder + "/" + std::string(OutputName(request.task));
  const int real = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (real < 0) Refuse("open the job's folder");

  ChildReport result;
  const JobLimits& limits = request.limits;
  if (limits.diskBytes > 0 && limits.ownDisk) {
    result.ownDisk = OwnDisk(folder, input.c_str(), limits.diskBytes, real);
    // A namespace made before a failed mount is harmless: the folder is
    // the service's then, and the service watches its size.
    if (!result.ownDisk && ::access((folder + "/" + input).c_str(), R_OK) != 0)
      Refuse("copy the upload in");
  }
  if (::chdir(folder.c_str()) != 0) Refuse("enter the job's folder");
  Limit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1);
  if (limits.memory > 0) Limit(RLIMIT_AS, limits.memory, limits.memory);
  Limit(RLIMIT_FSIZE, limits.fileSize, limits.fileSize);
  Limit(RLIMIT_CORE, 0, 0);
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "HOME"}) ::setenv(name, folder.c_str(), 1);

  interpreter.Confine(folder);
  if (!interpreter.OpenOutput(out)) {
    result.exitCode = 1;
    Finish(result);
  }
  const JobRun run = interpreter.Run(folder + "/" + input);
  result.exitCode = run.exitCode;
  if (run.ok()) interpreter.CloseOutput(out);
  if (result.ownDisk && NearlyFull(folder)) {
    result.verdict = Verdict::kTooMuchDisk;
    Finish(result);
  }
  if (!run.ok()) Finish(result);
  if (request.task == Task::kPdf) {
    result.pages = pdf::PageCountOfFile(out).value_or(0);
    if (limits.maxPages > 0 && result.pages > limits.maxPages) {
      result.verdict = Verdict::kTooManyPages;
      Finish(result);
    }
  }
  if (result.ownDisk) {
    const int own = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string name(OutputName(request.task));
    if (own < 0 || !CopyFile(own, real, name.c_str())) result.verdict = Verdict::kNoOutput;
  }
  Finish(result);
}

}  // namespace zygote

#include "converter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "store.h"

namespace {

constexpr rlim_t kMemoryLimit = rlim_t{1} << 30;   // address space of one run
constexpr rlim_t kOutputLimit = rlim_t{512} << 20; // largest file it may write
constexpr size_t kMessageLimit = 64 << 10;         // of Ghostscript's messages kept

// Ghostscript's first error line, or its first line when none says Error.
std::string FirstErrorLine(const std::string& output) {
  std::string first;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.find("Error") != std::string::npos) return line;
    if (first.empty()) first = line;
    start = end + 1;
  }
  return first;
}

void LimitResource(int resource, rlim_t limit) {
  rlimit value{limit, limit};
  ::setrlimit(resource, &value);
}

}  // namespace

bool Converter::EnterSlot() {
  std::unique_lock lock(mutex_);
  if (draining_ || (running_ >= settings_.jobs && waiting_ >= settings_.maxWaiting)) return false;
  ++waiting_;
  slotFreed_.wait(lock, [&] { return running_ < settings_.jobs || shutDown_; });
  --waiting_;
  ++running_;
  return true;
}

void Converter::LeaveSlot() {
  std::lock_guard lock(mutex_);
  --running_;
  slotFreed_.notify_one();
}

namespace {

ConversionResult Failure(std::string message, std::string detail = "") {
  return {Outcome::kFailed, "", std::move(message), std::move(detail)};
}

}  // namespace

ConversionResult Converter::Convert(const ConversionRequest& request, PdfStore& store) {
  if (request.kind == SourceKind::kTurtle) return Failure("Turtle drawings cannot be converted yet.");
  if (!EnterSlot())
    return {Outcome::kBusy, "", "Too many conversions are waiting; try again later.", ""};
  const std::string_view postscript = request.source;
  struct Slot {
    Converter& converter;
    ~Slot() { converter.LeaveSlot(); }
  } slot{*this};

  std::string folder = settings_.workFolder + "/job-XXXXXX";
  if (!::mkdtemp(folder.data())) return Failure("The service cannot make a work folder.");
  std::ofstream input(folder + "/input.ps", std::ios::binary);
  input.write(postscript.data(), static_cast<std::streamsize>(postscript.size()));
  input.close();
  ConversionResult result = input ? RunGhostscript(folder, store, request)
                                  : Failure("The service cannot store the upload.");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}

ConversionResult Converter::RunGhostscript(const std::string& folder, PdfStore& store,
                                          const ConversionRequest& request) {
  const std::string output = folder + "/output.pdf";
  const std::string outputArg = "-sOutputFile=" + output;
  const std::string input = folder + "/input.ps";
  std::vector<const char*> argv = {"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dQUIET",
                                   "-sDEVICE=pdfwrite", outputArg.c_str(), "-f",
                                   input.c_str(), nullptr};
  // Ghostscript may read, write and list its temporary folder even under
  // -dSAFER, so each run's is its own empty folder.
  const std::string tmp = "TMPDIR=" + folder, tmp2 = "TMP=" + folder, tmp3 = "TEMP=" + folder,
                    home = "HOME=" + folder;
  std::vector<const char*> env = {"PATH=/usr/local/bin:/usr/bin:/bin", tmp.c_str(), tmp2.c_str(),
                                  tmp3.c_str(), home.c_str(), "LC_ALL=C", nullptr};
  const rlim_t cpuSeconds = static_cast<rlim_t>(settings_.timeout.count()) + 1;

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return Failure("The service cannot start Ghostscript.");
  pid_t pid;
  {
    std::lock_guard lock(mutex_);
    if (shutDown_) {
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      return Failure("The service is shutting down.");
    }
    pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      int devNull = ::open("/dev/null", O_RDONLY);
      ::dup2(devNull, 0);
      ::dup2(pipeFds[1], 1);
      ::dup2(pipeFds[1], 2);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      LimitResource(RLIMIT_CPU, cpuSeconds);
      LimitResource(RLIMIT_AS, kMemoryLimit);
      LimitResource(RLIMIT_FSIZE, kOutputLimit);
      LimitResource(RLIMIT_CORE, 0);
      ::execvpe("gs", const_cast<char* const*>(argv.data()), const_cast<char* const*>(env.data()));
      ::_exit(127);
    }
    if (pid > 0) {
      ::setpgid(pid, pid);  // so that it can be killed as a group from now on
      children_.insert(pid);
    }
  }
  ::close(pipeFds[1]);
  if (pid < 0) {
    ::close(pipeFds[0]);
    return Failure("The service cannot start Ghostscript.");
  }

  std::string messages;
  bool timedOut = false;
  auto deadline = std::chrono::steady_clock::now() + settings_.timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    pollfd readable{pipeFds[0], POLLIN, 0};
    int ready = ::poll(&readable, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (messages.size() < kMessageLimit) messages.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::kill(-pid, SIGKILL);  // anything it left running in its group
  {
    std::lock_guard lock(mutex_);
    children_.erase(pid);
  }

  if (timedOut)
    return Failure("The conversion took longer than " + std::to_string(settings_.timeout.count()) +
                           " seconds and was stopped.");
  if (WIFSIGNALED(status)) {
    int signal = WTERMSIG(status);
    if (signal == SIGXCPU) return Failure("The conversion used too much processor time.");
    return Failure("The conversion was stopped (signal " + std::to_string(signal) + ").");
  }
  if (WEXITSTATUS(status) != 0) {
    std::string line = FirstErrorLine(messages);
    if (line.empty()) line = "Ghostscript failed with exit status " + std::to_string(WEXITSTATUS(status)) + ".";
    if (messages.find("VMerror") != std::string::npos && line.find("VMerror") == std::string::npos)
      line += " (out of memory)";
    return Failure(line);
  }
  std::error_code error;
  if (std::filesystem::file_size(output, error) == 0 || error)
    return Failure("Ghostscript produced no PDF.");
  std::optional<std::string> id = store.Adopt(output, "", request.name);
  if (!id) return Failure("The service cannot store the PDF.");
  return {Outcome::kStored, *id, "", ""};
}

void Converter::Shutdown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
  for (pid_t child : children_) ::kill(-child, SIGKILL);
  slotFreed_.notify_all();
}

void Converter::Drain() {
  std::lock_guard lock(mutex_);
  draining_ = true;
}

std::string Converter::Unready() const {
  if (::access(settings_.workFolder.c_str(), W_OK) != 0) return "the work folder is not writable";
  return "";
}

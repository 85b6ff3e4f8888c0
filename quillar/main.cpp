// quillar: converts a PostScript file to PDF with the conversion service.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "HTTPGet.h"
#include "TemporaryFiles.h"
#include "console_output.h"
#include "conversion.h"

#ifndef QUILLAR_SERVICE_BASE
#error "QUILLAR_SERVICE_BASE must name the conversion service, e.g. http://localhost:8377"
#endif

namespace {

const std::string ServiceBase = QUILLAR_SERVICE_BASE;

// The answer page is held in memory; no page that holds a link is this big.
constexpr size_t kMaxAnswerPage = 16u << 20;

constexpr std::chrono::milliseconds kPause{100};
constexpr std::chrono::milliseconds kLongestPause{5000};

constexpr std::string_view kContactError = "Error contacting the conversion service.";

// The time limits of both transfers. A build for the tests reads shorter
// ones from the environment; the program users run has the fixed ones.
TransferLimits Limits() {
  TransferLimits limits;
#ifdef QUILLAR_TEST_LIMITS
  if (const char* idle = std::getenv("QUILLAR_TEST_IDLE_MS"))
    limits.idle = std::chrono::milliseconds(std::atol(idle));
  if (const char* connect = std::getenv("QUILLAR_TEST_CONNECT_MS"))
    limits.connect = std::chrono::milliseconds(std::atol(connect));
#endif
  return limits;
}

std::optional<std::string> ReadInput(const std::string& name) {
  if (name.empty()) return std::nullopt;
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<size_t>(count));
  }
  ::close(fd);
  return bytes;
}

// The state of one run and the handlers of its two transfers.
class C : public TObject {
 public:
  C(ConsoleOutput& console, std::shared_ptr<MessageQueue> queue, std::string AInputName,
    std::string AOutputName)
      : console_(console),
        queue_(std::move(queue)),
        InputName(std::move(AInputName)),
        OutputName(std::move(AOutputName)) {}

  void ProgressDot(TObject*, int32_t, int32_t) { console_.Dot(); }

  void UploadDone(TObject*, const std::string& Result) {
    // A busy or broken service says so by its status, whatever its page.
    if (Uploader->StatusCode() >= 500) {
      Finish(kContactError, 1);
      return;
    }
    std::string link;
    if (!FindLink(Result, ServiceBase + "/tgetfile/", link)) {
      Finish("Error in PS file.", 1);
      return;
    }
    Downloader = std::make_unique<THTTPGet>(nullptr, queue_);
    Downloader->URL = link;
    Downloader->Limits = Limits();
    Downloader->RequirePDF = true;
    Downloader->OnDoneFile = [this](TObject* s, const std::string& f, int32_t n) {
      DownloadDone(s, f, n);
    };
    Downloader->OnProgress = [this](TObject* s, int32_t t, int32_t r) { ProgressDot(s, t, r); };
    Downloader->OnError = [this](TObject* s) { DownloadError(s); };
    Downloader->FileName = OutputName.empty() ? DerivedOutputName(InputName) : OutputName;
    Downloader->DownloadToFile();
  }

  void UploadError(TObject*) { Finish(kContactError, 1); }
  void DownloadDone(TObject*, const std::string&, int32_t) { Finish("Done.", 0); }
  void DownloadError(TObject*) { Finish("Error downloading PDF.", 1); }

  bool Finished = false;
  int ExitStatus = 1;
  std::unique_ptr<THTTPGet> Uploader;
  std::unique_ptr<THTTPGet> Downloader;

 private:
  void Finish(std::string_view outcome, int status) {
    Finished = true;
    ExitStatus = status;
    console_.Text("\r\n" + std::string(outcome) + "\r\n");
  }

  ConsoleOutput& console_;
  std::shared_ptr<MessageQueue> queue_;
  const std::string InputName;
  const std::string OutputName;
};

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  TemporaryFiles::RemoveOnSignals();
  ConsoleOutput console;
  if (argc < 2) {
    console.Text("Use quillar input.ps [output.pdf]\r\n");
    return 1;
  }
  std::string InputName = argv[1];
  std::string OutputName = argc > 2 ? argv[2] : "";
  std::optional<std::string> InputText = ReadInput(InputName);
  if (!InputText) {
    console.Text("Cannot read input file: " + InputName + "\r\n");
    return 1;
  }

  auto queue = std::make_shared<MessageQueue>();
  C Handlers(console, queue, InputName, OutputName);
  Handlers.Uploader = std::make_unique<THTTPGet>(nullptr, queue);
  THTTPGet& Uploader = *Handlers.Uploader;
  Uploader.Limits = Limits();
  Uploader.MaxStringSize = kMaxAnswerPage;
  Uploader.OnDoneString = [&](TObject* s, const std::string& r) { Handlers.UploadDone(s, r); };
  Uploader.OnProgress = [&](TObject* s, int32_t t, int32_t r) { Handlers.ProgressDot(s, t, r); };
  Uploader.OnError = [&](TObject* s) { Handlers.UploadError(s); };
  Uploader.PostQuery = UploadForm(InputName, *InputText);
  InputText.reset();
  Uploader.URL = ServiceBase + "/convert.cgi";
  Uploader.DownloadToString();
  console.Text("Converting to PDF:");

  // Notifications run only here; the pause ends as soon as one waits.
  // Nothing changes while none comes, so an idle pause grows, since every
  // wake-up of a process that waits for a slow server costs CPU time.
  std::chrono::milliseconds pause = kPause;
  while (!Handlers.Finished) {
    bool ran = queue->ProcessMessages();
    if (Handlers.Finished) break;
    pause = ran ? kPause : std::min(2 * pause, kLongestPause);
    // The dots gathered so far go out before the run sleeps.
    queue->WaitForMessage(pause, [&] { console.FlushDots(); });
  }
  console.FlushDots();
  int status = Handlers.ExitStatus;
  Handlers.Uploader.reset();
  Handlers.Downloader.reset();
  return status;
}

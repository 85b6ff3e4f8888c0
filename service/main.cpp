// conversion-service: converts uploaded PostScript to PDF.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app.h"
#include "converter.h"
#include "http_service.h"
#include "options.h"
#include "store.h"

namespace fs = std::filesystem;

namespace {

// A folder of the service's own, removed when the service ends. Its name
// carries the process id, so that a later service can remove the folders
// that services which were killed left behind.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    base_ = tmp && *tmp ? tmp : "/tmp";
    RemoveAbandoned();
    path_ = base_ + "/" + kPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(path_.data())) path_.clear();
  }
  ~PrivateFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  static constexpr char kPrefix[] = "conversion-service-";

  void RemoveAbandoned() {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(base_, error)) {
      std::string name = entry.path().filename().string();
      if (name.rfind(kPrefix, 0) != 0) continue;
      size_t dash = name.find('-', sizeof kPrefix - 1);
      std::string digits = name.substr(sizeof kPrefix - 1, dash - (sizeof kPrefix - 1));
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      struct stat info;
      if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
          info.st_uid != ::getuid())
        continue;
      pid_t owner = static_cast<pid_t>(std::stol(digits));
      if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // its service still runs
      std::error_code ignored;
      fs::remove_all(entry.path(), ignored);
    }
  }

  std::string base_;
  std::string path_;
};

// Deletes expired PDFs now and then until told to stop.
class Sweeper {
 public:
  Sweeper(PdfStore& store, std::chrono::seconds keep)
      : thread_([this, &store, keep] {
          auto period = std::min<std::chrono::seconds>(keep, std::chrono::seconds(60));
          std::unique_lock lock(mutex_);
          while (!stopped_) {
            store.Sweep();
            stop_.wait_for(lock, period, [this] { return stopped_; });
          }
        }) {}
  ~Sweeper() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    stop_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopped_ = false;
  std::thread thread_;
};

// What happens after the first stop signal; a second one stops at once.
struct DrainPlan {
  sigset_t signals;
  std::chrono::seconds grace;    // serving on while /readyz says 503
  std::chrono::seconds timeout;  // of one conversion, which may still run
};

// Waits up to `wait` for one of the signals; true if one came.
bool SignalWithin(const sigset_t& signals, std::chrono::milliseconds wait) {
  timespec limit{static_cast<time_t>(wait.count() / 1000),
                 static_cast<long>(wait.count() % 1000) * 1000000};
  return ::sigtimedwait(&signals, nullptr, &limit) > 0;
}

void Drain(const DrainPlan& plan, std::atomic<bool>& draining, HttpService& service,
           Converter& converter) {
  int received;
  sigwait(&plan.signals, &received);
  draining = true;
  auto stopNow = [&] {
    converter.Shutdown();
    service.StopListening();
    service.CloseUnfinished();
  };
  if (SignalWithin(plan.signals, plan.grace)) return stopNow();
  // The balancer's retries go elsewhere once the listener is closed.
  service.StopListening();
  service.CloseUnfinished();
  converter.Drain();
  // Running and waiting conversions finish, and their answers are sent;
  // what still runs after one conversion's time limit is stopped.
  auto deadline = std::chrono::steady_clock::now() + plan.timeout + std::chrono::seconds(5);
  while (!service.Idle()) {
    if (std::chrono::steady_clock::now() > deadline ||
        SignalWithin(plan.signals, std::chrono::milliseconds(100)))
      return stopNow();
  }
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions parsed = ParseOptions(argc, argv);
  if (!parsed.options) {
    std::fputs(parsed.message.c_str(), parsed.status == 0 ? stdout : stderr);
    return parsed.status;
  }
  const ServiceOptions& options = *parsed.options;

  // The signals are taken by one thread, so every thread started from here
  // on has them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, signal);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  PrivateFolder work;
  if (work.path().empty()) {
    std::perror("conversion-service: cannot make a work folder");
    return 1;
  }
  std::string storeFolder = options.store.empty() ? work.path() + "/store" : options.store;
  std::error_code error;
  fs::create_directories(storeFolder, error);
  fs::create_directories(work.path() + "/jobs", error);
  if (error || !fs::is_directory(storeFolder)) {
    std::cerr << "conversion-service: cannot use the store folder " << storeFolder << "\n";
    return 1;
  }
  fs::permissions(storeFolder, fs::perms::owner_all, fs::perm_options::replace, error);

  PdfStore store(storeFolder, options.keep, options.node);
  const unsigned waiting = std::max(16u, options.jobs * 4);
  Converter converter({work.path() + "/jobs", options.timeout, options.jobs, waiting,
                       options.compiler, options.maxUpload});
  std::atomic<bool> draining{false};
  ConversionApp app(options, converter, store, [&]() -> std::string {
    if (draining) return "draining";
    std::string why = converter.Unready();
    return why.empty() ? store.Unready() : why;
  });
  // A few workers beyond the conversions, for the pages that take no time.
  HttpService service(options, app, options.jobs + waiting + 4);
  int port = service.Bind(options.host, options.port);
  if (port < 0 || !service.Start()) {
    std::cerr << "conversion-service: cannot listen on " << options.host << ":" << options.port << "\n";
    return 1;
  }
  const std::string listening = "listening on " + options.host + ":" + std::to_string(port);
  std::cerr << "conversion-service: " << listening << std::endl;
  if (options.readyFd >= 0) {
    std::string line = listening + "\n";
    (void)!::write(options.readyFd, line.data(), line.size());
    ::close(options.readyFd);
  }

  Sweeper sweeper(store, options.keep);
  Drain(DrainPlan{stopSignals, options.drainGrace, options.timeout}, draining, service, converter);
  service.Stop();
  std::cerr << "conversion-service: stopped" << std::endl;
  return 0;
}

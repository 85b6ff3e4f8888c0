// conversion-service: converts uploaded PostScript to PDF.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "app.h"
#include "converter.h"
#include "http_service.h"
#include "options.h"
#include "store.h"
#include "sweeper.h"
#include "work_folder.h"

namespace fs = std::filesystem;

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

  WorkFolder work;
  if (work.path().empty()) {
    std::perror("conversion-service: cannot make a work folder");
    return 1;
  }
  // A store that is already there may be shared with other instances and
  // keeps its owner's modes; one made here is the service's own.
  std::string storeFolder = options.store.empty() ? work.path() + "/store" : options.store;
  std::error_code error;
  if (fs::create_directories(storeFolder, error))
    fs::permissions(storeFolder, fs::perms::owner_all, fs::perm_options::replace, error);
  fs::create_directories(work.path() + "/jobs", error);
  if (error || !fs::is_directory(storeFolder)) {
    std::cerr << "conversion-service: cannot use the store folder " << storeFolder << "\n";
    return 1;
  }

  PdfStore store(storeFolder, options.keep, options.node);
  Converter converter({work.path() + "/jobs", options.timeout, options.jobs,
                       std::max(16u, options.jobs * 4), options.compiler, options.maxUpload});
  ConversionApp app(options, converter, store, [&] {
    std::string why = converter.Unready();
    return why.empty() ? store.Unready() : why;
  });
  HttpService service(options, app);
  int port = service.Bind(options.host, options.port);
  if (port < 0) {
    std::cerr << "conversion-service: cannot listen on " << options.host << ":" << options.port << "\n";
    return 1;
  }
  std::cerr << "conversion-service: listening on " << options.host << ":" << port << std::endl;

  std::optional<Sweeper> sweeper;
  if (options.sweep) sweeper.emplace(store);
  std::thread stopper([&] {
    int received;
    sigwait(&stopSignals, &received);
    converter.Shutdown();
    service.Stop();
  });
  service.Run();
  // The server may also have stopped by itself; make sure the stopper ends.
  ::kill(::getpid(), SIGTERM);
  stopper.join();
  std::cerr << "conversion-service: stopped" << std::endl;
  return 0;
}

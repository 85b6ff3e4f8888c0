// conversion-service: converts uploaded PostScript to PDF.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "budget.h"
#include "capacity_plan.h"
#include "class_app.h"
#include "class_printer.h"
#include "conversion_app.h"
#include "converter.h"
#include "front.h"
#include "metrics.h"
#include "metrics_page.h"
#include "options.h"
#include "pdf_store.h"
#include "pending_downloads.h"
#include "previewer.h"
#include "sql_class_store.h"
#include "sql_database.h"
#include "store_space.h"
#include "sweeper.h"
#include "unreachable_class_store.h"
#include "work_folder.h"

namespace fs = std::filesystem;

namespace {

// What happens after the first stop signal; a second one stops at once.
struct DrainPlan {
  sigset_t signals;
  std::chrono::seconds grace;    // serving on while /readyz says 503
  std::chrono::seconds timeout;  // of one conversion, which may still run
};

// Waits up to `wait` for one of the blocked signals and takes it; true if
// one came. The signals are read from a descriptor, so waiting is a poll.
bool SignalWithin(const sigset_t& signals, std::chrono::milliseconds wait) {
  int fd = ::signalfd(-1, &signals, SFD_CLOEXEC);
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool came = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{fd, POLLIN, 0};
    int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    if (polled < 0 && errno != EINTR) break;
    if (polled > 0) {
      signalfd_siginfo info;
      came = ::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
      break;
    }
  }
  ::close(fd);
  return came;
}

void Drain(const DrainPlan& plan, std::atomic<bool>& draining, Front& front, Converter& converter,
           std::initializer_list<Previewer*> drawers, PendingDownloads& downloads) {
  int received;
  sigwait(&plan.signals, &received);
  draining = true;
  auto stopNow = [&] {
    converter.Shutdown();
    for (Previewer* drawer : drawers) drawer->Shutdown();
    front.StopListening();
    front.CloseUnfinished();
  };
  if (SignalWithin(plan.signals, plan.grace)) return stopNow();
  // New conversions are refused; running and waiting ones finish and are
  // answered, and what still runs after one conversion's time limit is
  // stopped. Pages and downloads are served on until every PDF whose link
  // was given out is fetched, or its time to be fetched is over.
  converter.Drain();
  const auto deadline = std::chrono::steady_clock::now() + plan.timeout + std::chrono::seconds(5);
  // Looked at before each wait, so that a service with nothing left to do
  // stops at once.
  for (;;) {
    const SlotLevels slots = converter.Slots();
    const bool converting = slots.busy + slots.waiting > 0;
    if (converting && std::chrono::steady_clock::now() > deadline) return stopNow();
    if (!converting && downloads.Pending() == 0) break;
    if (SignalWithin(plan.signals, std::chrono::milliseconds(100))) return stopNow();
  }
  // The balancer's retries go elsewhere once the listener is closed. The
  // answers still going out finish while they are taken at 64 KiB/s over
  // 5 s, and are cut when slower (ClientWatch): a download that has begun
  // is not lost.
  front.StopListening();
  front.CloseUnfinished();
  while (!front.Idle()) {
    if (SignalWithin(plan.signals, std::chrono::milliseconds(100))) return stopNow();
  }
  // Nothing converts any more: the Ghostscripts that wait for jobs end now,
  // while the threads stop, rather than after them.
  converter.Shutdown();
}

// Where the classes are kept, as the options say: in PostgreSQL, in a
// folder of their own, or in the store's classes/ folder, which in the
// private store of a plain start lasts only for the run.
struct ClassPlace {
  std::string where;
  bool forTheRun = false;
};

ClassPlace ClassPlaceOf(const ServiceOptions& options, const std::string& storeFolder) {
  if (!options.database.empty()) return {options.database};
  if (!options.data.empty()) return {options.data};
  return {storeFolder + "/" + std::string(kClassesFolder), options.store.empty()};
}

ClassLimits ClassLimitsOf(const ServiceOptions& options) {
  ClassLimits limits;
  limits.handins = options.classHandins;
  limits.keep = options.classKeep;
  return limits;
}

// Connections to the classes' database at once, for the workers that
// answer class routes.
constexpr unsigned kClassConnections = 8;

// The classes' store the options ask for; nullptr, told, where the start
// must fail. Without classes (--no-classes) no database is opened: making
// a run's own one and its tables would be most of a plain start's cost.
std::unique_ptr<ClassStore> KeptClasses(const ServiceOptions& options, const ClassPlace& place) {
  if (!options.classes)
    return std::make_unique<UnreachableClassStore>("classes are not kept here (--no-classes)");
  try {
    return OpenClassStore(place.where, ClassLimitsOf(options), WallClock(), kClassConnections,
                          place.forTheRun ? Durability::kForTheRun : Durability::kDurable);
  } catch (const SqlError& error) {
    std::cerr << "conversion-service: cannot keep classes: " << error.what() << "\n";
    // A place named by --data or --database is the operator's to mend; in
    // the store's own folder, the store is as unusable as the classes, and
    // the service goes on as it did before it kept classes, and says so.
    if (!options.data.empty() || !options.database.empty()) return nullptr;
    return std::make_unique<UnreachableClassStore>(error.what());
  }
}

// A class's hand-ins are drawn as a preview is, in slots of their own, so
// that 30 pupils handing in together never wait for the class's previews.
constexpr unsigned kHandInSlots = 2;
constexpr unsigned kHandInsWaiting = 64;
constexpr std::chrono::seconds kHandInWait{10};
// A print draws each pupil's code again, to the whole print's line limit,
// a few at a time; its SVG is read back in memory.
constexpr unsigned kPrintSlots = 4;
constexpr size_t kMostPrintSvg = 256u << 20;
constexpr std::chrono::seconds kPrintDrawTime{20};

// Everything the service runs, made in the order each needs the others.
struct Parts {
  Parts(const ServiceOptions& options, const CapacityPlan& plan, const std::string& work,
        const std::string& storeFolder, ClassStore& classes, bool classesForTheRun);

  PdfStore store;
  Metrics metrics;
  Converter converter;
  Budget memory;
  MetricsPage metricsPage;
  Previewer previewer;
  PendingDownloads downloads;
  Budget files;
  std::atomic<bool> draining{false};
  ClassStore& classes;
  Previewer handInDrawer;
  Previewer printDrawer;
  ClassPrinter printer;
  ClassApp classApp;
  ConversionApp app;

 private:
  // Why the service should get no new work now, or nullopt.
  std::optional<Reason> Unready();
  Levels LevelsNow();
};

Parts::Parts(const ServiceOptions& options, const CapacityPlan& plan, const std::string& work,
             const std::string& storeFolder, ClassStore& classStore, bool classesForTheRun)
    : store(storeFolder, options.keep, options.node, options.maxPdf, options.storeQuota),
      converter({work + "/jobs", options.timeout, plan.jobs, plan.waiting, options.compiler,
                 options.maxUpload, options.paper, options.maxPdf, options.warm, options.refill,
                 !options.startedAhead, "", 0, options.maxPages},
                &metrics),
      memory(options.memoryBudget),
      metricsPage(metrics, [this] { return LevelsNow(); }),
      previewer({.workFolder = work + "/previews",
                 .compiler = converter.compiler(),
                 .paper = options.paper,
                 .slots = plan.previewSlots,
                 .maxWaiting = plan.previewWaiting,
                 .maxWholeSvg = options.maxPdf}),
      downloads(options.drainFetch),
      files(plan.descriptors.files),
      classes(classStore),
      handInDrawer({.workFolder = work + "/previews",
                    .compiler = converter.compiler(),
                    .paper = options.paper,
                    .slots = kHandInSlots,
                    .maxWaiting = kHandInsWaiting,
                    .maxWait = kHandInWait}),
      printDrawer({.workFolder = work + "/previews",
                   .compiler = converter.compiler(),
                   .paper = options.paper,
                   .slots = kPrintSlots,
                   .maxWaiting = plan.jobs + plan.waiting,
                   .maxWait = options.timeout,
                   .timeout = kPrintDrawTime,
                   .maxLines = options.maxLines,
                   .maxBytes = kMostPrintSvg,
                   .maxSvg = kMostPrintSvg}),
      printer(converter, printDrawer, options.paper, kPrintSlots),
      classApp({.limits = ClassLimitsOf(options),
                .trustedProxy = options.trustedProxy,
                .paper = options.paper,
                .codeMirror = options.codeMirror,
                .qrCode = options.qrCode,
                .forTheRun = classesForTheRun,
                .maxLines = options.maxLines,
                .joins = {}},
               classes, handInDrawer, printer, &metrics),
      app(
          {.maxUpload = options.maxUpload,
           .paper = options.paper,
           .trustedProxy = options.trustedProxy,
           .codeMirror = options.codeMirror,
           .qrCode = options.qrCode},
          converter, store, [this] { return Unready(); },
          options.metricsHost.empty() ? &metricsPage : nullptr, &previewer, &downloads, &classApp) {
}

std::optional<Reason> Parts::Unready() {
  if (draining) return Reason::kDraining;
  // Full for every client, not one client at its share.
  if (files.Full()) return Reason::kNoFileLeft;
  if (memory.Full()) return Reason::kNoMemoryLeft;
  std::optional<Reason> why = converter.Unready();
  return why ? why : store.Unready();
}

// The Ghostscripts started ahead, or the forked interpreters: whichever
// runs the jobs.
Levels Parts::LevelsNow() {
  const StoreUsage usage = store.Usage();
  Levels levels{converter.Slots(), usage.pdfs, usage.bytes, std::nullopt, memory.held()};
  if (const std::optional<ForkedFigures> forked = converter.Forked()) {
    levels.forked = ForkedLevels{forked->running, forked->starts, forked->forks};
  } else {
    const WarmFigures warm = converter.Warm();
    levels.warm = WarmPoolLevels{warm.waiting, warm.busy};
  }
  try {
    levels.classesOpen = classes.OpenClasses();
  } catch (const SqlError&) {
    // Told by the class routes' answers; the other figures stand.
  }
  return levels;
}

// Deletes the expired classes now and then; a database out of reach is
// tried again the next time.
void SweepClasses(std::optional<Sweeper>& sweeper, ClassStore& classes, std::chrono::seconds keep) {
  sweeper.emplace(
      [&classes] {
        try {
          classes.Expire();
        } catch (const SqlError& error) {
          std::cerr << "conversion-service: cannot delete expired classes: " << error.what()
                    << std::endl;
        }
      },
      std::clamp<std::chrono::seconds>(keep, std::chrono::seconds(1), std::chrono::seconds(60)));
}

// The main listener's: the limits from the options and the plan.
FrontSettings MainFront(const ServiceOptions& options, const CapacityPlan& plan, Parts& parts,
                        const std::string& work) {
  FrontSettings settings;
  settings.observer = &parts.metrics;
  settings.files = &parts.files;
  settings.memory = &parts.memory;
  settings.descriptors = plan.descriptors;
  settings.head.maxBody = options.maxUpload;
  settings.maxPerPeer = options.maxPerPeer;
  settings.bodyFolder = work;
  settings.node = options.node;
  settings.trustedProxy = options.trustedProxy;
  settings.workers = plan.workers;
  return settings;
}

// /metrics alone on --metrics-listen, started before the main listener
// says it listens.
bool ServeMetrics(const ServiceOptions& options, const CapacityPlan& plan, Parts& parts,
                  std::optional<Front>& front) {
  FrontSettings settings;
  settings.head.maxBody = 0;
  settings.workers = 2;
  settings.observer = &parts.metrics;
  settings.descriptors = plan.descriptors;
  front.emplace(settings, parts.metricsPage);
  if (front->Bind(options.metricsHost, options.metricsPort) >= 0 && front->Start()) return true;
  std::cerr << "conversion-service: cannot listen on " << options.metricsHost << ":"
            << options.metricsPort << " for /metrics\n";
  return false;
}

// Whether `folder` is there or could be made, with its parents. One made
// here is only its owner's when `ownModes`; each step has its own error, so
// that a failed chmod is not forgotten behind a later success.
bool UsableFolder(const std::string& folder, bool ownModes) {
  std::error_code made, moded;
  const bool created = fs::create_directories(folder, made);
  if (created && ownModes)
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, moded);
  return !made && !moded && fs::is_directory(folder);
}

// The store's folder, once it and the work folder's are there; nullopt,
// told, when one cannot be used. A store that is already there may be
// shared with other instances and keeps its owner's modes; one made here
// is the service's own.
std::optional<std::string> MakeFolders(const ServiceOptions& options, const WorkFolder& work) {
  if (work.path().empty()) {
    std::perror("conversion-service: cannot make a work folder");
    return std::nullopt;
  }
  std::string storeFolder = options.store.empty() ? work.path() + "/store" : options.store;
  if (!UsableFolder(storeFolder, /*ownModes=*/true)) {
    std::cerr << "conversion-service: cannot use the store folder " << storeFolder << "\n";
    return std::nullopt;
  }
  for (const char* part : {"/jobs", "/previews"}) {
    if (!UsableFolder(work.path() + part, false)) {
      std::cerr << "conversion-service: cannot make " << work.path() << part << "\n";
      return std::nullopt;
    }
  }
  return storeFolder;
}

// The signals are taken by one thread, so every thread started from here
// on has them blocked.
sigset_t BlockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, signal);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return stopSignals;
}

// Says where it listens, in the log and on --ready-fd; false when the
// descriptor cannot be written.
bool TellListening(const ServiceOptions& options, int port) {
  std::cerr << "conversion-service: listening on " << options.host << ":" << port << std::endl;
  if (options.readyFd < 0) return true;
  const std::string ready = "listening on " + options.host + ":" + std::to_string(port) + "\n";
  const bool told =
      ::write(options.readyFd, ready.data(), ready.size()) == static_cast<ssize_t>(ready.size());
  ::close(options.readyFd);
  if (!told)
    std::cerr << "conversion-service: cannot write to --ready-fd " << options.readyFd << "\n";
  return told;
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions parsed = ParseOptions(argc, argv);
  if (!parsed.options) {
    std::fputs(parsed.message.c_str(), parsed.status == 0 ? stdout : stderr);
    return parsed.status;
  }
  const ServiceOptions& options = *parsed.options;
  // The Ghostscripts that wait for work start before the ready line is
  // written; they must not hold the descriptor open after it is closed.
  if (options.readyFd >= 0) ::fcntl(options.readyFd, F_SETFD, FD_CLOEXEC);
  const sigset_t stopSignals = BlockStopSignals();
  const CapacityPlan plan = PlanCapacity(options.jobs, PlanDescriptors().all);
  WorkFolder work;
  const std::optional<std::string> storeFolder = MakeFolders(options, work);
  if (!storeFolder) return 1;

  const ClassPlace classPlace = ClassPlaceOf(options, *storeFolder);
  const std::unique_ptr<ClassStore> classes = KeptClasses(options, classPlace);
  if (!classes) return 1;

  Parts parts(options, plan, work.path(), *storeFolder, *classes, classPlace.forTheRun);
  std::optional<Front> metricsFront;
  if (!options.metricsHost.empty() && !ServeMetrics(options, plan, parts, metricsFront)) return 1;
  Front front(MainFront(options, plan, parts, work.path()), parts.app);
  const int port = front.Bind(options.host, options.port);
  if (port < 0 || !front.Start()) {
    std::cerr << "conversion-service: cannot listen on " << options.host << ":" << options.port
              << "\n";
    return 1;
  }
  if (!TellListening(options, port)) return 1;

  std::optional<Sweeper> sweeper, classSweeper;
  if (options.sweep) {
    sweeper.emplace(parts.store);
    if (options.classes) SweepClasses(classSweeper, *classes, options.classKeep);
  }
  Drain(DrainPlan{stopSignals, options.drainGrace, options.timeout}, parts.draining, front,
        parts.converter, {&parts.previewer, &parts.handInDrawer, &parts.printDrawer},
        parts.downloads);
  front.Stop();
  std::cerr << "conversion-service: stopped" << std::endl;
  return 0;
}

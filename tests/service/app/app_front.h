// The whole service in this process, without main's options and signals:
// the app, the converter, the previewer, the store and the metrics behind
// a front on a free port, wired as the program wires them. For tests of
// what the service answers on the wire that need no process of their own.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "budget.h"
#include "conversion_app.h"
#include "converter.h"
#include "front.h"
#include "metrics.h"
#include "metrics_page.h"
#include "pdf_store.h"
#include "previewer.h"
#include "service_fixture.h"
#include "temp_dir.h"

// The parts of the service are members that are built in the order they are declared, the later
// ones holding references to the earlier ones. The front comes last among them and is bound and
// started in the constructor's body, so a fixture that was constructed is already listening on
// `port`. A few settings feed several parts at once: `jobs` sizes the converter, the previewer and
// the front's workers, and `maxUpload` goes to the front, the app and the converter alike.
// Destruction runs backwards, so the front goes before everything it calls.
struct AppFrontSettings {
  size_t maxUpload = 64u << 20;
  unsigned jobs = 1;
  unsigned maxPerPeer = 32;
  size_t memoryBudget = 256u << 20;
  std::string bodyFolder{};  // empty: a folder of the fixture's own
};

class AppFront : public ServiceWire<AppFront> {
 public:
  explicit AppFront(AppFrontSettings settings = {})
      : settings_(std::move(settings)),
        memory_(settings_.memoryBudget),
        front_(FrontOptions(), app_) {
    port = front_.Bind("127.0.0.1", 0);
    // Throwing here still destroys the members already built, the temporary folder among them.
    if (port <= 0 || !front_.Start()) throw std::runtime_error("the front did not start");
  }

 private:
  static std::string Made(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    return folder;
  }
  // At least 16: one job gives 16 places, eight jobs give 32. The converter's queue and the
  // front's worker count both use it and must agree.
  unsigned Waiting() const { return std::max(16u, settings_.jobs * 4); }
  FrontSettings FrontOptions() {
    FrontSettings front;
    front.observer = &metrics_;
    front.memory = &memory_;
    front.head.maxBody = settings_.maxUpload;
    front.maxPerPeer = settings_.maxPerPeer;
    front.bodyFolder = settings_.bodyFolder.empty() ? dir_.path() : settings_.bodyFolder;
    // Reads previewer_, so front_ has to be declared after it. With one job this is 1 + 16 + 4 =
    // 21 workers besides the previewer's capacity.
    front.workers = settings_.jobs + Waiting() + previewer_.capacity() + 4;
    return front;
  }
  AppSettings AppOptions() const {
    AppSettings app;
    app.maxUpload = settings_.maxUpload;
    return app;
  }
  PreviewSettings Previews() {
    PreviewSettings previews;
    previews.workFolder = Made(dir_ / "previews");
    previews.compiler = COMPILER_PROGRAM;
    previews.slots = std::max(2u, settings_.jobs / 2);
    previews.maxWaiting = previews.slots * 4;
    return previews;
  }

  const AppFrontSettings settings_;
  TempDir dir_;
  PdfStore store_{Made(dir_ / "store"), std::chrono::hours(1)};
  Metrics metrics_;
  Converter converter_{{Made(dir_ / "jobs"), std::chrono::seconds(60), settings_.jobs, Waiting(),
                        COMPILER_PROGRAM, settings_.maxUpload},
                       &metrics_};
  Budget memory_;
  MetricsPage metricsPage_{metrics_, [this] {
                             StoreUsage usage = store_.Usage();
                             return Levels{converter_.Slots(), usage.pdfs,     usage.bytes,
                                           std::nullopt,       memory_.held(), std::nullopt};
                           }};
  Previewer previewer_{Previews()};
  // An empty reason means ready. The spent budget is asked about first, so it is the reason given
  // even when the converter or the store has one too.
  ConversionApp app_{AppOptions(),
                     converter_,
                     store_,
                     [this]() -> std::optional<Reason> {
                       if (memory_.Spent()) return Reason::kNoMemoryLeft;
                       std::optional<Reason> why = converter_.Unready();
                       return why ? why : store_.Unready();
                     },
                     &metricsPage_,
                     &previewer_};
  Front front_;

 public:
  int port = -1;
};

// The service's figures for operators, served as GET /metrics in
// Prometheus's text format: counters and histograms kept as the requests
// go by, and levels (slots, store) read when scraped. Requests are
// counted by their route's label (routes.h), refusals and conversions by
// their reason's (reason_table.h).
#pragma once

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/histogram.h>
#include <prometheus/metric_family.h>
#include <prometheus/registry.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "class_app.h"
#include "conversion_observer.h"
#include "conversion_result.h"
#include "front_observer.h"

// The warm Ghostscript processes, when the service keeps some.
struct WarmPoolLevels {
  unsigned idle = 0;
  unsigned busy = 0;
};

// The forked interpreters, when the service uses them.
struct ForkedLevels {
  unsigned running = 0;
  unsigned long long starts = 0;  // restarts included
  unsigned long long forks = 0;
};

// Figures read at each scrape.
struct Levels {
  SlotLevels slots;
  uint64_t storeFiles = 0;  // PDFs kept
  uint64_t storeBytes = 0;  // every file in the store
  std::optional<WarmPoolLevels> warm;
  std::optional<uint64_t> answersHeld{};  // bytes, in the memory budget
  std::optional<uint64_t> classesOpen{};  // when the classes' database answers
  std::optional<ForkedLevels> forked{};
};

// The families for `levels`, as the text format shows them.
std::vector<prometheus::MetricFamily> LevelFamilies(const Levels& levels);

class Metrics : public FrontObserver, public ConversionObserver, public ClassObserver {
 public:
  Metrics();

  void Answered(std::string_view target, int status) override;
  void Converted(const ConversionTimes& times, std::optional<Reason> failure) override;
  void Refused(Reason reason) override;
  void HandedIn(std::optional<Reason> refusal) override;

  // Everything counted, and `levels`, in the text format (version 0.0.4).
  std::string Text(const Levels& levels) const;

 private:
  prometheus::Registry registry_;
  prometheus::Family<prometheus::Counter>& requests_;
  prometheus::Family<prometheus::Counter>& conversions_;
  prometheus::Family<prometheus::Counter>& handIns_;
  prometheus::Family<prometheus::Counter>& ghostscripts_;
  prometheus::Histogram& conversionSeconds_;
  prometheus::Histogram& queueSeconds_;
  std::map<std::string, prometheus::Counter*> refused_;  // by kind
};

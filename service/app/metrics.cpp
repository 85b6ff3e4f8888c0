/*
 * Counts what the service does and writes it out in Prometheus's text format. The constructor
 * registers the counters and histograms and creates the series whose labels are known; the
 * observer methods then raise them as requests, conversions, hand-ins and refusals go by. Text
 * collects them and appends the families that LevelFamilies builds from the levels of that scrape,
 * which never enter the registry. Constructor and observers must take a counter's label from the
 * same column of the reason and path tables.
 */
#include "metrics.h"

#include <prometheus/text_serializer.h>

#include <algorithm>
#include <sstream>

#include "ghostscript_paths.h"
#include "reason_table.h"
#include "request_head.h"
#include "routes.h"
#include "text.h"

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// The labels the table's rows are counted under in `counted`, each once,
// in the table's order.
std::vector<std::string> LabelsOf(Counted counted) {
  std::vector<std::string> labels;
  for (const ReasonRow& row : ReasonRows()) {
    // Several reasons may share a metric label; the linear search drops repeats without sorting,
    // which keeps the table's order.
    if (row.counted == counted &&
        std::find(labels.begin(), labels.end(), row.metric) == labels.end())
      labels.emplace_back(row.metric);
  }
  return labels;
}

MetricFamily Gauge(std::string name, std::string help, double value) {
  ClientMetric metric;
  metric.gauge.value = value;
  return {std::move(name), std::move(help), MetricType::Gauge, {metric}};
}

// Seconds: from a quick drawing to the longest --timeout anyone sets.
const prometheus::Histogram::BucketBoundaries kConversionBuckets = {0.05, 0.1, 0.25, 0.5, 1,  2.5,
                                                                    5,    10,  30,   60,  120};
const prometheus::Histogram::BucketBoundaries kQueueBuckets = {0.001, 0.01, 0.1, 0.5, 1,
                                                               2.5,   5,    10,  30,  60};

}  // namespace

std::vector<MetricFamily> LevelFamilies(const Levels& levels) {
  // These are present at each scrape, the ones below only when their optional is set. A gauge
  // holds a double, which is exact for whole numbers up to 2^53, about 9 PB for the byte counts.
  std::vector<MetricFamily> families = {
      Gauge("turtle2pdf_slots", "Conversions this instance runs at once (--jobs).",
            levels.slots.jobs),
      Gauge("turtle2pdf_slots_busy", "Conversions running now.", levels.slots.busy),
      Gauge("turtle2pdf_slots_waiting", "Conversions waiting for a slot now.",
            levels.slots.waiting),
      Gauge("turtle2pdf_store_files",
            "PDFs in the store. A shared store is counted by every instance that uses it: "
            "take one instance's figure, do not sum them.",
            static_cast<double>(levels.storeFiles)),
      Gauge("turtle2pdf_store_bytes",
            "Bytes of every file in the store. A shared store is counted by every instance "
            "that uses it: take one instance's figure, do not sum them.",
            static_cast<double>(levels.storeBytes)),
  };
  if (levels.warm) {
    families.push_back(Gauge("turtle2pdf_warm_ghostscripts_idle",
                             "Started Ghostscript processes waiting for a conversion.",
                             levels.warm->idle));
    families.push_back(Gauge("turtle2pdf_warm_ghostscripts_busy",
                             "Started Ghostscript processes converting now.", levels.warm->busy));
  }
  // Without a figure the series is missing for this scrape, where a 0 would claim that no class is
  // open.
  if (levels.classesOpen)
    families.push_back(Gauge("turtle2pdf_classes_open",
                             "Classes that take hand-ins now. A shared database is counted by "
                             "every instance that uses it: take one instance's figure.",
                             static_cast<double>(*levels.classesOpen)));
  if (levels.forked) {
    families.push_back(Gauge("turtle2pdf_forked_interpreters_running",
                             "Forked interpreters (zygotes) running now, ready to fork a job.",
                             levels.forked->running));
    families.push_back(Gauge("turtle2pdf_forked_interpreter_starts",
                             "Forked interpreters started since the service started, "
                             "restarts included.",
                             static_cast<double>(levels.forked->starts)));
  }
  if (levels.answersHeld)
    families.push_back(Gauge("turtle2pdf_answers_held_bytes",
                             "Bytes of answers held in memory until their clients take them, "
                             "counted against --memory-budget.",
                             static_cast<double>(*levels.answersHeld)));
  return families;
}

// `registry_` has to be declared before the families and histograms, as members are built in the
// order of their declaration and each initialiser here registers with it. The registry owns them;
// the class keeps references.
Metrics::Metrics()
    : requests_(prometheus::BuildCounter()
                    .Name("turtle2pdf_http_requests_total")
                    .Help("Requests answered, by route and HTTP status.")
                    .Register(registry_)),
      conversions_(prometheus::BuildCounter()
                       .Name("turtle2pdf_conversions_total")
                       .Help("Conversions asked for, by how they ended.")
                       .Register(registry_)),
      handIns_(prometheus::BuildCounter()
                   .Name("turtle2pdf_class_handins_total")
                   .Help("Hand-ins to a class, by how they ended: stored, or the code of the "
                         "refusal.")
                   .Register(registry_)),
      ghostscripts_(prometheus::BuildCounter()
                        .Name("turtle2pdf_ghostscript_runs_total")
                        .Help("Conversions' PDFs by the Ghostscript that made them: forked (a "
                              "child of the forked interpreter), fresh (one started for the "
                              "job while the forked interpreter did not run), started_ahead "
                              "(--warm, --no-refill).")
                        .Register(registry_)),
      conversionSeconds_(prometheus::BuildHistogram()
                             .Name("turtle2pdf_conversion_seconds")
                             .Help("Time a conversion held its slot: compiling, Ghostscript, "
                                   "the preview and storing.")
                             .Register(registry_)
                             .Add({}, kConversionBuckets)),
      queueSeconds_(prometheus::BuildHistogram()
                        .Name("turtle2pdf_queue_seconds")
                        .Help("Time a conversion waited for a slot.")
                        .Register(registry_)
                        .Add({}, kQueueBuckets)) {
  // Every series that is known in advance is there from the start, at 0.
  conversions_.Add({{"outcome", "stored"}});
  // Prometheus works out increases from two samples, so a series that first appeared at 1 would
  // hide its first event.
  for (const std::string& outcome : LabelsOf(Counted::kConversions))
    conversions_.Add({{"outcome", outcome}});
  handIns_.Add({{"outcome", "stored"}});
  // Hand-ins are labelled by the refusal's code, conversions and connections by the row's metric.
  // HandedIn has to match, or the zeros made here would stand beside separate series.
  for (Reason refusal : HandInRefusals())
    handIns_.Add({{"outcome", std::string(RowOf(refusal).code)}});
  // A path without a metric gets no series; Converted in turn skips kNone before it reads the row.
  for (const GhostscriptPathRow& row : GhostscriptPathRows()) {
    if (!row.metric.empty()) ghostscripts_.Add({{"path", std::string(row.metric)}});
  }
  const HeadLimits head;
  auto& refused =
      prometheus::BuildCounter()
          .Name("turtle2pdf_connections_refused_total")
          .Help(
              "Connections refused or cut before an answer: per_peer (over "
              "--max-per-peer), slow (head or body too slow), head_too_large (over " +
              std::to_string(head.maxFields) + " fields or " + FormatBytes(head.maxHeadBytes) +
              "), library (a head the HTTP library refused itself: over its "
              "memory, malformed, or an unknown HTTP version).")
          .Register(registry_);
  // Only these kinds are ever counted. The pointers stay good because the registry keeps the
  // counters as long as this object lives, and the map does not change after this, so Refused can
  // read it without a lock.
  for (const std::string& kind : LabelsOf(Counted::kConnections))
    refused_.emplace(kind, &refused.Add({{"kind", kind}}));
}

void Metrics::Answered(std::string_view target, int status) {
  // Add gives back the series with these labels, or makes it. A new label value means a new series
  // kept in memory, hence the route's label and not the target itself.
  requests_.Add({{"route", std::string(RouteLabel(target))}, {"status", std::to_string(status)}})
      .Increment();
}

void Metrics::Converted(const ConversionTimes& times, std::optional<Reason> failure) {
  conversions_.Add({{"outcome", failure ? std::string(RowOf(*failure).metric) : "stored"}})
      .Increment();
  if (times.ghostscript != GhostscriptPath::kNone)
    ghostscripts_.Add({{"path", std::string(RowOf(times.ghostscript).metric)}}).Increment();
  // A conversion that never ran has an outcome but no times; observing zeros would pull both
  // histograms down.
  if (!times.ran) return;
  queueSeconds_.Observe(times.queued.count());
  conversionSeconds_.Observe(times.running.count());
}

void Metrics::HandedIn(std::optional<Reason> refusal) {
  handIns_.Add({{"outcome", refusal ? std::string(RowOf(*refusal).code) : "stored"}}).Increment();
}

void Metrics::Refused(Reason reason) {
  auto counter = refused_.find(std::string(RowOf(reason).metric));
  // A reason whose metric is not among the connection kinds is passed over; operator[] would add a
  // null pointer here.
  if (counter != refused_.end()) counter->second->Increment();
}

std::string Metrics::Text(const Levels& levels) const {
  std::vector<MetricFamily> families = registry_.Collect();
  std::vector<MetricFamily> read = LevelFamilies(levels);
  families.insert(families.end(), read.begin(), read.end());
  std::ostringstream text;
  prometheus::TextSerializer().Serialize(text, families);
  return text.str();
}

#include "metrics.h"

#include <prometheus/text_serializer.h>

#include <sstream>

#include "request_head.h"

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

struct RouteName {
  std::string_view path;
  bool prefix;  // every path that begins with `path`
};

// Every route the service answers; anything else is "other".
constexpr RouteName kRoutes[] = {
    {"/", false},
    {"/convert.cgi", false},
    {"/turtle", false},
    {"/turtle/preview", false},
    {"/zip", false},
    {"/openapi.json", false},
    {"/tgetfile/", true},
    {"/static/", true},
    {"/examples/", true},
    {"/codemirror/", true},
    {"/favicon.svg", false},
    {"/favicon.ico", false},
    {"/healthz", false},
    {"/readyz", false},
    {"/metrics", false},
};

constexpr std::string_view kRefusalKinds[kRefusals] = {"per_peer", "slow", "head_too_large",
                                                       "library"};

std::string OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kStored:
      return "stored";
    case Outcome::kBusy:
      return "busy";
    case Outcome::kOutOfDisk:
      return "out_of_disk";
    case Outcome::kNotPostScript:
      return "not_postscript";
    case Outcome::kCompileError:
      return "compile_error";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kAbandoned:
      return "abandoned";
    case Outcome::kUnavailable:
      return "unavailable";
  }
  return "failed";
}

constexpr Outcome kOutcomes[] = {
    Outcome::kStored,       Outcome::kBusy,   Outcome::kOutOfDisk, Outcome::kNotPostScript,
    Outcome::kCompileError, Outcome::kFailed, Outcome::kAbandoned, Outcome::kUnavailable};

// The labels of GhostscriptPath's values but kNone, in their order.
constexpr const char* kGhostscriptPaths[] = {"forked", "fresh", "started_ahead"};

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

std::string_view RouteOf(std::string_view target) {
  const std::string path = SplitTarget(target).path;  // as the pages see it
  for (const RouteName& route : kRoutes) {
    if (route.prefix ? path.substr(0, route.path.size()) == route.path : path == route.path)
      return route.path;
  }
  return "other";
}

std::vector<MetricFamily> LevelFamilies(const Levels& levels) {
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

Metrics::Metrics()
    : requests_(prometheus::BuildCounter()
                    .Name("turtle2pdf_http_requests_total")
                    .Help("Requests answered, by route and HTTP status.")
                    .Register(registry_)),
      conversions_(prometheus::BuildCounter()
                       .Name("turtle2pdf_conversions_total")
                       .Help("Conversions asked for, by how they ended.")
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
  for (Outcome outcome : kOutcomes) conversions_.Add({{"outcome", OutcomeName(outcome)}});
  for (const char* path : kGhostscriptPaths) ghostscripts_.Add({{"path", path}});
  auto& refused = prometheus::BuildCounter()
                      .Name("turtle2pdf_connections_refused_total")
                      .Help(
                          "Connections refused or cut before an answer: per_peer (over "
                          "--max-per-peer), slow (head or body too slow), head_too_large (over 100 "
                          "fields or 64 KiB), library (a head the HTTP library refused "
                          "itself: over 96 KiB, malformed, or an unknown HTTP version).")
                      .Register(registry_);
  for (size_t i = 0; i < kRefusals; ++i)
    refused_[i] = &refused.Add({{"kind", std::string(kRefusalKinds[i])}});
}

void Metrics::Answered(std::string_view target, int status) {
  requests_.Add({{"route", std::string(RouteOf(target))}, {"status", std::to_string(status)}})
      .Increment();
}

void Metrics::Converted(const ConversionTimes& times, Outcome outcome) {
  conversions_.Add({{"outcome", OutcomeName(outcome)}}).Increment();
  if (times.ghostscript != GhostscriptPath::kNone)
    ghostscripts_.Add({{"path", kGhostscriptPaths[static_cast<size_t>(times.ghostscript) - 1]}})
        .Increment();
  if (!times.ran) return;
  queueSeconds_.Observe(times.queued.count());
  conversionSeconds_.Observe(times.running.count());
}

void Metrics::Refused(ConnectionRefusal kind) { refused_[static_cast<size_t>(kind)]->Increment(); }

std::string Metrics::Text(const Levels& levels) const {
  std::vector<MetricFamily> families = registry_.Collect();
  std::vector<MetricFamily> read = LevelFamilies(levels);
  families.insert(families.end(), read.begin(), read.end());
  std::ostringstream text;
  prometheus::TextSerializer().Serialize(text, families);
  return text.str();
}

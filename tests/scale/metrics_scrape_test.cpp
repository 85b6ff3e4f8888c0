// A real Prometheus, with the shipped scrape job, scraping three instances
// directly while the traffic goes through the shipped HAProxy.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "cluster.h"
#include "eventually.h"
#include "fake_http_server.h"
#include "process.h"
#include "round_trips.h"
#include "service_process.h"
#include "temp_dir.h"

namespace {

using std::chrono::seconds;

// Seconds since the Unix epoch with a fraction, the scale that Prometheus uses for time in its
// queries.
double Now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The shipped scrape job, aimed at `targets` and scraping every second.
std::string ScrapeConfig(const std::vector<std::string>& targets) {
  std::optional<std::string> shipped = ReadFile(DEPLOY_DIR "/prometheus.yml");
  if (!shipped) throw std::runtime_error("cannot read " DEPLOY_DIR "/prometheus.yml");
  std::string quoted;
  for (const std::string& target : targets)
    quoted += (quoted.empty() ? "\"" : ", \"") + target + "\"";
  // The list has to stand on one line: the pattern allows neither a line break nor a closing
  // bracket inside it.
  std::regex list(R"(- targets: \[[^\]\n]*\])");
  std::regex interval(R"(scrape_interval: \w+)");
  // regex_replace returns its input unchanged when nothing matches, so without this check the
  // shipped targets or interval would quietly stay in force.
  if (!std::regex_search(*shipped, list) || !std::regex_search(*shipped, interval))
    throw std::runtime_error("the scrape job has no targets line or no scrape_interval");
  std::string config = std::regex_replace(*shipped, list, "- targets: [" + quoted + "]");
  return std::regex_replace(config, interval, "scrape_interval: 1s");
}

// A Prometheus on a loopback port. The constructor returns only once the server reports ready and
// throws otherwise. Its data lies in `folder`, which must outlive it; the test declares its
// TempDir first for that reason.
class Prometheus {
 public:
  Prometheus(const std::string& folder, const std::string& config) {
    const std::string path = folder + "/prometheus.yml";
    WriteFile(path, config);
    // A broken configuration fails here with promtool's own message, instead of as three starts
    // that never become ready.
    ProcessResult check = RunProcess({PROMTOOL_PROGRAM, "check", "config", path});
    if (check.status != 0)
      throw std::runtime_error("promtool check config (" + std::to_string(check.status) + "):\n" +
                               check.out + check.err);
    // A free port may be taken by another test before Prometheus binds it.
    for (int attempt = 0; attempt < 3 && !process_; ++attempt) {
      const std::string free = RefusingUrl();
      port_ = std::stoi(free.substr(free.rfind(':') + 1));
      process_ = std::make_unique<ServiceProcess>(Launch{
          {PROMETHEUS_PROGRAM, "--config.file=" + path, "--storage.tsdb.path=" + folder + "/data",
           "--web.listen-address=127.0.0.1:" + std::to_string(port_)},
          {},
          /*tellsPort=*/false});
      const std::string ready = "http://127.0.0.1:" + std::to_string(port_) + "/-/ready";
      // Dropping a server that is not ready leaves process_ null, which is what keeps the loop
      // going and, after the third attempt, makes the constructor throw.
      if (!AnswersWithin(ready, 200, seconds(20))) process_.reset();
    }
    if (!process_) throw std::runtime_error("Prometheus did not start");
  }

  // The value of a query whose answer is one number; nullopt when it has none.
  std::optional<double> Query(const std::string& query) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(seconds(5));
    auto answer = client.Get("/api/v1/query", httplib::Params{{"query", query}}, {});
    std::smatch value;
    // Matches a result of exactly one series, since the list must close right after the first
    // value. Prometheus sends the value as a string after its timestamp: [1700000000.1,"18"] gives
    // 18. The raw string needs its own delimiter because the pattern itself contains a parenthesis
    // followed by a quote.
    static const std::regex one(
        R"re("result":\[\{"metric":\{[^}]*\},"value":\[[0-9.]+,"([^"]+)"\]\}\])re");
    if (!answer || answer->status != 200 || !std::regex_search(answer->body, value, one))
      return std::nullopt;
    return std::stod(value[1]);
  }

 private:
  int port_ = 0;
  std::unique_ptr<ServiceProcess> process_;
};

TEST(MetricsScrape, PrometheusCountsEveryConversionMadeThroughTheBalancer) {
  TempDir dir;
  Cluster cluster(Placement::kOwnerRouted, dir.path());
  std::vector<std::string> targets;
  for (int i = 0; i < Cluster::kSize; ++i) targets.push_back(cluster.instance(i).address());
  Prometheus prometheus(dir.path(), ScrapeConfig(targets));

  constexpr int kTrips = 18;
  std::vector<Trip> trips = RunLoad(kTrips, 6, seconds(120), [&](int index, TripStages& stages) {
    return CurlTrip(cluster.balancer().url(), dir.path(), index, stages);
  });
  // Read after RunLoad has joined its workers, so every trip has ended by now.
  const double lastConversion = Now();
  int converted = 0;
  for (const Trip& trip : trips) {
    EXPECT_TRUE(trip.ok) << "trip " << trip.index << ": " << trip.failure;
    // A link in the answer page shows that the conversion was made, even if the download after it
    // failed.
    converted += trip.link.empty() ? 0 : 1;
  }
  ASSERT_EQ(converted, kTrips);

  // Every instance scraped since the last conversion ended.
  char after[64];
  // Fixed notation with three decimals, as Prometheus keeps time in milliseconds.
  std::snprintf(after, sizeof after, "%.3f", lastConversion);
  const std::string scrapedSince =
      "count(timestamp(up{job=\"turtle2pdf\"} == 1) > " + std::string(after) + ")";
  // A count over no series gives an empty result rather than 0. Query then returns nullopt, which
  // never equals the cluster's size, so the wait goes on.
  ASSERT_TRUE(Eventually([&] { return prometheus.Query(scrapedSince) == Cluster::kSize; },
                         seconds(30), std::chrono::milliseconds(200)))
      << "not every instance was scraped after the last conversion";

  // Each instance counts only its own work, so the sum is what must match. Both sums being equal
  // to `converted` means that no conversion had another outcome. A missing series fails too, as
  // nullopt equals no number.
  EXPECT_EQ(prometheus.Query("sum(turtle2pdf_conversions_total)"), converted);
  EXPECT_EQ(prometheus.Query("sum(turtle2pdf_conversions_total{outcome=\"stored\"})"), converted);
  // Each PDF was stored and fetched once, by its own instance.
  EXPECT_EQ(prometheus.Query("sum(turtle2pdf_store_files)"), converted);
  // CurlTrip fetches each link once, so 18 links must show as 18 answers with status 200.
  EXPECT_EQ(
      prometheus.Query("sum(turtle2pdf_http_requests_total{route=\"/tgetfile/\",status=\"200\"})"),
      converted);
}

TEST(MetricsScrape, TheBalancerRefusesMetricsFromOutside) {
  TempDir dir;
  Cluster cluster(Placement::kSharedStore, dir.path());
  const std::string base = cluster.balancer().url();
  // The instance itself does serve its metrics, so the 403s below are the balancer's doing and not
  // a missing page.
  EXPECT_TRUE(
      AnswersWithin("http://" + cluster.instance(0).address() + "/metrics", 200, seconds(0)));
  // %6d and %6D stand for "m" and %65 for "e", so the last two paths are other spellings of
  // /metrics, which a comparison of the raw path would miss.
  for (const char* path : {"/metrics", "/metrics?format=text", "/%6detrics", "/%6D%65trics"})
    EXPECT_TRUE(AnswersWithin(base + path, 403, seconds(0))) << path;
  // Another path still passes, so the balancer refuses the metrics and not everything.
  EXPECT_TRUE(AnswersWithin(base + "/healthz", 200, seconds(0)));
}

}  // namespace

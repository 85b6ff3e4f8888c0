// The figures for operators: the routes they are counted under, and the
// text format as Prometheus's own checker reads it.
#include "metrics.h"

#include <gtest/gtest.h>

#include "routes.h"
#include "service_fixture.h"

namespace {

// RouteLabel cuts the query, undoes percent-escapes and drops scheme and host before it looks a
// target up, so "/%6detrics" is "/metrics". Targets under a prefix such as "/static/" share one
// label, and what matches nothing becomes "other", so a client that makes up paths adds no new
// series. Matching is by exact case, and "/metrics/" is not "/metrics".
TEST(Metrics, RoutesComeFromAFixedSet) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"},
      {"/?example=spiral.turtle", "/"},
      {"/convert.cgi?preview", "/convert.cgi"},
      {"/turtle", "/turtle"},
      {"/turtle/preview", "/turtle/preview"},
      {"/tgetfile/n1-0123456789abcdef0123456789abcdef.pdf", "/tgetfile/"},
      {"/tgetfile/anything-at-all", "/tgetfile/"},
      {"/static/app.js", "/static/"},
      {"/examples/spiral.turtle", "/examples/"},
      {"/codemirror/lib/codemirror.js", "/codemirror/"},
      {"/favicon.ico", "/favicon.ico"},
      {"/healthz", "/healthz"},
      {"/readyz", "/readyz"},
      {"/metrics", "/metrics"},
      {"/%6detrics", "/metrics"},
      {"http://example.org/convert.cgi?preview", "/convert.cgi"},
      {"/metrics/", "other"},
      {"/turtles", "other"},
      {"/Convert.cgi", "other"},
      {"/wp-login.php?x=\"1\"", "other"},
      {"*", "other"},
      {"", "/"},  // as the pages read it
  };
  for (const auto& [target, route] : cases) EXPECT_EQ(RouteLabel(target), route) << target;
}

// An unset optional level leaves its series out, which is not the same as 0: the first case
// expects 0 store files but no series at all for idle Ghostscripts, held answers or open classes.
TEST(Metrics, LevelsAreWrittenAsGauges) {
  struct Case {
    Levels levels;
    std::vector<std::pair<std::string, double>> samples;  // -1: no such series
  };
  // The large values must come out to the last digit: 1ull << 40 bytes is 1099511627776, and 3u <<
  // 20 is 3145728.
  const Case cases[] = {
      {{{4, 0, 0}, 0, 0, std::nullopt, std::nullopt, std::nullopt},
       {{"turtle2pdf_slots", 4},
        {"turtle2pdf_slots_busy", 0},
        {"turtle2pdf_store_files", 0},
        {"turtle2pdf_warm_ghostscripts_idle", -1},
        {"turtle2pdf_answers_held_bytes", -1},
        {"turtle2pdf_classes_open", -1}}},
      {{{4, 4, 17}, 12, 1ull << 40, WarmPoolLevels{2, 1}, 3u << 20, 7},
       {{"turtle2pdf_classes_open", 7},
        {"turtle2pdf_slots_busy", 4},
        {"turtle2pdf_slots_waiting", 17},
        {"turtle2pdf_store_files", 12},
        {"turtle2pdf_store_bytes", 1099511627776.0},
        {"turtle2pdf_warm_ghostscripts_idle", 2},
        {"turtle2pdf_warm_ghostscripts_busy", 1},
        {"turtle2pdf_answers_held_bytes", 3145728}}},
  };
  Metrics metrics;
  for (const Case& c : cases) {
    const std::string text = metrics.Text(c.levels);
    for (const auto& [series, value] : c.samples)
      EXPECT_EQ(SampleOf(text, series), value) << series;
    EXPECT_EQ(PromtoolProblems(text), "");
  }
}

TEST(Metrics, CountsAndTimesConversionsByOutcome) {
  Metrics metrics;
  using namespace std::chrono_literals;
  // The two durations are the wait for a slot and the run; the flag before them says whether a
  // slot was got. The last two conversions never got one, so they count by outcome but must not
  // enter the histograms.
  metrics.Converted({true, 0.002s, 0.3s, GhostscriptPath::kForked}, std::nullopt);
  metrics.Converted({true, 1.5s, 70s, GhostscriptPath::kFresh}, Reason::kTimedOut);
  metrics.Converted({false, 0s, 0s}, Reason::kQueueFull);
  metrics.Converted({false, 0s, 0s}, Reason::kPngImage);
  metrics.Answered("/convert.cgi?preview", 200);
  metrics.Answered("/convert.cgi", 200);
  metrics.Answered("/no/such/page", 404);
  metrics.Refused(Reason::kSlowClient);
  const std::string text = metrics.Text({});

  EXPECT_EQ(SampleOf(text, "turtle2pdf_conversions_total{outcome=\"stored\"}"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_conversions_total{outcome=\"busy\"}"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_conversions_total{outcome=\"compile_error\"}"), 0);
  // By the Ghostscript that ran, when one did; every path is there from the start.
  EXPECT_EQ(SampleOf(text, "turtle2pdf_ghostscript_runs_total{path=\"forked\"}"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_ghostscript_runs_total{path=\"fresh\"}"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_ghostscript_runs_total{path=\"started_ahead\"}"), 0);
  // Only conversions that got a slot are timed.
  EXPECT_EQ(SampleOf(text, "turtle2pdf_conversion_seconds_count"), 2);
  // The sum takes the run times alone, 0.3 + 70; the 1.5 seconds spent queueing belong to the
  // queue histogram.
  EXPECT_DOUBLE_EQ(SampleOf(text, "turtle2pdf_conversion_seconds_sum"), 70.3);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_conversion_seconds_bucket{le=\"0.5\"}"), 1);
  // Buckets are cumulative: 0.3 s falls within 0.5 and so within 60 too, while 70 s is past 60 and
  // shows up in +Inf alone, which makes 2 there.
  EXPECT_EQ(SampleOf(text, "turtle2pdf_conversion_seconds_bucket{le=\"60\"}"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_conversion_seconds_bucket{le=\"+Inf\"}"), 2);
  // Only the 0.002 s wait fits; had the two slotless conversions been timed with their 0 s, this
  // would be 3.
  EXPECT_EQ(SampleOf(text, "turtle2pdf_queue_seconds_bucket{le=\"0.01\"}"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_http_requests_total{route=\"/convert.cgi\",status=\"200\"}"),
            2);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_http_requests_total{route=\"other\",status=\"404\"}"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_connections_refused_total{kind=\"slow\"}"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_connections_refused_total{kind=\"per_peer\"}"), 0);
  EXPECT_EQ(PromtoolProblems(text), "");
}

}  // namespace

// What a live service counts, scraped from its /metrics page, on the main
// listener or on one of its own.
#include <gtest/gtest.h>

#include <string>

#include "eventually.h"
#include "fake_http_server.h"
#include "postscript.h"
#include "service_fixture.h"

namespace {

TEST(MetricsService, CountsWhatItAnsweredConvertedAndRefused) {
  Service service({"--max-per-peer", "2", "--jobs", "1"});
  ASSERT_TRUE(Service::LinkIn(service.Upload(kPage)->body) != "");
  ASSERT_EQ(service.Upload("GIF89a not PostScript")->status, 422);
  ASSERT_EQ(service.Client().Get("/no/such/page")->status, 404);
  std::string fields;
  for (int i = 0; i < 101; ++i) fields += "X-" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET / HTTP/1.0\r\n" + fields + "\r\n")), 431);
  const std::string huge = "X-Big: " + std::string(200 << 10, 'v') + "\r\n";
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET / HTTP/1.1\r\n" + huge + "\r\n")), 431);
  {
    // From an address of their own, two still sending their heads (an
    // answered connection is closed): accepted in turn, both are counted
    // before the third, which is told 503.
    RawClient first(service.port, "127.0.0.3"), second(service.port, "127.0.0.3");
    for (RawClient* held : {&first, &second}) held->Send("GET /healthz HTTP/1.1\r\n");
    RawClient third(service.port, "127.0.0.3");
    third.Send("GET /healthz HTTP/1.0\r\n\r\n");
    EXPECT_EQ(StatusOf(third.Read(std::chrono::seconds(5))), 503);
  }

  // From another address again, which the two above, perhaps not closed yet, do not crowd.
  RawClient scraper(service.port, "127.0.0.2");
  scraper.Send("GET /metrics HTTP/1.0\r\n\r\n");
  const std::string answer = scraper.Read(std::chrono::seconds(10));
  ASSERT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_NE(answer.find("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
            std::string::npos)
      << answer;
  const std::string text = answer.substr(answer.find("\r\n\r\n") + 4);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_conversions_total{outcome=\"stored\"}"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_conversions_total{outcome=\"not_postscript\"}"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_conversion_seconds_count"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_http_requests_total{route=\"/convert.cgi\",status=\"200\"}"),
            1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_http_requests_total{route=\"/convert.cgi\",status=\"422\"}"),
            1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_http_requests_total{route=\"other\",status=\"404\"}"), 1);
  // The head beyond the library's memory is answered before the library reads it, too.
  EXPECT_EQ(SampleOf(text, "turtle2pdf_http_requests_total{route=\"/\",status=\"431\"}"), 2);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_connections_refused_total{kind=\"head_too_large\"}"), 2);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_connections_refused_total{kind=\"library\"}"), 0);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_connections_refused_total{kind=\"per_peer\"}"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_slots"), 1);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_slots_busy"), 0);
  EXPECT_EQ(SampleOf(text, "turtle2pdf_store_files"), 1);
  EXPECT_GT(SampleOf(text, "turtle2pdf_store_bytes"), 1000);
  EXPECT_EQ(PromtoolProblems(text), "");
}

TEST(MetricsService, AMetricsListenerOfItsOwnServesNothingElse) {
  const std::string free = RefusingUrl();
  const int metricsPort = std::stoi(free.substr(free.rfind(':') + 1));
  Service service({"--metrics-listen", "127.0.0.1:" + std::to_string(metricsPort)});
  EXPECT_EQ(service.Client().Get("/metrics")->status, 404);
  EXPECT_EQ(service.Client().Get("/healthz")->status, 200);

  httplib::Client apart("127.0.0.1", metricsPort);
  auto scraped = apart.Get("/metrics");
  ASSERT_TRUE(scraped);
  EXPECT_EQ(scraped->status, 200);
  EXPECT_EQ(
      SampleOf(scraped->body, "turtle2pdf_http_requests_total{route=\"/metrics\",status=\"404\"}"),
      1);
  EXPECT_EQ(apart.Get("/")->status, 404);
  EXPECT_EQ(apart.Get("/healthz")->status, 404);
  EXPECT_EQ(apart.Post("/convert.cgi", "x", "text/plain")->status, 413);
  EXPECT_EQ(PromtoolProblems(scraped->body), "");
}

TEST(MetricsService, ShowsTheWarmGhostscriptsWaiting) {
  Service service({"--jobs", "2", "--warm", "2"});
  const std::string idle = "turtle2pdf_warm_ghostscripts_idle";
  std::string text;
  EXPECT_TRUE(Eventually(
      [&] {
        text = service.Client().Get("/metrics")->body;
        return SampleOf(text, idle) == 2;
      },
      std::chrono::seconds(10)))
      << text;
  EXPECT_EQ(SampleOf(text, "turtle2pdf_warm_ghostscripts_busy"), 0);
}

// Which Ghostscript runs the jobs, as /readyz and /metrics tell the
// operator: the forked interpreter by default, the Ghostscripts started
// ahead with --warm.
TEST(MetricsService, SaysWhichGhostscriptRunsTheJobs) {
  const struct {
    std::vector<std::string> flags;
    std::string ready;
    std::string path;
    std::string level, otherLevel;  // a gauge only this way has, and one only the other has
  } cases[] = {
      {{},
       "ready\nghostscript: forked interpreter\n",
       "forked",
       "turtle2pdf_forked_interpreters_running",
       "turtle2pdf_warm_ghostscripts_idle"},
      {{"--warm", "1"},
       "ready\nghostscript: Ghostscripts started ahead (--warm, --no-refill)\n",
       "started_ahead",
       "turtle2pdf_warm_ghostscripts_idle",
       "turtle2pdf_forked_interpreters_running"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> flags = {"--jobs", "1"};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    Service service(flags);
    ASSERT_NE(Service::LinkIn(service.Upload(kPage)->body), "");
    EXPECT_EQ(service.Client().Get("/readyz")->body, c.ready);
    const std::string text = service.Client().Get("/metrics")->body;
    for (const char* path : {"forked", "fresh", "started_ahead"}) {
      EXPECT_EQ(
          SampleOf(text, "turtle2pdf_ghostscript_runs_total{path=\"" + std::string(path) + "\"}"),
          path == c.path ? 1 : 0)
          << path;
    }
    EXPECT_GE(SampleOf(text, c.level), 0) << c.level;
    EXPECT_EQ(SampleOf(text, c.otherLevel), -1) << c.otherLevel;
    EXPECT_EQ(PromtoolProblems(text), "");
  }
}

}  // namespace

// A draining service and the downloads of the links it gave: a link is
// fetched once its whole body has gone out, never by a HEAD or a failed
// zip, and a download that keeps its pace is let finish.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>

#include "eventually.h"
#include "front_fixture.h"
#include "postscript.h"
#include "red_team_fixture.h"
#include "service_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whether the service drains: it says so on /readyz.
bool Draining(int port) {
  const std::string ready = RawExchange(port, "GET /readyz HTTP/1.0\r\n\r\n", 2s);
  return StatusOf(ready) == 503 && ready.find("draining") != std::string::npos;
}

TEST(DrainedLinks, AreNotFetchedByAHeadOrAFailedZip) {
  const struct {
    const char* what;
    std::string (*first)(const std::string& id);
    int status;
  } cases[] = {
      {"HEAD of its zip", [](const std::string& id) { return ZipRequest({id}, "HEAD"); }, 200},
      {"HEAD of its PDF",
       [](const std::string& id) { return RequestHead("HEAD", "/tgetfile/" + id + ".pdf"); }, 200},
      {"a zip that names a PDF it cannot find",
       [](const std::string& id) {
         return ZipRequest({id, "0123456789abcdef0123456789abcdef"});
       },
       404},
  };
  for (const auto& c : cases) {
    Service service({"--drain-grace", "0", "--drain-fetch", "20"});
    const std::string link = Service::LinkIn(service.Upload(kPage)->body);
    ASSERT_NE(link, "");
    const std::string id = IdOf(link);
    service.Signal(SIGTERM);
    ASSERT_TRUE(Eventually([&] { return Draining(service.port); }, 5s)) << c.what;
    EXPECT_EQ(StatusOf(RawExchange(service.port, c.first(id))), c.status) << c.what;
    std::this_thread::sleep_for(500ms);  // as the page's Download all waits
    const std::string zip = RawExchange(service.port, ZipRequest({id}));
    EXPECT_EQ(StatusOf(zip), 200) << c.what << ": the download after it";
    EXPECT_EQ(ZipEntries(zip), 1u) << c.what;
    std::optional<int> status = service.WaitExit(10s);
    EXPECT_EQ(status, 0) << c.what << ": the drain ends once the link is fetched";
  }
}

// A download taken at a pace of its own.
struct PacedDownload {
  size_t body = 0;    // bytes of its body that came
  size_t length = 0;  // the Content-Length it announced
};

// Reads the answer to `request` at `bytesPerSecond` until its end.
PacedDownload ReadAtPace(int port, const std::string& request, size_t bytesPerSecond) {
  SlowReader reader(port, request, FarAt("127.0.0.1"));
  PacedDownload download;
  if (reader.Status(10s) != 200) return download;
  const std::string head = reader.Peek();
  const size_t end = head.find("\r\n\r\n"), field = head.find("Content-Length: ");
  if (end == std::string::npos || field == std::string::npos) return download;
  download.length = std::stoul(head.substr(field + 16));
  const auto start = Clock::now();
  while (Clock::now() - start < 60s) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (reader.taken() > seconds * static_cast<double>(bytesPerSecond)) {
      std::this_thread::sleep_for(2ms);
      continue;
    }
    if (!reader.Take(16 << 10, 1s)) break;
  }
  download.body = reader.taken() - std::min(reader.taken(), end + 4);
  return download;
}

TEST(DrainedLinks, ADownloadThatKeepsItsPaceFinishes) {
  Service service({"--drain-grace", "0", "--drain-fetch", "2"});
  const std::string link = Service::LinkIn(service.Upload(NoisePages(12))->body);
  ASSERT_NE(link, "");
  service.Signal(SIGTERM);
  // 1 MiB a second: some 12 s for the PDF, past --drain-fetch and the 5 s
  // that the answers still going out got once the listener was closed.
  const PacedDownload download =
      ReadAtPace(service.port, RequestHead("GET", "/tgetfile/" + IdOf(link) + ".pdf"), 1 << 20);
  EXPECT_GT(download.body, 10u << 20);
  EXPECT_EQ(download.body, download.length) << "the whole PDF";
  EXPECT_EQ(service.WaitExit(10s), 0);
}

TEST(DrainedLinks, ADownloadSlowerThanItsPaceIsCutAndTheDrainEnds) {
  Service service({"--drain-grace", "0", "--drain-fetch", "2"});
  const std::string link = Service::LinkIn(service.Upload(NoisePages(4))->body);
  ASSERT_NE(link, "");
  const auto signalled = Clock::now();
  service.Signal(SIGTERM);
  // 20 KiB a second: above the least rate of any answer, below a drain's.
  const PacedDownload download =
      ReadAtPace(service.port, RequestHead("GET", "/tgetfile/" + IdOf(link) + ".pdf"), 20 << 10);
  EXPECT_GT(download.length, 0u);
  EXPECT_LT(download.body, download.length);
  EXPECT_EQ(service.WaitExit(10s), 0);
  EXPECT_LT(Clock::now() - signalled, 30s);
}

}  // namespace

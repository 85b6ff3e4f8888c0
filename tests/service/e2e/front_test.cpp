// The service's HTTP front against hostile clients, on raw sockets, in a
// process of its own: its memory under header floods and unfinished
// bodies, its own limits, crowds past its connection cap, one request a
// connection, and how it stops and tells where it listens. (The framing
// and refusals, the per-peer bound and admission run in process, in
// http/ and app/.)
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "front_fixture.h"
#include "postscript.h"
#include "process.h"
#include "service_fixture.h"
#include "service_process.h"
#include "temp_dir.h"

namespace {

// Only a connection's first head is looked at before the library reads
// it, so each connection carries one request: what is pipelined behind it
// is never answered, however harmless.
TEST(FrontFraming, AnswersOneRequestAConnection) {
  Service service;
  for (const std::string& first :
       {std::string("GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n"), UploadRequest(kPage, "1.1")}) {
    RawClient client(service.port);
    client.Send(first + "GET /nothing HTTP/1.1\r\nHost: a\r\n\r\n");
    std::string answers = client.Read(20s);
    EXPECT_TRUE(client.closed());
    EXPECT_EQ(StatusOf(answers), 200) << answers;
    EXPECT_NE(answers.find("\r\nConnection: close\r\n"), std::string::npos) << answers;
    EXPECT_EQ(answers.find("HTTP/1.1 ", 1), std::string::npos) << "a second answer: " << answers;
  }
}

TEST(FrontHeaders, MemoryStaysFlatUnderHeaderFloods) {
  Service service({"--max-per-peer", "0"});  // the floods all come from one address
  auto flood = [&] {
    RawClient client(service.port);
    client.Send("GET / HTTP/1.1\r\nHost: a\r\n");
    const std::string lines = Fields(1000, 1000);  // 1 MB a send
    for (int i = 0; i < 20 && client.Send(lines); ++i) {
    }
    return StatusOf(client.Read(5s));
  };
  flood();
  long before = ResidentKiB(service.pid());
  std::vector<std::future<int>> floods;
  for (int i = 0; i < 40; ++i) floods.push_back(std::async(std::launch::async, flood));
  for (auto& answer : floods) EXPECT_EQ(answer.get(), 431);
  long after = ResidentKiB(service.pid());
  EXPECT_LT(after - before, 32 << 10) << before << " KiB before, " << after << " KiB after";
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET / HTTP/1.0\r\n\r\n")), 200);
}

// A body goes to disk as it comes, not into the service's memory.
TEST(FrontAdmission, HoldsUnfinishedBodiesOnDiskNotInMemory) {
  Service service({"--jobs", "8", "--max-per-peer", "0"});
  // Answered once the check of Ghostscript at start is over.
  ASSERT_EQ(service.Client().Get("/readyz")->status, 200);
  const long before = ResidentKiB(service.pid());
  std::vector<std::unique_ptr<RawClient>> uploading;
  const std::string part(4 << 20, '-');
  for (int i = 0; i < 20; ++i) {
    uploading.push_back(std::make_unique<RawClient>(service.port));
    uploading.back()->Send(UploadHead(60 << 20) + part);
  }
  EXPECT_TRUE(Eventually([&] { return BodyBytesOnDisk(service.pid()) == 20 * part.size(); }, 20s))
      << BodyBytesOnDisk(service.pid()) << " bytes of bodies on disk";
  const long after = ResidentKiB(service.pid());
  EXPECT_LT(after - before, 16 << 10)
      << "80 MiB of bodies sent; " << before << " KiB before, " << after << " KiB after";
}

// Sends one byte of `request` every `pause`, until told to stop.
void Trickle(int port, const std::string& request, std::chrono::milliseconds pause,
             const std::atomic<bool>& stop, std::atomic<int>& cut, std::atomic<int>& connected) {
  RawClient client(port);
  if (client.connected()) ++connected;
  for (size_t i = 0; !stop && i < request.size(); ++i) {
    if (!client.Send(request.substr(i, 1))) break;
    client.Read(pause);
    if (client.closed()) {
      ++cut;
      return;
    }
  }
}

// With the service's own limits, of 10 s: the cases side by side.
TEST(FrontSlowClients, CutsAHeadOrBodyThatTrickles) {
  Service service;
  std::vector<std::pair<std::string, std::future<bool>>> cut;
  for (const SlowCase& slow : SlowCases())
    cut.emplace_back(slow.what,
                     std::async(std::launch::async, CutWithin, service.port, slow, 1s, 30s));
  for (auto& [what, done] : cut) EXPECT_TRUE(done.get()) << what << " still open after 30 s";
}

TEST(FrontSlowClients, TwoHundredTricklersStarveNoOtherClient) {
  Service service({"--max-per-peer", "0"});
  std::atomic<bool> stop{false};
  std::atomic<int> cut{0}, connected{0};
  std::vector<std::thread> tricklers;
  const std::string head = "GET / HTTP/1.1\r\nHost: localhost\r\n" + Fields(20) + "\r\n";
  for (int i = 0; i < 200; ++i)
    tricklers.emplace_back(Trickle, service.port, head, 500ms, std::cref(stop), std::ref(cut),
                           std::ref(connected));
  EXPECT_TRUE(Eventually([&] { return connected == 200; }, 10s)) << connected;
  RawClient other(service.port, "127.0.0.2");
  other.Send(UploadRequest(kPage));
  std::string answer = other.Read(8s);
  stop = true;
  for (std::thread& trickler : tricklers) trickler.join();
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_NE(answer.find("/tgetfile/"), std::string::npos);
}

// Past its connection cap the front refuses connections and goes on
// answering: the library is never handed more than it takes.
TEST(FrontSlowClients, ABurstPastTheConnectionCapLeavesItAnswering) {
  // At most 200 connections.
  ServiceProcess service(
      LaunchWithFileLimit(400, SERVICE_PROGRAM, {"--jobs", "1", "--max-per-peer", "0"}));
  ASSERT_NE(service.port(), 0) << service.Log();
  for (int burst = 0; burst < 3; ++burst) {
    std::vector<std::unique_ptr<RawClient>> crowd;
    for (int i = 0; i < 230; ++i) {
      crowd.push_back(std::make_unique<RawClient>(service.port()));
      crowd.back()->Send("GET /readyz HTTP/1.1\r\nHost: a\r\n\r\n");
    }
    EXPECT_TRUE(Eventually(
        [&] {
          return StatusOf(RawExchange(service.port(), "GET /healthz HTTP/1.0\r\n\r\n", 2s)) == 200;
        },
        10s))
        << "burst " << burst << ": no answer any more";
  }
}

TEST(FrontStopping, EndsSoonWithTricklersConnected) {
  for (const char* grace : {"0", "2"}) {
    Service service({"--drain-grace", grace});
    std::atomic<bool> stop{false};
    std::atomic<int> cut{0}, connected{0};
    std::vector<std::thread> tricklers;
    for (int i = 0; i < 10; ++i)
      tricklers.emplace_back(Trickle, service.port, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", 1s,
                             std::cref(stop), std::ref(cut), std::ref(connected));
    EXPECT_TRUE(Eventually([&] { return connected == 10; }, 10s)) << connected;
    auto start = std::chrono::steady_clock::now();
    service.Signal(SIGTERM);
    std::optional<int> status = service.WaitExit(10s);
    auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    for (std::thread& trickler : tricklers) trickler.join();
    ASSERT_TRUE(status) << "grace " << grace;
    EXPECT_EQ(*status, 0);
    EXPECT_LT(took, std::chrono::seconds(std::atoi(grace) + 3)) << "grace " << grace;
    EXPECT_EQ(cut.load(), 10);
  }
}

// PostScript that keeps Ghostscript busy for about six seconds.
const std::string kSlowPage = "%!PS\n0 1 250000000 { pop } for\n" + kPage;

// Whether an upload gets 503 at its head: past the drain's grace. Within
// it the head is taken and the answer waits for a body that never comes,
// so that no conversion is made and no link handed out.
bool RefusesUploadsAsStopping(int port) {
  const std::string upload = UploadRequest(kPage);
  RawClient client(port);
  client.Send(upload.substr(0, upload.find("\r\n\r\n") + 4));
  const std::string answer = client.Read(1s);
  return StatusOf(answer) == 503 && RetryAfters(answer) == kTryAgainLater &&
         answer.find("The service is stopping") != std::string::npos;
}

// quillar's conversion ends after the grace: its PDF is still there to
// fetch, and the service ends once it is fetched.
TEST(FrontStopping, DrainsRunningConversionsAndServesTheirPdfs) {
  Service service({"--drain-grace", "2", "--timeout", "90"});
  TempDir dir;
  WriteFile(dir / "slow.ps", kSlowPage);
  std::future<ProcessResult> quillar = std::async(std::launch::async, [&] {
    ProcessOptions options;
    // quillar addresses localhost:8377; as its proxy the service gets it.
    options.env = {"http_proxy=http://127.0.0.1:" + std::to_string(service.port), "no_proxy="};
    options.timeoutSeconds = 120;
    return RunProcess({QUILLAR_PROGRAM, dir / "slow.ps", dir / "slow.pdf"}, options);
  });
  ASSERT_TRUE(Eventually([&] { return HasGhostscriptChild(service.pid()); }, 20s));
  auto start = std::chrono::steady_clock::now();
  service.Signal(SIGTERM);
  std::string ready;
  EXPECT_TRUE(Eventually(
      [&] {
        ready = RawExchange(service.port, "GET /readyz HTTP/1.0\r\n\r\n");
        return StatusOf(ready) == 503;
      },
      2s));
  EXPECT_NE(ready.find("draining"), std::string::npos) << ready;
  EXPECT_TRUE(Eventually([&] { return RefusesUploadsAsStopping(service.port); }, 10s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2s) << "not before the grace";
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET / HTTP/1.0\r\n\r\n")), 200)
      << "pages are still served";
  ProcessResult run = quillar.get();
  auto fetched = std::chrono::steady_clock::now();
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(dir / "slow.pdf").value_or("").substr(0, 5), "%PDF-");
  std::optional<int> status = service.WaitExit(15s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - fetched, 10s) << "it waited for no other download";
}

// A link nobody fetches keeps the service for --drain-fetch, counted from
// when it was given, and no longer.
TEST(FrontStopping, WaitsForAnUnfetchedLinkNoLongerThanItsTime) {
  Service service({"--drain-grace", "0", "--drain-fetch", "4"});
  auto asked = std::chrono::steady_clock::now();  // the link is given after this
  ASSERT_EQ(StatusOf(RawExchange(service.port, UploadRequest(kPage))), 200);
  service.Signal(SIGTERM);
  EXPECT_TRUE(Eventually([&] { return RefusesUploadsAsStopping(service.port); }, 2s));
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET /healthz HTTP/1.0\r\n\r\n")), 200)
      << "still listening for the download";
  std::optional<int> status = service.WaitExit(15s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 4s);
}

struct UnfinishedUpload {
  const char* what;
  std::vector<std::string> flags;
  int signals;
};

// An upload still sending its body when the listener closes reads a 503,
// not a reset: past the drain's time for conversions, and on a second
// signal.
TEST(FrontStopping, AnUploadStillSendingItsBodyGets503) {
  const UnfinishedUpload cases[] = {
      {"past the deadline", {"--drain-grace", "0", "--timeout", "1"}, 1},
      {"a second signal", {"--drain-grace", "30"}, 2},
  };
  for (const UnfinishedUpload& upload : cases) {
    Service service(upload.flags);
    const std::string request = UploadRequest(std::string(100000, '%'));
    RawClient sending(service.port);
    sending.Send(request.substr(0, request.size() / 2));
    // Its head has taken a queue place.
    ASSERT_TRUE(Eventually(
        [&] {
          return RawExchange(service.port, "GET /metrics HTTP/1.0\r\n\r\n")
                     .find("turtle2pdf_slots_waiting 1") != std::string::npos;
        },
        5s))
        << upload.what;
    service.Signal(SIGTERM);
    if (upload.signals == 2) {
      EXPECT_TRUE(Eventually(
          [&] {
            return StatusOf(RawExchange(service.port, "GET /readyz HTTP/1.0\r\n\r\n")) == 503;
          },
          2s));
      service.Signal(SIGTERM);
    }
    std::string answer = sending.Read(20s);
    EXPECT_EQ(StatusOf(answer), 503) << upload.what << ": " << answer;
    EXPECT_EQ(RetryAfters(answer), kTryAgainLater) << upload.what;
    EXPECT_NE(answer.find("The service is stopping"), std::string::npos) << upload.what;
    EXPECT_TRUE(sending.closed()) << upload.what;
    std::optional<int> status = service.WaitExit(10s);
    ASSERT_TRUE(status) << upload.what;
    EXPECT_EQ(*status, 0);
  }
}

TEST(FrontStopping, ASecondSignalStopsAtOnce) {
  Service service({"--drain-grace", "1", "--timeout", "60"});
  RawClient converting(service.port);
  converting.Send(UploadRequest("%!PS\n{ 1 pop } loop\n"));
  ASSERT_TRUE(Eventually([&] { return HasGhostscriptChild(service.pid()); }, 10s));
  auto start = std::chrono::steady_clock::now();
  service.Signal(SIGTERM);
  // Past the grace, while the endless conversion drains.
  EXPECT_TRUE(Eventually([&] { return RefusesUploadsAsStopping(service.port); }, 5s));
  service.Signal(SIGTERM);
  std::optional<int> status = service.WaitExit(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
}

TEST(FrontWiring, TellsItsReadyFdAndNamesItsNodeInTheLog) {
  Service service({"--node", "alpha-1"});  // told its port on --ready-fd
  EXPECT_EQ(service.readyLine(), "listening on 127.0.0.1:" + std::to_string(service.port) + "\n");

  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET /healthz HTTP/1.0\r\n\r\n")), 200);
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET /a%0aforged\x1b[31m HTTP/1.0\r\n\r\n")), 404);
  std::string log;
  EXPECT_TRUE(Eventually(
      [&] {
        log = service.Log();
        return log.find(" 404 ") != std::string::npos;
      },
      5s));
  EXPECT_NE(log.find(" alpha-1 GET /healthz 200 "), std::string::npos) << log;
  EXPECT_NE(log.find(" alpha-1 GET /a%0aforged\\x1b[31m 404 "), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

}  // namespace

// The service's HTTP front against hostile clients, on raw sockets:
// framing, slow and crowding clients, header floods, and how it stops.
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

using namespace std::string_literals;

struct RefusedHead {
  const char* what;
  std::string fields;
  int status;
};

// Each answer comes before the body was read; what the client sent after
// the head, another request among it, must never be read.
TEST(FrontFraming, AnswersEarlyThenClosesAndReadsNothingMore) {
  Service service({"--max-upload", "1000"});
  const std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: localhost\r\n\r\n";
  const RefusedHead cases[] = {
      {"too large", "Content-Length: 5000\r\n", 413},
      {"chunked", "Transfer-Encoding: chunked\r\n", 411},
      {"chunked with a length", "Content-Length: 40\r\nTransfer-Encoding: chunked\r\n", 411},
      {"no length", "", 411},
      {"two lengths", "Content-Length: 40\r\nContent-Length: 41\r\n", 400},
      {"trailing letters", "Content-Length: 40abc\r\n", 400},
      {"a plus sign", "Content-Length: +40\r\n", 400},
      {"negative", "Content-Length: -40\r\n", 400},
      {"a list", "Content-Length: 40, 40\r\n", 400},
      {"101 fields", Fields(100), 431},
      {"a 65 KiB field", "X-Big: " + std::string(65 << 10, 'v') + "\r\n", 431},
      {"a 1 MiB head", Fields(1000, 1000), 431},
      {"a space before a colon", "Transfer-Encoding : chunked\r\nContent-Length: 40\r\n", 400},
      {"two Hosts", "Host: other\r\nContent-Length: 40\r\n", 400},
      // The library would cut the value at the NUL.
      {"a NUL in a value", "X-A: a\0b\r\nContent-Length: 40\r\n"s, 400},
      {"a CR that ends no line", "X-A: a\rContent-Length: 40\r\n", 400},
      {"a number, a space, a number", "Content-Length: 40 0\r\n", 400},
      {"a folded field", "Content-Length: 40\r\n X-A: b\r\n", 400},
  };
  // Whoever answers, the answer is the service's own: one, with its headers.
  auto check = [&](const std::string& what, const std::string& head, int status) {
    RawClient client(service.port);
    client.Send(head + smuggled);
    std::string answer = client.Read(5s);
    EXPECT_EQ(StatusOf(answer), status) << what << ": " << answer;
    EXPECT_TRUE(client.closed()) << what;
    EXPECT_EQ(answer.find(" 404 "), std::string::npos) << what << ": smuggled request read";
    EXPECT_EQ(answer.find(answer.substr(0, 13), 1), std::string::npos)
        << what << ": two heads " << answer;
    const std::string answerHead = answer.substr(0, answer.find("\r\n\r\n") + 2);
    for (const char* field :
         {"\r\nContent-Security-Policy: ", "\r\nX-Content-Type-Options: nosniff\r\n",
          "\r\nContent-Type: text/html; charset=utf-8\r\n"})
      EXPECT_NE(answerHead.find(field), std::string::npos) << what << ": no " << field << answer;
  };
  for (const RefusedHead& refused : cases)
    check(refused.what,
          "POST /convert.cgi HTTP/1.1\r\nHost: localhost\r\n" + refused.fields + "\r\n",
          refused.status);
  check("HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", 400);
  check("HTTP/2", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505);
  check("no version", "GET /\r\nHost: a\r\n\r\n", 400);
  {
    RawClient client(service.port);
    client.Send("HEAD / HTTP/1.1\r\n\r\n");
    const std::string answer = client.Read(5s);
    EXPECT_EQ(StatusOf(answer), 400) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\n")) << "HEAD gets no page: " << answer;
  }
  check("a 200 KiB head", "GET / HTTP/1.1\r\nHost: a\r\nX-A: " + std::string(200 << 10, 'v'), 431);
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET / HTTP/1.0\r\n\r\n")), 200);
}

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

// A client that sends the whole upload before it reads, as a browser may,
// still gets the refusal: the connection is not reset under it.
TEST(FrontFraming, ATooLargeUploadSentWholeStillGetsItsPage) {
  Service service({"--max-upload", "1000"});
  for (int i = 0; i < 3; ++i) {
    auto answer = service.Upload(std::string(4 << 20, '%'));
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 413);
    EXPECT_NE(answer->body.find("at most 1000 bytes"), std::string::npos) << answer->body;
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

TEST(FrontSlowClients, BoundsTheConnectionsOfOnePeer) {
  Service service({"--max-per-peer", "4"});
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<RawClient>(service.port));
  // Once the four are taken in, a fifth is closed unanswered.
  std::string refused;
  EXPECT_TRUE(Eventually(
      [&] {
        RawClient fifth(service.port);
        fifth.Send("GET /healthz HTTP/1.0\r\n\r\n");
        refused = fifth.Read(2s);
        return fifth.closed() && StatusOf(refused) == 0;
      },
      10s))
      << refused;
  RawClient other(service.port, "127.0.0.2");
  other.Send("GET /healthz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(StatusOf(other.Read(5s)), 200);
  held.clear();
  EXPECT_TRUE(Eventually(
      [&] { return StatusOf(RawExchange(service.port, "GET /healthz HTTP/1.0\r\n\r\n")) == 200; },
      10s));
}

// Past its connection cap the front refuses connections and goes on
// answering: the library is never handed more than it takes.
TEST(FrontSlowClients, ABurstPastTheConnectionCapLeavesItAnswering) {
  Launch launch;
  launch.argv = {"/usr/bin/prlimit",
                 "--nofile=400",
                 SERVICE_PROGRAM,
                 "--listen",
                 "127.0.0.1:0",
                 "--jobs",
                 "1",
                 "--max-per-peer",
                 "0"};  // at most 200 connections
  ServiceProcess service(launch);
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
  return StatusOf(answer) == 503 && answer.find("Retry-After: ") != std::string::npos &&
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
    EXPECT_NE(answer.find("Retry-After: "), std::string::npos) << upload.what;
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

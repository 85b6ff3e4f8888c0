// The HTTP front against hostile clients, on raw sockets: framing, slow
// and crowding clients, header floods, and how it stops.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "front_fixture.h"
#include "service_fixture.h"

namespace {

// Speaks to the service through RawClient, which sends any bytes, well formed or not, and shows by
// closed() whether the service hung up. Read waits up to a limit and returns what arrived, and
// StatusOf turns that into a number, 0 where no answer came. Tests with crowds run Trickle in
// threads that share two atomics: the test sets stop to end them, and they count in cut the
// connections closed on them. A second loopback address plays another peer. kSlowPage is built
// from kPage, so kPage has to stay above it to be initialised first.
const std::string kPage = "%!PS\n72 72 moveto 200 200 lineto stroke showpage\n";

// A form upload of `postscript`, as raw bytes.
std::string UploadRequest(const std::string& postscript, const std::string& version = "1.0") {
  // The line break before "--b--" belongs to the boundary, not to the field, so the PostScript
  // arrives exactly as given.
  const std::string body = "--b\r\nContent-Disposition: form-data; name=\"inputfile\"\r\n\r\n" +
                           postscript + "\r\n--b--\r\n";
  // Under HTTP/1.0 the connection ends with the answer, so a Read returns without waiting out its
  // limit. Version 1.1 keeps it open for further requests.
  return "POST /convert.cgi HTTP/" + version + "\r\nHost: localhost\r\n" +
         "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Fields(int count, size_t valueSize = 1) {
  std::string fields;
  for (int i = 0; i < count; ++i)
    fields += "X-" + std::to_string(i) + ": " + std::string(valueSize, 'v') + "\r\n";
  return fields;
}

// The fields go between the Host line and the blank line that ends the head, so each one must
// bring its own line break.
struct RefusedHead {
  const char* what;
  std::string fields;
  int status;
};

// Each answer comes before the body was read; what the client sent after
// the head, another request among it, must never be read.
TEST(FrontFraming, AnswersEarlyThenClosesAndReadsNothingMore) {
  Service service({"--max-upload", "1000"});
  // Nothing is served at this path, so if these bytes were taken for a request, a 404 would turn
  // up among the answers.
  const std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: localhost\r\n\r\n";
  // Host counts too, so Fields(100) makes 101. Where a length and chunked come together, the 411
  // shows that the chunked coding decides.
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
  };
  for (const RefusedHead& refused : cases) {
    RawClient client(service.port);
    client.Send("POST /convert.cgi HTTP/1.1\r\nHost: localhost\r\n" + refused.fields + "\r\n" +
                smuggled);
    std::string answer = client.Read(5s);
    EXPECT_EQ(StatusOf(answer), refused.status) << refused.what << ": " << answer;
    // HTTP/1.1 keeps a connection open unless told otherwise, and the client asked for no close,
    // so the service must have decided on it.
    EXPECT_TRUE(client.closed()) << refused.what;
    EXPECT_EQ(answer.find(" 404 "), std::string::npos) << refused.what << ": smuggled request read";
  }
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET / HTTP/1.0\r\n\r\n")), 200);
}

TEST(FrontFraming, AnswersPipelinedRequestsInOrder) {
  Service service;
  RawClient client(service.port);
  // All four requests go out in one send, so the last is already waiting while the upload is
  // converted and must not overtake it. Its Connection: close ends the Read before the 20 seconds
  // are up.
  client.Send("GET /healthz HTTP/1.1\r\nHost: a\r\n\r\nGET /nothing HTTP/1.1\r\nHost: a\r\n\r\n" +
              UploadRequest(kPage, "1.1") +
              "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  std::string answers = client.Read(20s);
  EXPECT_TRUE(client.closed());
  std::vector<int> statuses;
  // "HTTP/1.1 " has nine characters, so at + 9 is where the status code starts.
  for (size_t at = answers.find("HTTP/1.1 "); at != std::string::npos;
       at = answers.find("HTTP/1.1 ", at + 1))
    statuses.push_back(std::atoi(answers.c_str() + at + 9));
  EXPECT_EQ(statuses, (std::vector<int>{200, 404, 200, 200})) << answers;
  EXPECT_NE(answers.find("ok\n"), std::string::npos);
  EXPECT_NE(answers.find("/tgetfile/"), std::string::npos);
}

// A client that sends the whole upload before it reads, as a browser may,
// still gets the refusal: the connection is not reset under it.
TEST(FrontFraming, ATooLargeUploadSentWholeStillGetsItsPage) {
  Service service({"--max-upload", "1000"});
  for (int i = 0; i < 3; ++i) {
    // Closing a socket with unread input makes TCP send a reset, which can destroy an answer the
    // client has not read yet. 4 MiB against a limit of 1000 bytes leaves much to be read, and
    // three rounds give that race more chances to show.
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
    // The sending happens in the condition: up to 20 MB, or less when Send fails because the
    // service has hung up.
    for (int i = 0; i < 20 && client.Send(lines); ++i) {
    }
    return StatusOf(client.Read(5s));
  };
  // One flood goes ahead so that memory the service takes once and keeps is in the first
  // measurement and does not count as growth.
  flood();
  long before = ResidentKiB(service.pid());
  std::vector<std::future<int>> floods;
  for (int i = 0; i < 40; ++i) floods.push_back(std::async(std::launch::async, flood));
  for (auto& answer : floods) EXPECT_EQ(answer.get(), 431);
  long after = ResidentKiB(service.pid());
  // The limit is 32 MiB, while the 40 floods offer up to 800 MB. Keeping just one send of each,
  // about 40 MB, would already be too much.
  EXPECT_LT(after - before, 32 << 10) << before << " KiB before, " << after << " KiB after";
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET / HTTP/1.0\r\n\r\n")), 200);
}

// Sends one byte of `request` every `pause`, until told to stop.
void Trickle(int port, const std::string& request, std::chrono::milliseconds pause,
             const std::atomic<bool>& stop, std::atomic<int>& cut) {
  RawClient client(port);
  // Read serves as the pause and also notices a close. A request sent to its end finishes the loop
  // without counting as cut, so it must be long enough to outlast the test.
  for (size_t i = 0; !stop && i < request.size(); ++i) {
    if (!client.Send(request.substr(i, 1))) break;
    client.Read(pause);
    if (client.closed()) {
      ++cut;
      return;
    }
  }
}

struct SlowCase {
  const char* what;
  std::string atOnce;    // sent at the start
  std::string trickled;  // then a byte a second
};

TEST(FrontSlowClients, CutsAHeadOrBodyThatTrickles) {
  Service service;
  const std::string upload = UploadRequest(std::string(3000, '%'));
  // find gives the start of the blank line, and its four bytes still belong to the head.
  const size_t head = upload.find("\r\n\r\n") + 4;
  const SlowCase cases[] = {
      {"nothing at all", "", ""},
      {"head", "", "GET / HTTP/1.1\r\nHost: localhost\r\n" + Fields(10) + "\r\n"},
      {"body", upload.substr(0, head), upload.substr(head)},
  };
  for (const SlowCase& slow : cases) {
    // At a byte a second the head of 115 bytes and the body of over 3000 cannot be complete within
    // 25 seconds, so a close comes from a time limit and not from an answered request.
    auto giveUp = std::chrono::steady_clock::now() + 25s;
    RawClient client(service.port);
    client.Send(slow.atOnce);
    for (size_t i = 0; i < slow.trickled.size() && std::chrono::steady_clock::now() < giveUp &&
                       client.Send(slow.trickled.substr(i, 1));
         ++i) {
      // Since a byte arrives every second, a limit on silence alone would keep starting anew. The
      // head or body as a whole needs a deadline.
      client.Read(1s);
      if (client.closed()) break;
    }
    // The case that sends nothing skips the loop above and spends its whole time here.
    if (!client.closed())
      client.Read(std::chrono::duration_cast<std::chrono::milliseconds>(
          giveUp - std::chrono::steady_clock::now()));
    EXPECT_TRUE(client.closed()) << slow.what << " still open after 25 s";
  }
}

TEST(FrontSlowClients, TwoHundredTricklersStarveNoOtherClient) {
  Service service({"--max-per-peer", "0"});
  std::atomic<bool> stop{false};
  std::atomic<int> cut{0};
  std::vector<std::thread> tricklers;
  // 205 bytes at two a second last over 100 seconds, so the tricklers are still sending when the
  // other client asks.
  const std::string head = "GET / HTTP/1.1\r\nHost: localhost\r\n" + Fields(20) + "\r\n";
  for (int i = 0; i < 200; ++i)
    tricklers.emplace_back(Trickle, service.port, head, 500ms, std::cref(stop), std::ref(cut));
  std::this_thread::sleep_for(1s);
  RawClient other(service.port, "127.0.0.2");
  other.Send(UploadRequest(kPage));
  std::string answer = other.Read(8s);
  // Set before the joins, which would otherwise wait until each trickler is cut or has sent its
  // whole head.
  stop = true;
  for (std::thread& trickler : tricklers) trickler.join();
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_NE(answer.find("/tgetfile/"), std::string::npos);
}

TEST(FrontSlowClients, BoundsTheConnectionsOfOnePeer) {
  Service service({"--max-per-peer", "4"});
  std::vector<std::unique_ptr<RawClient>> held;
  // These clients stay silent: an open connection counts against the limit even without a request.
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<RawClient>(service.port));
  std::this_thread::sleep_for(200ms);
  RawClient fifth(service.port);
  fifth.Send("GET /healthz HTTP/1.0\r\n\r\n");
  std::string refused = fifth.Read(2s);
  EXPECT_TRUE(fifth.closed());
  // The fifth connection is closed without an answer, which StatusOf reports as 0.
  EXPECT_EQ(StatusOf(refused), 0) << refused;
  RawClient other(service.port, "127.0.0.2");
  other.Send("GET /healthz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(StatusOf(other.Read(5s)), 200);
  // Destroying the clients closes their connections. The pause lets the service notice and give
  // the places back before the same peer asks again.
  held.clear();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET /healthz HTTP/1.0\r\n\r\n")), 200);
}

TEST(FrontStopping, EndsSoonWithTricklersConnected) {
  for (const char* grace : {"0", "2"}) {
    LoggedService service({"--drain-grace", grace});
    ASSERT_NE(service.port, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> cut{0};
    std::vector<std::thread> tricklers;
    for (int i = 0; i < 10; ++i)
      tricklers.emplace_back(Trickle, service.port, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", 1s,
                             std::cref(stop), std::ref(cut));
    std::this_thread::sleep_for(1500ms);
    auto start = std::chrono::steady_clock::now();
    service.Signal(SIGTERM);
    std::optional<int> status = service.WaitExit(10s);
    auto took = std::chrono::steady_clock::now() - start;
    // The threads are joined before the ASSERT below, because destroying a std::thread that is
    // still joinable ends the whole test program.
    stop = true;
    for (std::thread& trickler : tricklers) trickler.join();
    ASSERT_TRUE(status) << "grace " << grace;
    EXPECT_EQ(*status, 0);
    // Allows 3 seconds beyond the grace, so 3 for "0" and 5 for "2".
    EXPECT_LT(took, std::chrono::seconds(std::atoi(grace) + 3)) << "grace " << grace;
    EXPECT_EQ(cut.load(), 10);
  }
}

// PostScript that keeps Ghostscript busy for about six seconds.
const std::string kSlowPage = "%!PS\n0 1 250000000 { pop } for\n" + kPage;

TEST(FrontStopping, DrainsRunningConversionsAndSaysSo) {
  LoggedService service({"--drain-grace", "2", "--timeout", "30"});
  ASSERT_NE(service.port, 0);
  RawClient converting(service.port);
  converting.Send(UploadRequest(kSlowPage));
  std::this_thread::sleep_for(500ms);
  auto start = std::chrono::steady_clock::now();
  service.Signal(SIGTERM);
  std::this_thread::sleep_for(300ms);
  // 300 ms after the signal the grace of 2 seconds still runs: new connections are taken, but
  // /readyz already says no.
  std::string ready = RawExchange(service.port, "GET /readyz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(StatusOf(ready), 503);
  EXPECT_NE(ready.find("draining"), std::string::npos) << ready;
  // Together with the 300 ms above this is 2.8 seconds after the signal, past the grace.
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(RawClient(service.port).connected()) << "the listener is closed after the grace";
  std::string answer = converting.Read(40s);
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_NE(answer.find("/tgetfile/"), std::string::npos);
  // Counted from the signal, so an answer after 3 seconds shows that the conversion outlived the
  // grace.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3s) << "the conversion ran on";
  std::optional<int> status = service.WaitExit(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
}

TEST(FrontStopping, ASecondSignalStopsAtOnce) {
  LoggedService service({"--drain-grace", "1", "--timeout", "60"});
  ASSERT_NE(service.port, 0);
  RawClient converting(service.port);
  // This program never ends by itself and its time limit is 60 seconds, so an exit within the 6
  // seconds below is the second signal's work.
  converting.Send(UploadRequest("%!PS\n{ 1 pop } loop\n"));
  std::this_thread::sleep_for(500ms);
  auto start = std::chrono::steady_clock::now();
  service.Signal(SIGTERM);
  // Longer than the grace of one second, so the second signal arrives while the service waits for
  // the conversion.
  std::this_thread::sleep_for(1500ms);
  service.Signal(SIGTERM);
  std::optional<int> status = service.WaitExit(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
}

TEST(FrontWiring, TellsItsReadyFdAndNamesItsNodeInTheLog) {
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  LoggedService service({"--node", "alpha-1", "--ready-fd", std::to_string(pipeFds[1])},
                        pipeFds[1]);
  ::close(pipeFds[1]);
  ASSERT_NE(service.port, 0);
  std::string told;
  char buffer[256];
  ssize_t n;
  pollfd readable{pipeFds[0], POLLIN, 0};
  // read gives 0 when the last writing end is closed, which is why the test closed its own copy
  // first. poll bounds each wait to 5 seconds should the service keep its end open.
  while (::poll(&readable, 1, 5000) > 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
    told.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  EXPECT_EQ(told, "listening on 127.0.0.1:" + std::to_string(service.port) + "\n");

  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET /healthz HTTP/1.0\r\n\r\n")), 200);
  // The path holds an encoded line break and a raw escape byte. The log must keep the first
  // encoded and spell the second out as text, so that a request can neither begin a log line nor
  // steer a terminal.
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET /a%0aforged\x1b[31m HTTP/1.0\r\n\r\n")), 404);
  std::this_thread::sleep_for(200ms);
  std::string log = service.Log();
  EXPECT_NE(log.find(" alpha-1 GET /healthz 200 "), std::string::npos) << log;
  EXPECT_NE(log.find(" alpha-1 GET /a%0aforged\\x1b[31m 404 "), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

}  // namespace

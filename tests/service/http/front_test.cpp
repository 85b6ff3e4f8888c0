// The HTTP front in this process, with a fake handler and limits of a few
// hundred milliseconds: trickling clients, bodies, refusals, files sent or
// gone, slow readers, and how it stops.
#include "front.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "eventually.h"
#include "front_fixture.h"
#include "temp_dir.h"

namespace {

// A handler that answers every request with what it got, or with the
// reply it is given, and refuses in plain text; it counts the requests it
// saw.
class FakeHandler : public RequestHandler {
 public:
  HttpReply Handle(const HttpRequest& request) override {
    ++handled;
    if (throws) throw std::runtime_error("the handler failed");
    if (reply) return *reply;
    HttpReply echo;
    echo.SetHeader("Content-Type", "text/plain");
    echo.body = request.method + " " + request.path + " " + std::to_string(request.body.size());
    return echo;
  }
  HttpReply Refuse(const HttpRequest&, int status, const std::string& title,
                   const std::string& message) override {
    HttpReply refusal;
    refusal.status = status;
    refusal.SetHeader("Content-Type", "text/plain");
    refusal.body = title + "\n" + message;
    return refusal;
  }

  std::atomic<int> handled{0};
  std::atomic<bool> throws{false};
  std::optional<HttpReply> reply;  // set before any request
};

// A front in this process, with limits of a few hundred milliseconds.
class QuickFront {
 public:
  explicit QuickFront(WatchLimits watch = {300ms, 300ms, 1024}) : front_(Settings(watch), handler) {
    port = front_.Bind("127.0.0.1", 0);
    started_ = port > 0 && front_.Start();
  }
  static FrontSettings Settings(WatchLimits watch) {
    FrontSettings settings;
    settings.head.maxBody = 5000;
    settings.watch = watch;
    settings.maxPerPeer = 0;
    settings.workers = 2;
    settings.linger = 200ms;
    return settings;
  }
  bool started() const { return started_; }
  Front& front() { return front_; }

  FakeHandler handler;
  int port = -1;

 private:
  Front front_;
  bool started_ = false;
};

TEST(Front, CutsATrickleWithinItsOwnLimits) {
  QuickFront quick;
  ASSERT_TRUE(quick.started());
  std::vector<std::pair<std::string, std::future<bool>>> cut;
  for (const SlowCase& slow : SlowCases())
    cut.emplace_back(slow.what,
                     std::async(std::launch::async, CutWithin, quick.port, slow, 100ms, 3s));
  for (auto& [what, done] : cut) EXPECT_TRUE(done.get()) << what << " still open after 3 s";
  EXPECT_EQ(quick.handler.handled, 0) << "nothing half-sent reaches the handler";
}

TEST(Front, LetsABodyThatKeepsItsPaceThrough) {
  // Each send of 500 bytes alone brings more than a window's least of 400,
  // so a busy machine may hold the sending thread back for up to half a
  // second; the pace is seven times the least rate.
  QuickFront quick({300ms, 600ms, 400});
  ASSERT_TRUE(quick.started());
  const std::string body(4000, 'x');
  RawClient client(quick.port);
  client.Send("POST /up HTTP/1.1\r\nHost: a\r\nContent-Length: 4000\r\n\r\n");
  // 500 bytes every 100 ms: the whole body takes at least 700 ms, longer
  // than a window, so that a cut at the end of the first one would show.
  std::string answer;
  for (size_t at = 0; at < body.size(); at += 500) {
    ASSERT_TRUE(client.Send(body.substr(at, 500)));
    answer += client.Read(100ms);
    ASSERT_TRUE(answer.empty() || at + 500 == body.size()) << "answered early: " << answer;
  }
  answer += client.Read(2s);
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_NE(answer.find("POST /up 4000"), std::string::npos) << answer;
}

TEST(Front, RefusesBeforeTheHandlerAndAnswersForAFailingOne) {
  QuickFront quick;
  ASSERT_TRUE(quick.started());
  std::string large =
      RawExchange(quick.port, "POST /up HTTP/1.1\r\nHost: a\r\nContent-Length: 5001\r\n\r\n", 2s);
  EXPECT_EQ(StatusOf(large), 413);
  EXPECT_NE(large.find("at most 4.9 KB"), std::string::npos) << large;
  EXPECT_EQ(StatusOf(RawExchange(quick.port, "POST /up HTTP/1.0\r\n\r\n", 2s)), 411);
  EXPECT_EQ(quick.handler.handled, 0);

  quick.handler.throws = true;
  std::string failed = RawExchange(quick.port, "GET /x HTTP/1.0\r\n\r\n", 2s);
  EXPECT_EQ(StatusOf(failed), 500) << failed;
  EXPECT_EQ(quick.handler.handled, 1);
}

TEST(Front, SendsTheHandlersFileOrSaysItIsGone) {
  QuickFront quick;
  ASSERT_TRUE(quick.started());
  TempDir dir;
  WriteFile(dir / "served.pdf", "%PDF- the file's bytes");
  HttpReply file;
  file.SetHeader("Content-Type", "application/pdf");
  file.filePath = dir / "served.pdf";
  quick.handler.reply = file;
  std::string answer = RawExchange(quick.port, "GET /f HTTP/1.0\r\n\r\n", 2s);
  EXPECT_EQ(StatusOf(answer), 200);
  EXPECT_NE(answer.find("Content-Type: application/pdf"), std::string::npos) << answer;
  EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "%PDF- the file's bytes");
  std::filesystem::remove(dir / "served.pdf");
  EXPECT_EQ(StatusOf(RawExchange(quick.port, "GET /f HTTP/1.0\r\n\r\n", 2s)), 404);
}

// An answer must be taken at the least rate, as a body must come at it: a
// client that stops reading is cut, one that keeps its pace gets it all.
TEST(Front, CutsAClientThatTakesItsAnswerTooSlowly) {
  // At least 1 KiB in each 900 ms: one take of 4 KiB meets a window, so the
  // paced reader may be held back for most of one.
  QuickFront quick({300ms, 900ms, 1024});
  ASSERT_TRUE(quick.started());
  TempDir dir;
  const std::string path = dir / "large.pdf";
  constexpr size_t kSize = 16 << 20;  // far more than the sockets' buffers hold
  WriteFile(path, "%PDF-1.7\n");
  ASSERT_EQ(::truncate(path.c_str(), kSize), 0);
  HttpReply file;
  file.SetHeader("Content-Type", "application/pdf");
  file.filePath = path;
  quick.handler.reply = file;
  const std::string request = "GET /f HTTP/1.0\r\n\r\n";
  SlowReader stalled(quick.port, request), paced(quick.port, request);
  // 4 KiB every 50 ms for 2 s: some 72 KiB in each window, and two windows
  // for the stalled one to be cut in.
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(paced.Take(4096, 0ms)) << "cut after " << paced.taken() << " bytes";
  }
  EXPECT_TRUE(paced.TakeAll(20s));
  EXPECT_GT(paced.taken(), kSize) << "the head and all of the file";
  EXPECT_TRUE(stalled.TakeAll(5s)) << "still open";
  EXPECT_LT(stalled.taken(), kSize) << "a client that did not read for 2 s got all of it";
}

TEST(Front, StopsListeningThenClosesWhatIsUnfinished) {
  // Limits far above the waits here: only CloseUnfinished can close the head.
  QuickFront quick({20s, 20s, 1024});
  ASSERT_TRUE(quick.started());
  RawClient unfinished(quick.port);
  unfinished.Send("GET / HTTP/1.1\r\nHost: a\r\n");
  ASSERT_TRUE(Eventually([&] { return !quick.front().Idle(); }, 2s));
  quick.front().StopListening();
  EXPECT_FALSE(RawClient(quick.port).connected());
  quick.front().CloseUnfinished();
  unfinished.Read(2s);
  EXPECT_TRUE(unfinished.closed());
  EXPECT_TRUE(Eventually([&] { return quick.front().Idle(); }, 2s));
}

}  // namespace

// The HTTP front in this process, with a fake handler and limits of a few
// hundred milliseconds: trickling clients, bodies, refusals, files sent or
// gone, slow readers, and how it stops.
#include "front.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "eventually.h"
#include "front_fixture.h"
#include "quick_front.h"
#include "temp_dir.h"

namespace {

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
  EXPECT_NE(
      large.find("refused " + std::to_string(static_cast<int>(Reason::kBodyTooLarge)) + " 4.9 KB"),
      std::string::npos)
      << large;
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

// Past its bound a peer's new connections are closed unanswered, while
// another address is served; a connection given up is room again.
// Past its limit an address is answered, never reset: a connection that
// comes beyond the limit is refused once its head is in, as that head
// asks, and one beyond as many again at once, without a head.
TEST(Front, BoundsTheConnectionsOfOnePeer) {
  FrontSettings settings = QuickFront::Settings({20s, 20s, 1024});
  settings.maxPerPeer = 4;
  QuickFront quick(settings);
  ASSERT_TRUE(quick.started());
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<RawClient>(quick.port));
  const std::string perPeer = "refused " + std::to_string(static_cast<int>(Reason::kPerPeer));
  std::string refused;
  EXPECT_TRUE(Eventually(
      [&] {
        RawClient fifth(quick.port);
        fifth.Send("GET /healthz HTTP/1.0\r\n\r\n");
        refused = fifth.Read(2s);
        return StatusOf(refused) == 503 && !fifth.reset();
      },
      10s))
      << refused;
  EXPECT_NE(refused.find(perPeer), std::string::npos) << refused;
  // Four more wait for their heads to be refused; the next is told at once.
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<RawClient>(quick.port));
  RawClient ninth(quick.port);
  const std::string turnedAway = ninth.Read(5s);
  EXPECT_EQ(StatusOf(turnedAway), 503) << turnedAway;
  EXPECT_NE(turnedAway.find(perPeer), std::string::npos) << turnedAway;
  EXPECT_TRUE(ninth.closed());
  EXPECT_EQ(quick.handler.handled, 0) << "none of them reached the handler";
  RawClient other(quick.port, "127.0.0.2");
  other.Send("GET /healthz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(StatusOf(other.Read(5s)), 200);
  held.clear();
  EXPECT_TRUE(Eventually(
      [&] { return StatusOf(RawExchange(quick.port, "GET /healthz HTTP/1.0\r\n\r\n")) == 200; },
      10s));
}

}  // namespace

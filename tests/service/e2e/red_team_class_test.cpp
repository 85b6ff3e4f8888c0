// A class behind one address: past the connection limit a 503 that the
// page asks again after, never a reset; and with the default limit thirty
// pupils who open the page and type are all served.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "front_fixture.h"
#include "red_team_fixture.h"
#include "service_fixture.h"

namespace {

TEST(ClassBehindOneAddress, PastThePeerLimitGetsA503WithRetryAfterNotAReset) {
  Service service({"--max-per-peer", "4"});
  std::vector<std::unique_ptr<RawClient>> held;
  // These four send nothing and stay open to the end of the test, so they use up the address's
  // whole allowance of 4 throughout.
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<RawClient>(service.port));
  const struct {
    const char* what;
    std::string request;
    const char* type;
  } cases[] = {
      {"the page", "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", "text/html"},
      {"a preview", PreviewRequest("VW+100"), "application/json"},
  };
  for (const auto& c : cases) {
    std::string refused;
    bool reset = false;
    EXPECT_TRUE(Eventually(
        [&] {
          RawClient fifth(service.port);
          fifth.Send(c.request);
          refused = fifth.Read(3s);
          // Kept across attempts, so a reset on an early try fails the test even if a later try
          // reads its 503.
          reset = reset || fifth.reset();
          return StatusOf(refused) == 503;
        },
        5s))
        << c.what << ": " << refused;
    EXPECT_FALSE(reset) << c.what;
    EXPECT_NE(refused.find("Retry-After: "), std::string::npos) << c.what << ": " << refused;
    // The refusal comes in the form its asker can read: HTML for the page, JSON for the preview.
    EXPECT_NE(refused.find(std::string("Content-Type: ") + c.type), std::string::npos)
        << c.what << ": " << refused;
  }
  // The four are still held here, so a 200 shows that the limit counts by address and not over all
  // connections.
  RawClient other(service.port, "127.0.0.2");
  other.Send("GET /healthz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(StatusOf(other.Read(5s)), 200) << "another address is not refused";
}

// What one pupil's browser does: the page and its files on six
// connections at once, then a preview for every key, 3 a second, asking
// again after a 503 as the page does.
struct Pupil {
  int answered = 0;
  int busy = 0;     // 503 with Retry-After, asked again
  int broken = 0;   // reset, or closed without an answer
  int refused = 0;  // any other status
  int lastPreview = 0;
};

const std::vector<std::string>& PageFiles() {
  // Built once, even when thirty threads call at the same moment, since the initialization of a
  // local static is thread-safe.
  static const std::vector<std::string> files = [] {
    std::vector<std::string> paths = {"/",
                                      "/static/style.css",
                                      "/static/app.js",
                                      "/static/units.mjs",
                                      "/static/playground.js",
                                      "/static/playground.css",
                                      "/favicon.svg"};
    // Asked for only where CodeMirror is installed on this machine: a 404 would count as refused
    // and fail the test.
    if (std::filesystem::exists("/usr/share/javascript/codemirror/lib/codemirror.js"))
      paths.insert(paths.end(), {"/codemirror/lib/codemirror.css", "/codemirror/lib/codemirror.js",
                                 "/codemirror/addon/mode/simple.js"});
    return paths;
  }();
  return files;
}

void Count(Pupil& pupil, RawClient& client, const std::string& answer) {
  const int status = StatusOf(answer);
  // A reset is looked at first, so an answer that was read but ended in a reset still counts as
  // broken. A 503 without Retry-After falls through to refused.
  if (client.reset() || status == 0)
    ++pupil.broken;
  else if (status == 200)
    ++pupil.answered;
  else if (status == 503 && answer.find("Retry-After: ") != std::string::npos)
    ++pupil.busy;
  else
    ++pupil.refused;
}

void OpenThePageAndType(int port, std::latch& start, std::chrono::seconds typing, Pupil& pupil,
                        unsigned seed) {
  // Holds each pupil until all have arrived, so that the page loads fall together. The latch's
  // count must equal the number of threads, or they wait forever.
  start.arrive_and_wait();
  const std::vector<std::string>& files = PageFiles();
  // Rounds of up to six: seven files go as 6 and 1, ten as 6 and 4. A round's connections are all
  // opened before its first request is sent, so thirty pupils can hold 180 at once.
  for (size_t first = 0; first < files.size(); first += 6) {
    std::vector<std::unique_ptr<RawClient>> connections;
    for (size_t i = first; i < std::min(files.size(), first + 6); ++i)
      connections.push_back(std::make_unique<RawClient>(port));
    for (size_t i = 0; i < connections.size(); ++i) {
      connections[i]->Send("GET " + files[first + i] + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
      Count(pupil, *connections[i], connections[i]->Read(20s));
    }
  }
  std::minstd_rand random(seed);
  std::string code = "VW+10";
  // The time is checked only between keys, so 5 s gives at most 16 of them, and the retries of the
  // last may run past the end.
  for (auto end = std::chrono::steady_clock::now() + typing;
       std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(333ms);
    code += "+RE+" + std::to_string(random() % 90);
    // Only a 503 is tried again, after 300 to 699 ms, drawn at random so that the pupils spread
    // out. If all 20 attempts get 503, lastPreview stays 503 and the test fails.
    for (int attempt = 0; attempt < 20; ++attempt) {
      RawClient client(port);
      client.Send(PreviewRequest(code));
      const std::string answer = client.Read(20s);
      Count(pupil, client, answer);
      pupil.lastPreview = StatusOf(answer);
      if (pupil.lastPreview != 503) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 400));
    }
  }
}

TEST(ClassBehindOneAddress, ThirtyPupilsOpeningThePageAndTypingAreAllServed) {
  Service service;  // the default limits, all from 127.0.0.1
  constexpr int kPupils = 30;
  // Sized before the threads start, as each keeps a reference to its own element. The counts need
  // no lock: they are read only after the joins.
  std::vector<Pupil> pupils(kPupils);
  std::latch start(kPupils);
  std::vector<std::thread> browsers;
  for (int i = 0; i < kPupils; ++i)
    browsers.emplace_back(OpenThePageAndType, service.port, std::ref(start), 5s,
                          std::ref(pupils[i]), static_cast<unsigned>(i + 1));
  for (std::thread& browser : browsers) browser.join();
  for (int i = 0; i < kPupils; ++i) {
    const Pupil& pupil = pupils[i];
    EXPECT_EQ(pupil.broken, 0) << "pupil " << i << ": reset or unanswered";
    EXPECT_EQ(pupil.refused, 0) << "pupil " << i;
    EXPECT_GE(pupil.answered, static_cast<int>(PageFiles().size())) << "pupil " << i;
    // Busy answers are allowed along the way, provided that the last preview got through.
    EXPECT_EQ(pupil.lastPreview, 200) << "pupil " << i << ": the last drawing followed the code";
  }
}

}  // namespace

// The conversion service under load, slow and hostile clients, runaway
// PostScript and a hard kill.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "front_fixture.h"
#include "postscript.h"
#include "service_fixture.h"
#include "small_tmpfs.h"
#include "temp_dir.h"

namespace {

enum class Ghostscripts { kAll, kWorking };

// How many Ghostscript processes the service has right now (see
// GhostscriptsOf).
int GhostscriptChildren(pid_t service, Ghostscripts which = Ghostscripts::kWorking) {
  return static_cast<int>(GhostscriptsOf(service, which == Ghostscripts::kWorking).size());
}

// The address space `pid` has mapped, in bytes.
size_t MappedBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  size_t kib = 0;
  while (status >> key) {
    if (key == "VmSize:" && status >> kib) return kib << 10;
  }
  return 0;
}

// A name is cut where the form is read: a 10 MB one costs the service no
// more than the upload's body, which it maps from its file. Its copies
// once took some 150 MB.
TEST(ServiceFaults, AHugeUploadNameIsCutBeforeItIsCopied) {
#ifdef TURTLE2PDF_SANITIZED
  GTEST_SKIP() << "sanitized programs reserve vast address space: a limit on it cannot apply";
#endif
  Service service({"--jobs", "1"});
  // The worker that answers it, and what the first conversion maps, are there.
  ASSERT_EQ(service.Upload(kPage)->status, 200);
  const std::string name = std::string(10 << 20, 'n') + ".ps";
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"inputfile\"; filename=\"" + name +
      "\"\r\n\r\n" + kPage + "\r\n--b--\r\n";
  const rlim_t most = MappedBytes(service.pid()) + 2 * body.size() + (16 << 20);
  const rlimit limit{most, most};
  ASSERT_EQ(::prlimit(service.pid(), RLIMIT_AS, &limit, nullptr), 0);
  const std::string answer =
      RawExchange(service.port, RequestWith("POST", "/convert.cgi", body, kFormDataType), 30s);
  EXPECT_EQ(StatusOf(answer), 200) << answer.substr(0, 2000);
  EXPECT_NE(answer.find("<h2 id=\"result-title\">" + std::string(255, 'n') + "</h2>"),
            std::string::npos)
      << "the name shown, cut to 255 bytes";
  EXPECT_NE(answer.find("download=\"" + std::string(100, 'n') + ".pdf\""), std::string::npos)
      << "the name saved, cut to 100 characters";
  EXPECT_LT(answer.size(), 64u << 10);
}

TEST(ServiceFaults, AnswersTwoHundredUploadsWithinItsJobLimit) {
  Service service({"--jobs", "3", "--max-per-peer", "0"});  // all from one address
  // Ready once its check of Ghostscript is done, which runs beside the jobs.
  ASSERT_TRUE(Eventually(
      [&] {
        auto ready = service.Client().Get("/readyz");
        return ready && ready->status == 200;
      },
      10s));
  std::atomic<bool> done{false};
  std::atomic<int> most{0};
  std::thread watcher([&] {
    while (!done) {
      most = std::max(most.load(), GhostscriptChildren(service.pid(), Ghostscripts::kAll));
      std::this_thread::sleep_for(2ms);
    }
  });
  // Some 25 ms of work each: a forked child that draws a line alone is
  // over in 3 ms, quicker than a look through /proc on a busy machine.
  const std::string page =
      "%!PS\n0 1 3000000 { pop } for 72 72 moveto 200 200 lineto stroke showpage\n";
  std::vector<std::future<int>> uploads;
  for (int i = 0; i < 200; ++i) {
    uploads.push_back(std::async(std::launch::async, [&] {
      auto answer = service.Upload(page);
      return answer ? answer->status : -100 - static_cast<int>(answer.error());
    }));
  }
  int converted = 0, busy = 0;
  for (auto& upload : uploads) {
    int status = upload.get();
    EXPECT_TRUE(status == 200 || status == 503) << status;
    converted += status == 200;
    busy += status == 503;
  }
  done = true;
  watcher.join();
  EXPECT_GE(converted, 3);
  EXPECT_EQ(converted + busy, 200);
  EXPECT_GE(most.load(), 1);
  EXPECT_LE(most.load(), 3) << "waiting Ghostscripts counted";
}

TEST(ServiceFaults, ASlowClientHoldsNoJob) {
  Service service({"--jobs", "1"});
  std::chrono::steady_clock::time_point slowEnded;
  std::thread slow([&] {
    const std::string body =
        "--b\r\nContent-Disposition: form-data; name=\"inputfile\"\r\n\r\nx\r\n--b--";
    RawClient client(service.port);
    client.Send(RequestHead("POST", "/convert.cgi", body.size(), kFormDataType, "1.0"));
    for (size_t i = 0; i < 6; ++i) {  // one byte a second
      client.Send(body.substr(i, 1));
      std::this_thread::sleep_for(1s);
    }
    slowEnded = std::chrono::steady_clock::now();  // and then it hangs up
  });
  // Its head was read: it waits for its body with a place in the queue.
  EXPECT_TRUE(Eventually([&] { return service.Sample("turtle2pdf_slots_waiting") == 1; }, 5s));
  auto answer = service.Upload(kPage);
  auto answered = std::chrono::steady_clock::now();
  slow.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_LT(answered, slowEnded) << "the slow upload must not hold the only job";
}

TEST(ServiceFaults, StopsPostScriptThatEatsMemory) {
#ifdef TURTLE2PDF_SANITIZED
  // Ghostscript runs in a child of the sanitized forked interpreter, which
  // has reserved terabytes of shadow memory: no address-space limit can
  // bound it, as none bounds the sanitized compiler.
  GTEST_SKIP() << "a sanitized forked interpreter's children have no memory limit";
#endif
  Service service({"--timeout", "60"});
  auto start = std::chrono::steady_clock::now();
  auto answer =
      service.Upload("%!PS\n/d 10 dict def 0 { dup d exch 1000000 string put 1 add } loop\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 422);
  EXPECT_EQ(Service::LinkIn(answer->body), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50s) << "stopped by memory, not time";
  EXPECT_NE(answer->body.find("ran out of memory"), std::string::npos) << answer->body;
  auto after = service.Upload(kPage);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

TEST(ServiceFaults, ARestartClearsWhatAKilledServiceLeft) {
  TempDir tmp;
  const std::vector<std::string> env = {"TMPDIR=" + tmp.path()};
  {
    Service killed({}, env);
    auto answer = killed.Upload(kPage);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    killed.Stop(SIGKILL);
    ASSERT_EQ(tmp.Entries().size(), 1u) << "the killed service's folder, with its PDF";
  }
  std::string stale = tmp.Entries()[0];
  {
    Service restarted({}, env);
    std::vector<std::string> entries = tmp.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0], stale);
    EXPECT_EQ(restarted.Stop(), 0);
  }
  EXPECT_TRUE(tmp.Entries().empty());
}

TEST(ServiceFaults, AnswersUploadsWithoutRoomForAJobWith503) {
  SmallTmpfs disk("2m");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  Service service({"--max-upload", "1000000"}, {"TMPDIR=" + disk.path()});  // a job needs 4 MB
  auto answer = service.Upload(kPage);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 503);
  EXPECT_NE(answer->body.find("The service is out of disk space."), std::string::npos)
      << answer->body;
  auto ready = service.Client().Get("/readyz");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->status, 503) << ready->body;
}

// Forms nested 27 deep, each drawing the one below twice: cheap to write
// as a PDF, but rendering it takes 2^27 strokes.
const std::string kCheapToWriteSlowToDraw = [] {
  std::string ps =
      "%!PS\n[ /_objdef {f0} /BBox [0 0 10 10] /BP pdfmark 0 0 moveto 10 10 lineto stroke "
      "[ /EP pdfmark\n";
  for (int i = 1; i < 28; ++i) {
    const std::string self = "{f" + std::to_string(i) + "}",
                      below = "{f" + std::to_string(i - 1) + "}";
    ps += "[ /_objdef " + self + " /BBox [0 0 10 10] /BP pdfmark [ " + below +
          " /SP pdfmark gsave 0.5 0.5 translate [ " + below +
          " /SP pdfmark grestore [ /EP pdfmark\n";
  }
  return ps + "[ {f27} /SP pdfmark showpage\n";
}();

const std::string kEndless = "%!PS\n{ 1 pop } loop\n";

TEST(ServiceDeadline, TheThumbnailGetsAFewSecondsOfTheRequestsTime) {
  Service service({"--timeout", "30"});
  RawClient client(service.port);
  auto start = std::chrono::steady_clock::now();
  client.Send(UploadRequest(kCheapToWriteSlowToDraw, "1.0", "/convert.cgi?preview"));
  std::string answer = client.Read(40s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_NE(Service::LinkIn(answer), "") << answer;
  EXPECT_EQ(answer.find(".png"), std::string::npos) << "no thumbnail was made in time";
}

// The second upload's time runs while it waits behind the first, and the
// time lost waiting is the service's fault, not the file's.
TEST(ServiceDeadline, TheWaitForASlotCountsAndIsTheServicesFault) {
  for (const char* timeout : {"3", "4"}) {
    Service service({"--jobs", "1", "--timeout", timeout});
    const auto limit = std::chrono::seconds(std::atoi(timeout));
    RawClient first(service.port), second(service.port);
    first.Send(UploadRequest(kEndless));
    ASSERT_TRUE(Eventually([&] { return GhostscriptChildren(service.pid()) == 1; }, 10s))
        << "the first holds the slot";
    auto start = std::chrono::steady_clock::now();
    second.Send(UploadRequest(kEndless));
    std::string waited = second.Read(limit + 10s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit + 2s) << "timeout " << timeout;
    EXPECT_EQ(StatusOf(waited), 503) << waited;
    EXPECT_EQ(RetryAfters(waited), kTryAgainLater) << waited;
    std::string ran = first.Read(limit + 10s);
    EXPECT_EQ(StatusOf(ran), 422) << ran;
    EXPECT_NE(ran.find("took longer than " + std::string(timeout) + " seconds"), std::string::npos)
        << ran;
  }
}

TEST(ServiceDeadline, AClientThatHangsUpStopsItsConversion) {
  Service service({"--timeout", "60"});
  ASSERT_EQ(service.Upload(kPage)->status, 200);  // the check of Ghostscript at start is over
  {
    RawClient client(service.port);
    client.Send(UploadRequest(kEndless));
    ASSERT_TRUE(Eventually([&] { return GhostscriptChildren(service.pid()) == 1; }, 5s));
  }
  EXPECT_TRUE(Eventually([&] { return GhostscriptChildren(service.pid()) == 0; }, 5s))
      << "Ghostscript still runs for nobody";
}

}  // namespace

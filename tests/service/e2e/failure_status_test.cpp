// Whose fault a failure is: the service's own failures are 503 with
// Retry-After, and /readyz says why; 422 is left for the user's file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eventually.h"
#include "front_fixture.h"
#include "postscript.h"
#include "service_fixture.h"
#include "service_process.h"
#include "small_tmpfs.h"
#include "temp_dir.h"

namespace {

struct Cause {
  const char* what;
  const char* storeSize;  // a tmpfs of this size as the store; nullptr: the service's own
  bool readOnly;
  std::vector<std::string> flags;
  std::string upload;
  int status;
  std::string words;  // on the answer page
  int readyStatus;
  std::string readyWords;
  size_t othersPdf = 0;  // bytes of a PDF another instance keeps in the store
};

// Another instance's PDF in a shared store, kept for an hour: its id.
std::string KeepOthersPdf(const std::string& store, size_t size) {
  const std::string id(32, 'c');
  const auto deadline = std::chrono::duration_cast<std::chrono::seconds>(
      (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch());
  WriteFile(store + "/" + id + ".pdf", "%PDF-1.7\n" + std::string(size, ' '));
  WriteFile(store + "/" + id + ".record", std::to_string(deadline.count()) + "\nothers\n1\n");
  return id;
}

TEST(FailureStatus, EachCauseGetsItsStatusItsWordsAndItsReadiness) {
  const Cause causes[] = {
      {"a store without room for one more PDF",
       "1m",
       false,
       {"--max-pdf", "2000000"},
       kPage,
       503,
       "cannot keep PDFs now: the store is out of disk space",
       503,
       "the store is out of disk space"},
      {"a read-only store",
       "1m",
       true,
       {},
       kPage,
       503,
       "cannot keep PDFs now: the store is not writable",
       503,
       "the store is not writable"},
      {"a store at its quota of half the disk, with another instance's PDF",
       "8m",
       false,
       {"--max-pdf", "1000000"},
       kPage,
       503,
       "cannot keep PDFs now: the store is full to its quota",
       503,
       "the store is full to its quota",
       3500000},
      {"a store at its quota in bytes",
       "8m",
       false,
       {"--max-pdf", "1000000", "--store-quota", "2000000"},
       kPage,
       503,
       "cannot keep PDFs now: the store is full to its quota",
       503,
       "the store is full to its quota",
       1200000},
      {"a store within its quota",
       "8m",
       false,
       {"--max-pdf", "1000000"},
       kPage,
       200,
       "/tgetfile/",
       200,
       "ready",
       2000000},
      {"the user's broken file",
       nullptr,
       false,
       {},
       "%!PS\n1 2 nosuch\n",
       422,
       "The file uses an operator that is not defined: nosuch",
       200,
       "ready"},
  };
  for (const Cause& cause : causes) {
    std::unique_ptr<SmallTmpfs> store;
    std::vector<std::string> flags = cause.flags;
    if (cause.storeSize) {
      store = std::make_unique<SmallTmpfs>(cause.storeSize, cause.readOnly);
      if (!store->mounted()) GTEST_SKIP() << store->why();
      flags.insert(flags.end(), {"--store", store->path()});
    }
    const std::string others = cause.othersPdf ? KeepOthersPdf(store->path(), cause.othersPdf) : "";
    Service service(flags);
    const std::string answer = RawExchange(service.port, UploadRequest(cause.upload));
    EXPECT_EQ(StatusOf(answer), cause.status) << cause.what << ": " << answer;
    EXPECT_NE(answer.find(cause.words), std::string::npos) << cause.what << ": " << answer;
    EXPECT_EQ(RetryAfters(answer),
              cause.status == 503 ? kTryAgainLater : std::vector<std::string>{})
        << cause.what;
    const std::string ready = RawExchange(service.port, "GET /readyz HTTP/1.0\r\n\r\n");
    EXPECT_EQ(StatusOf(ready), cause.readyStatus) << cause.what << ": " << ready;
    EXPECT_NE(ready.find(cause.readyWords), std::string::npos) << cause.what << ": " << ready;
    if (!others.empty()) {
      const std::string kept =
          RawExchange(service.port, "GET /tgetfile/" + others + ".pdf HTTP/1.0\r\n\r\n");
      EXPECT_EQ(StatusOf(kept), 200) << cause.what << ": a PDF went before its deadline";
    }
  }
}

// Files being sent hold descriptors: counted in the budget, a crowd that
// never reads them leaves its client out of files, which is the service's
// trouble, never an expired link or a bad upload; another client still
// gets its share, and only crowds that hold it all between them leave the
// service unready.
TEST(FailureStatus, PastTheFileBudgetLinksZipsAndUploadsGet503AndReadyzSaysWhy) {
  TempDir store;
  const std::string id = KeepOthersPdf(store.path(), 1000);
  ASSERT_EQ(::truncate((store / (id + ".pdf")).c_str(), 64 << 20), 0);  // larger than any buffer
  constexpr int kDescriptors = 300;  // an eighth of them for files: 37
  ServiceProcess service(
      LaunchWithFileLimit(kDescriptors, SERVICE_PROGRAM,
                          {"--jobs", "1", "--max-per-peer", "0", "--store", store.path()}));
  ASSERT_NE(service.port(), 0) << service.Log();
  const int port = service.port();
  const std::string link = "GET /tgetfile/" + id + ".pdf HTTP/1.0\r\n\r\n";
  // Connected before the crowd, as clients with a kept-alive connection are.
  RawClient linkProbe(port), zipProbe(port), readyProbe(port), uploadProbe(port);
  std::vector<std::unique_ptr<SlowReader>> crowd;
  for (int i = 0; i < 100; ++i) crowd.push_back(std::make_unique<SlowReader>(port, link));
  ASSERT_TRUE(Eventually(
      [&] {
        for (const auto& reader : crowd)
          if (!reader->Answered()) return false;
        return true;
      },
      10s));
  int sending = 0;
  for (const auto& reader : crowd) sending += StatusOf(reader->Peek()) == 200;
  EXPECT_GT(sending, 0);
  EXPECT_LE(sending, kDescriptors / 8) << "files sent beyond the budget";

  const struct {
    const char* what;
    RawClient& probe;
    std::string request;
  } probes[] = {
      {"a valid link", linkProbe, link},
      {"a zip of it", zipProbe, "GET /zip?id=" + id + " HTTP/1.0\r\n\r\n"},
      {"an upload", uploadProbe, UploadRequest(kPage)},
  };
  for (const auto& probe : probes) {
    probe.probe.Send(probe.request);
    const std::string answer = probe.probe.Read(10s);
    EXPECT_EQ(StatusOf(answer), 503) << probe.what << ": " << answer;
    EXPECT_NE(answer.find("Too many files are being sent or received"), std::string::npos)
        << probe.what << ": " << answer;
    EXPECT_EQ(RetryAfters(answer), kTryAgainLater) << probe.what;
  }
  readyProbe.Send("GET /readyz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(StatusOf(readyProbe.Read(10s)), 200) << "another client may still come in";
  // Another client's crowd takes its half beside the first.
  std::vector<std::unique_ptr<SlowReader>> others;
  for (int i = 0; i < 40; ++i)
    others.push_back(
        std::make_unique<SlowReader>(port, link, SlowReader::Window{4096, 0, "127.0.0.2"}));
  std::string ready;
  EXPECT_TRUE(Eventually(
      [&] {
        ready = RawExchange(port, "GET /readyz HTTP/1.0\r\n\r\n", 2s);
        return StatusOf(ready) == 503;
      },
      10s))
      << ready;
  EXPECT_NE(ready.find("too many files are being sent or received"), std::string::npos) << ready;
  crowd.clear();
  others.clear();
  const std::string head = "HEAD /tgetfile/" + id + ".pdf HTTP/1.0\r\n\r\n";
  EXPECT_TRUE(Eventually([&] { return StatusOf(RawExchange(port, head, 2s)) == 200; }, 10s))
      << "the files given back with their connections";
  EXPECT_EQ(StatusOf(RawExchange(port, "GET /readyz HTTP/1.0\r\n\r\n", 2s)), 200);
}

// A second stop signal kills the conversions: they were fine, the service
// went away under them.
TEST(FailureStatus, ConversionsStoppedByASecondSignalAreTheServicesFault) {
  Service service({"--drain-grace", "1", "--timeout", "60"});
  ASSERT_NE(service.port, 0);
  RawClient converting(service.port);
  converting.Send(UploadRequest("%!PS\n{ 1 pop } loop\n"));
  ASSERT_TRUE(Eventually([&] { return HasGhostscriptChild(service.pid()); }, 10s));
  service.Signal(SIGTERM);
  // Taken, so that the second is not merged with it into one pending
  // signal: /readyz says so within the grace, the closed listener after it.
  ASSERT_TRUE(Eventually(
      [&] {
        RawClient ready(service.port);
        return !ready.connected() ||
               (ready.Send("GET /readyz HTTP/1.0\r\n\r\n") && StatusOf(ready.Read(5s)) == 503);
      },
      10s));
  service.Signal(SIGTERM);
  const std::string answer = converting.Read(10s);
  EXPECT_EQ(StatusOf(answer), 503) << answer;
  EXPECT_EQ(RetryAfters(answer), kTryAgainLater) << answer;
  EXPECT_NE(answer.find("The service is stopping"), std::string::npos) << answer;
  EXPECT_TRUE(service.WaitExit(10s));
}

}  // namespace

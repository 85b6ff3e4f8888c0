// quillar interrupted while it downloads: the temporary file beside the PDF
// goes with it, unless the signal was ignored when it started.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "quillar_fixture.h"

namespace {

using namespace std::chrono_literals;

bool HasTemporaryFile(const TempDir& dir) {
  for (const std::string& name : dir.Entries()) {
    if (name.rfind(".a.pdf.", 0) == 0) return true;
  }
  return false;
}

// Runs quillar against a PDF that stops for 3 s a thousand bytes before its
// end, and sends it `signal` as soon as its temporary file is there.
ProcessResult InterruptDownload(int signal, const EarlierRun& folder,
                                std::vector<int> ignoredSignals = {}) {
  FakeAnswer pdf = Answer(kPdf);
  pdf.later = pdf.bytes.substr(pdf.bytes.size() - 1000);
  pdf.bytes.resize(pdf.bytes.size() - 1000);
  pdf.stallAfter = 3s;
  FakeService service(Answer(AnswerPage(kService + "/tgetfile/1.pdf")), pdf);

  std::promise<pid_t> started;
  ProcessOptions options;
  options.ignoredSignals = std::move(ignoredSignals);
  options.onStarted = [&](pid_t pid) { started.set_value(pid); };
  ProcessResult run;
  std::thread quillar([&] { run = RunQuillar(service, {"a.ps"}, folder.dir.path(), options); });
  pid_t pid = started.get_future().get();
  EXPECT_TRUE(Eventually([&] { return HasTemporaryFile(folder.dir); }, 20s))
      << "the download did not begin";
  ::kill(pid, signal);
  quillar.join();
  return run;
}

TEST(QuillarSignals, EachEndsTheRunAndTakesTheTemporaryFileAlong) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EarlierRun folder;
    ProcessResult run = InterruptDownload(signal, folder);
    EXPECT_EQ(run.signal, signal) << strsignal(signal);
    EXPECT_EQ(ReadFile(folder.dir / "a.pdf"), EarlierRun::kOldPdf) << strsignal(signal);
    EXPECT_EQ(folder.dir.Entries(), (std::vector<std::string>{"a.pdf", "a.ps"}))
        << strsignal(signal);
  }
}

TEST(QuillarSignals, AnIgnoredHangupLetsTheDownloadFinish) {
  EarlierRun folder;
  ProcessResult run = InterruptDownload(SIGHUP, folder, {SIGHUP});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(run.out.size() - 9), "\r\nDone.\r\n");
  EXPECT_EQ(ReadFile(folder.dir / "a.pdf"), kPdf);
  EXPECT_EQ(folder.dir.Entries(), (std::vector<std::string>{"a.pdf", "a.ps"}));
}

}  // namespace

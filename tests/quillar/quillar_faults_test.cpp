// quillar against broken peers: each fault ends with its message and
// status, leaves an existing output file as it was and no temporary file.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "quillar_fixture.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

const std::string kLink = AnswerPage(kService + "/tgetfile/1.pdf");
const std::string kUpload = "Error contacting the conversion service.";
const std::string kDownload = "Error downloading PDF.";

struct Fault {
  const char* name;
  FakeAnswer page;
  FakeAnswer pdf;
  std::string outcome;
};

// Runs the test build of quillar, whose peers fall silent after a second.
void Expect(const Fault& fault) {
  FakeService service(fault.page, fault.pdf);
  EarlierRun folder;
  ProcessOptions options;
  options.env = {"QUILLAR_TEST_IDLE_MS=1000", "QUILLAR_TEST_CONNECT_MS=1000"};
  options.timeoutSeconds = 30;
  auto start = std::chrono::steady_clock::now();
  ProcessResult run =
      RunQuillar(service, {"a.ps"}, folder.dir.path(), options, QUILLAR_TEST_LIMITS_PROGRAM);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << fault.name;
  ExpectOutcome(run, folder, fault.outcome, fault.name);
}

FakeAnswer Raw(const std::string& bytes) {
  FakeAnswer answer;
  answer.bytes = bytes;
  return answer;
}

FakeAnswer Reset(FakeAnswer answer, size_t keep) {
  answer.bytes.resize(keep);
  answer.reset = true;
  return answer;
}

FakeAnswer Stall(FakeAnswer answer, size_t keep) {
  answer.bytes.resize(keep);
  answer.stallAfter = 5s;
  return answer;
}

TEST(QuillarFaults, EndEachBrokenExchangeWithItsMessage) {
  const FakeAnswer pdf = Answer(kPdf);
  const FakeAnswer page = Answer(kLink);
  const Fault faults[] = {
      {"upload: reset in the middle of the page", Reset(page, page.bytes.size() - 10), pdf,
       kUpload},
      {"upload: stall past the limit", Stall(page, 10), pdf, kUpload},
      {"upload: malformed status line", Raw("HTTX/1.0 two hundred\r\n\r\n" + kLink), pdf, kUpload},
      {"upload: malformed header", Raw("HTTP/1.0 200 OK\r\nContent-Length: 1x\r\n\r\n" + kLink),
       pdf, kUpload},
      {"download: reset in the middle of the body", page, Reset(pdf, pdf.bytes.size() - 1000),
       kDownload},
      {"download: stall past the limit", page, Stall(pdf, pdf.bytes.size() - 5), kDownload},
      {"download: malformed status line", page, Raw("HTTP/1.0 OK\r\n\r\n" + kPdf), kDownload},
      {"download: longer announced than sent", page,
       Raw("HTTP/1.0 200 OK\r\nContent-Length: 999999\r\n\r\n" + kPdf), kDownload},
  };
  for (const Fault& fault : faults) Expect(fault);
}

TEST(QuillarFaults, ReportsARefusedConnection) {
  TempDir dir;
  WriteFile(dir / "a.ps", "%!");
  ProcessOptions options;
  options.workingDir = dir.path();
  options.env = {"http_proxy=" + RefusingUrl(), "no_proxy="};
  ProcessResult run = RunProcess({QUILLAR_PROGRAM, "a.ps"}, options);
  EXPECT_EQ(run.out, "Converting to PDF:\r\n" + kUpload + "\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.ps"});
}

TEST(QuillarFaults, CarriesLargeAnswersThrough) {
  // Slow under the sanitizers: a hand-off to the main thread per piece.
  ProcessOptions patient;
  patient.timeoutSeconds = 400;
  // A 200 MB PDF arrives whole, one dot per piece.
  {
    std::string huge(200u << 20, 'P');
    huge.replace(0, 9, "%PDF-1.4\n");
    FakeService service(Answer(kLink), Answer(huge));
    TempDir dir;
    WriteFile(dir / "a.ps", "%!");
    ProcessResult run = RunQuillar(service, {"a.ps"}, dir.path(), patient);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(run.out.size() - 9), "\r\nDone.\r\n");
    EXPECT_GE(Dots(run.out).size(), huge.size() / 1025);
    std::optional<std::string> stored = ReadFile(dir / "a.pdf");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored == huge);
  }
  // An answer page is held in memory: past 16 MiB the service counts as
  // broken, and reading stops there, announced length or not.
  for (bool announced : {true, false}) {
    FakeService service(Answer(std::string(50u << 20, 'x'), announced), Answer(kPdf));
    EarlierRun folder;
    ProcessResult run = RunQuillar(service, {"a.ps"}, folder.dir.path(), patient);
    ExpectOutcome(run, folder, kUpload, announced ? "announced" : "not announced");
    EXPECT_LT(Dots(run.out).size(), (50u << 20) / 1025 / 2) << "read on past the limit";
    EXPECT_EQ(service.server.Requests().size(), 1u);
  }
}

}  // namespace

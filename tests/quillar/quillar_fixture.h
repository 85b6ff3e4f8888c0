// The conversion service as the quillar tests script it, and a way to run
// quillar against it as a user would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_http_server.h"
#include "process.h"
#include "temp_dir.h"

inline const std::string kService = "http://localhost:8377";
inline const std::string kPdf = std::string("%PDF-1.4\n\0binary\xff", 17) + std::string(3000, 'p');
inline const std::string kConverting = "Converting to PDF:";

inline std::string AnswerPage(const std::string& link) {
  return "<html><body><a href=\"" + link + "\">your PDF</a></body></html>";
}

// The service as the tests script it: the answer page for the upload and
// the PDF for the download.
struct FakeService {
  explicit FakeService(FakeAnswer upload = Answer(AnswerPage(kService + "/tgetfile/0123abcd.pdf")),
                       FakeAnswer download = Answer(kPdf))
      : page(std::move(upload)), pdf(std::move(download)) {}
  const FakeAnswer page;
  const FakeAnswer pdf;
  FakeHttpServer server{
      [this](const std::string& request) { return request.rfind("POST ", 0) == 0 ? page : pdf; }};
};

// Runs quillar in `dir` with the service as its proxy; `options` may add to
// the environment, say to shorten the time limits of the test build.
inline ProcessResult RunQuillar(const FakeService& service, std::vector<std::string> args,
                                const std::string& dir, ProcessOptions options = {},
                                const char* program = QUILLAR_PROGRAM) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  options.workingDir = dir;
  options.env.insert(options.env.begin(),
                     {"http_proxy=" + service.server.url(), "no_proxy=", "NO_PROXY="});
  return RunProcess(argv, options);
}

inline std::string Dots(const std::string& out) {
  size_t end = out.find("\r\n");
  return out.substr(kConverting.size(), end - kConverting.size());
}

// A folder with the input a.ps and the PDF of an earlier run, a.pdf.
struct EarlierRun {
  EarlierRun() {
    WriteFile(dir / "a.ps", "%!");
    WriteFile(dir / "a.pdf", kOldPdf);
  }
  static inline const std::string kOldPdf = "old pdf";
  TempDir dir;
};

// A run that failed: the outcome on a line of its own after the dots,
// status 1, the earlier PDF as it was and no file left beside it.
inline void ExpectOutcome(const ProcessResult& run, const EarlierRun& folder,
                          const std::string& outcome, const std::string& name) {
  EXPECT_EQ(run.out.substr(0, kConverting.size()), kConverting) << name;
  EXPECT_EQ(run.out.substr(kConverting.size() + Dots(run.out).size()), "\r\n" + outcome + "\r\n")
      << name;
  EXPECT_EQ(run.status, 1) << name;
  EXPECT_EQ(ReadFile(folder.dir / "a.pdf"), EarlierRun::kOldPdf) << name;
  EXPECT_EQ(folder.dir.Entries(), (std::vector<std::string>{"a.pdf", "a.ps"})) << name;
}

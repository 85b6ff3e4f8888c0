// The conversion service as the quillar tests script it, and a way to run
// quillar against it as a user would.
#pragma once

#include <string>
#include <vector>

#include "fake_http_server.h"
#include "process.h"

inline const std::string kService = "http://localhost:8377";
inline const std::string kPdf = std::string("%PDF-1.4\n\0binary\xff", 18) + std::string(3000, 'p');

inline std::string AnswerPage(const std::string& link) {
  return "<html><body><a href=\"" + link + "\">your PDF</a></body></html>";
}

// The service as the tests script it: the answer page for the upload and
// the PDF for the download.
struct Service {
  explicit Service(FakeAnswer page = Answer(AnswerPage(kService + "/tgetfile/0123abcd.pdf")),
                   FakeAnswer pdf = Answer(kPdf))
      : page(std::move(page)), pdf(std::move(pdf)) {}
  const FakeAnswer page;
  const FakeAnswer pdf;
  FakeHttpServer server{[this](const std::string& request, int) {
    return request.rfind("POST ", 0) == 0 ? page : pdf;
  }};
};

// Runs quillar in `dir` with the service as its proxy; `extraEnv` may
// shorten the time limits of the test build.
inline ProcessResult RunQuillar(const Service& service, std::vector<std::string> args,
                                const std::string& dir,
                                const std::vector<std::string>& extraEnv = {},
                                const char* program = QUILLAR_PROGRAM,
                                int timeoutSeconds = 30) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.workingDir = dir;
  options.env = {"http_proxy=" + service.server.url(), "no_proxy=", "NO_PROXY="};
  options.env.insert(options.env.end(), extraEnv.begin(), extraEnv.end());
  options.timeoutSeconds = timeoutSeconds;
  return RunProcess(argv, options);
}

inline std::string Dots(const std::string& out) {
  size_t start = std::string("Converting to PDF:").size();
  size_t end = out.find("\r\n");
  return out.substr(start, end - start);
}


// Runs the built quillar as a user would, with the fake server standing in
// as the HTTP proxy through which it reaches the conversion service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillar_fixture.h"
#include "temp_dir.h"

namespace {

TEST(QuillarProgram, UploadsTheFileAndStoresThePdfBesideIt) {
  Service service;
  TempDir dir;
  const std::string ps = std::string("%!PS\r\n\0\xfe", 8) + std::string(2000, 'x');
  WriteFile(dir / "draw.ps", ps);
  ProcessResult run = RunQuillar(service, {"draw.ps"}, dir.path());

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, 18), "Converting to PDF:");
  EXPECT_EQ(run.out.substr(run.out.size() - 9), "\r\nDone.\r\n");
  std::string dots = Dots(run.out);
  EXPECT_GE(dots.size(), 4u);  // one per chunk of the page and of the PDF
  EXPECT_EQ(dots.find_first_not_of('.'), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "draw.pdf"), kPdf);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"draw.pdf", "draw.ps"}));

  std::vector<std::string> requests = service.server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string& upload = requests[0];
  EXPECT_EQ(upload.substr(0, upload.find("\r\n")), "POST " + kService + "/convert.cgi HTTP/1.0");
  EXPECT_EQ(FakeHttpServer::BodyOf(upload),
            "--913114112\r\nContent-Disposition: file; name=\"inputfile\"; "
            "filename=\"draw.ps\"\r\nContent-Type: text/plain\r\n\r\n" + ps +
                "\r\n--913114112--");
  const std::string& download = requests[1];
  EXPECT_EQ(download.substr(0, download.find("\r\n")),
            "GET " + kService + "/tgetfile/0123abcd.pdf HTTP/1.0");
}

TEST(QuillarProgram, UsesTheGivenOutputNameAndSendsNoFolder) {
  Service service;
  TempDir dir;
  WriteFile(dir / "in.ps", "%!");
  ProcessResult run = RunQuillar(service, {dir / "in.ps", dir / "named", "ignored"}, "/");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "named"), kPdf);
  std::string body = FakeHttpServer::BodyOf(service.server.Requests().at(0));
  EXPECT_NE(body.find("filename=\"in.ps\""), std::string::npos);
}

TEST(QuillarProgram, ReportsEachOutcome) {
  struct Case {
    const char* name;
    FakeAnswer page;
    FakeAnswer pdf;
    std::string outcome;
    int status;
  };
  FakeAnswer silent;
  silent.closeWithoutAnswer = true;
  FakeAnswer shortPdf = Answer(kPdf);
  shortPdf.bytes.resize(shortPdf.bytes.size() - 100);
  const Case cases[] = {
      {"no link in the page", Answer("<p>Error: /undefined in foo</p>"), Answer(kPdf),
       "Error in PS file.", 1},
      {"link in other letter case", Answer(AnswerPage("HTTP://LOCALHOST:8377/tgetfile/x.pdf")),
       Answer(kPdf), "Error in PS file.", 1},
      {"service gives no answer", silent, Answer(kPdf),
       "Error contacting the conversion service.", 1},
      {"empty answer", Answer(""), Answer(kPdf), "Error contacting the conversion service.", 1},
      {"download cut short", Answer(AnswerPage(kService + "/tgetfile/1.pdf")), shortPdf,
       "Error downloading PDF.", 1},
      {"download refused", Answer(AnswerPage(kService + "/tgetfile/1.pdf")), silent,
       "Error downloading PDF.", 1},
  };
  for (const Case& c : cases) {
    Service service(c.page, c.pdf);
    TempDir dir;
    WriteFile(dir / "a.ps", "%!");
    WriteFile(dir / "a.pdf", "old pdf");
    ProcessResult run = RunQuillar(service, {"a.ps"}, dir.path());
    EXPECT_EQ(run.out.substr(0, 18), "Converting to PDF:") << c.name;
    EXPECT_EQ(run.out.substr(18 + Dots(run.out).size()), "\r\n" + c.outcome + "\r\n") << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(ReadFile(dir / "a.pdf"), "old pdf") << c.name;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.pdf", "a.ps"})) << c.name;
  }
}

TEST(QuillarProgram, RefusesAMissingInputWithoutUploading) {
  Service service;
  TempDir dir;
  ProcessResult usage = RunQuillar(service, {}, dir.path());
  EXPECT_EQ(usage.out, "Use quillar input.ps [output.pdf]\r\n");
  EXPECT_EQ(usage.status, 1);

  for (const std::string& name : {std::string("missing.ps"), std::string(""), dir.path()}) {
    ProcessResult run = RunQuillar(service, {name}, dir.path());
    EXPECT_EQ(run.out, "Cannot read input file: " + name + "\r\n");
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_TRUE(dir.Entries().empty()) << "nothing is created";
  EXPECT_TRUE(service.server.Requests().empty());
}

}  // namespace

// Runs the built quillar as a user would, with the fake server standing in
// as the HTTP proxy through which it reaches the conversion service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "quillar_fixture.h"
#include "temp_dir.h"

namespace {

TEST(QuillarProgram, UploadsTheFileAndStoresThePdfBesideIt) {
  FakeService service;
  TempDir dir;
  // The length 8 is spelled out because the literal holds a NUL, at which a plain C string would
  // end. With that byte, 0xfe and a CRLF in the input, an upload that treated the file as text
  // would show in the body check below.
  const std::string ps = std::string("%!PS\r\n\0\xfe", 8) + std::string(2000, 'x');
  WriteFile(dir / "draw.ps", ps);
  // The relative name resolves against the working directory `dir`, and with no second argument
  // quillar has to derive draw.pdf itself.
  ProcessResult run = RunQuillar(service, {"draw.ps"}, dir.path());

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, kConverting.size()), kConverting);
  EXPECT_EQ(run.out.substr(run.out.size() - 9), "\r\nDone.\r\n");
  std::string dots = Dots(run.out);
  // kPdf is 17 + 3000 = 3017 bytes; at 1025 bytes a chunk, the size the pipe test below reckons
  // with, that is three chunks, and the page adds one. It is a lower bound because a read may
  // return less than a full chunk.
  EXPECT_GE(dots.size(), 4u);  // one per chunk of the page and of the PDF
  EXPECT_EQ(dots.find_first_not_of('.'), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "draw.pdf"), kPdf);
  // The exact listing also proves that no temporary file stays behind.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"draw.pdf", "draw.ps"}));

  std::vector<std::string> requests = service.server.Requests();
  // An ASSERT, since the lines below index both requests.
  ASSERT_EQ(requests.size(), 2u);
  const std::string& upload = requests[0];
  // The request line carries the whole URL and not just the path, as a client must send it to a
  // proxy.
  EXPECT_EQ(upload.substr(0, upload.find("\r\n")), "POST " + kService + "/convert.cgi HTTP/1.0");
  EXPECT_EQ(FakeHttpServer::BodyOf(upload),
            "--913114112\r\nContent-Disposition: file; name=\"inputfile\"; "
            "filename=\"draw.ps\"\r\nContent-Type: text/plain\r\n\r\n" +
                ps + "\r\n--913114112--");
  const std::string& download = requests[1];
  EXPECT_EQ(download.substr(0, download.find("\r\n")),
            "GET " + kService + "/tgetfile/0123abcd.pdf HTTP/1.0");
}

TEST(QuillarProgram, UsesTheGivenOutputNameAndSendsNoFolder) {
  FakeService service;
  TempDir dir;
  WriteFile(dir / "in.ps", "%!");
  // Run from "/" with absolute paths, so neither file is found by way of the working directory.
  // The third argument must change nothing.
  ProcessResult run = RunQuillar(service, {dir / "in.ps", dir / "named", "ignored"}, "/");
  EXPECT_EQ(run.status, 0);
  // The output name is taken as given: no .pdf is appended to "named".
  EXPECT_EQ(ReadFile(dir / "named"), kPdf);
  std::string body = FakeHttpServer::BodyOf(service.server.Requests().at(0));
  EXPECT_NE(body.find("filename=\"in.ps\""), std::string::npos);
}

// Reads from `fd` until `enough` holds of what was read, the writer closes
// it or 20 s pass.
template <typename Enough>
void ReadUntil(int fd, std::string& read, Enough enough) {
  // `enough` is asked before every read, so text that already satisfies it costs no wait, and one
  // that never holds reads to the end of the stream.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!enough(read) && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    // Waiting in slices of 100 ms lets the loop look at the deadline again even when the writer
    // stays silent; a poll that fails, say on an interrupt, is simply tried again.
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Zero means that the writer closed its end, a negative count that the read failed; what was
    // read so far stays in `read`.
    if (n <= 0) return;
    read.append(buffer, static_cast<size_t>(n));
  }
}

TEST(QuillarProgram, WritesTheDotsThroughAPipeBeforeItWaitsForMore) {
  // The PDF stops for 5 s after its first ten chunks.
  const std::string pdf = "%PDF-1.4\n" + std::string(20 * 1025 - 9, 'p');
  FakeAnswer answer = Answer(pdf);
  // The body is 20 * 1025 = 20500 bytes. Its last 10250 move to `later`, and the headers with the
  // first 10250 stay in `bytes`. The copy has to come before the resize, which drops them.
  answer.later = answer.bytes.substr(answer.bytes.size() - size_t{10} * 1025);
  answer.bytes.resize(answer.bytes.size() - size_t{10} * 1025);
  answer.stallAfter = std::chrono::seconds(5);
  FakeService service(Answer(AnswerPage(kService + "/tgetfile/1.pdf")), answer);
  TempDir dir;
  WriteFile(dir / "a.ps", "%!");
  ASSERT_EQ(::mkfifo((dir / "out").c_str(), 0600), 0);
  ProcessOptions options;
  options.stdoutPath = dir / "out";
  ProcessResult run;
  // RunQuillar returns only when quillar has ended, and opening a FIFO for reading blocks until a
  // writer opens it, so the two sides need a thread each.
  std::thread quillar([&] { run = RunQuillar(service, {"a.ps"}, dir.path(), options); });
  int fd = ::open((dir / "out").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);

  // A dot per chunk of the page and of the PDF's first part, and quillar
  // still waits for the rest.
  std::string out;
  auto dots = [](const std::string& text) { return std::count(text.begin(), text.end(), '.'); };
  // One dot for the page and ten for the first part make 11.
  ReadUntil(fd, out, [&](const std::string& read) { return dots(read) >= 11; });
  EXPECT_GE(dots(out), 11);
  // The carriage return comes only after the last dot. Had the output been held back until the
  // end, the read above would have brought it along with the dots.
  EXPECT_EQ(out.find('\r'), std::string::npos) << "written only at the end";

  ReadUntil(fd, out, [](const std::string&) { return false; });
  ::close(fd);
  quillar.join();
  EXPECT_EQ(run.status, 0);
  // Keeps `out.size() - 9` below from wrapping around when the output is short.
  ASSERT_GE(out.size(), kConverting.size() + 9);
  EXPECT_EQ(out.substr(0, kConverting.size()), kConverting);
  EXPECT_EQ(out.substr(out.size() - 9), "\r\nDone.\r\n");
  std::string all = Dots(out);
  EXPECT_GE(all.size(), 21u);
  EXPECT_EQ(all.find_first_not_of('.'), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "a.pdf"), pdf);
}

// `headers` holds whole lines, each with its own CRLF, as the Location row below passes them.
FakeAnswer WithStatus(const std::string& status, const std::string& body,
                      const std::string& headers = "") {
  return Answer(body, true, status, headers);
}

TEST(QuillarProgram, ReportsEachOutcome) {
  struct Case {
    const char* name;
    FakeAnswer page;
    FakeAnswer pdf;
    std::string outcome;
  };
  const std::string kContact = "Error contacting the conversion service.";
  const std::string kPsFile = "Error in PS file.";
  const std::string kDownload = "Error downloading PDF.";
  const std::string link = AnswerPage(kService + "/tgetfile/1.pdf");
  const FakeAnswer page = Answer(link);
  const FakeAnswer pdf = Answer(kPdf);
  FakeAnswer silent;
  silent.closeWithoutAnswer = true;
  FakeAnswer shortPdf = Answer(kPdf);
  // Cut after Answer has built the reply, so the headers remain those made for all 3017 bytes.
  shortPdf.bytes.resize(shortPdf.bytes.size() - 100);
  const std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  // A 404 for the upload counts as a fault of the PS file, but a 5xx, an empty answer or none as a
  // fault of the service. The 500 row has a usable link and the refused downloads a whole PDF, so
  // quillar has to judge by the status and not by the body alone. Rows that fail at the upload
  // still offer a good PDF, so going on by mistake would end in "Done.".
  const Case cases[] = {
      {"no link in the page", Answer("<p>Error: /undefined in foo</p>"), pdf, kPsFile},
      {"link in other letter case", Answer(AnswerPage("HTTP://LOCALHOST:8377/tgetfile/x.pdf")), pdf,
       kPsFile},
      {"upload refused with 404", WithStatus("404 Not Found", "<p>no such page</p>"), pdf, kPsFile},
      {"service busy: 503", WithStatus("503 Service Unavailable", "busy"), pdf, kContact},
      {"service broken: 500, even with a link", WithStatus("500 Internal Server Error", link), pdf,
       kContact},
      {"service gives no answer", silent, pdf, kContact},
      {"empty answer", Answer(""), pdf, kContact},
      {"download cut short", page, shortPdf, kDownload},
      {"download refused", page, silent, kDownload},
      {"download answered 404", page, WithStatus("404 Not Found", kPdf), kDownload},
      {"download answered 500", page, WithStatus("500 Internal Server Error", "oops"), kDownload},
      {"download redirected", page,
       WithStatus("302 Found", kPdf, "Location: " + kService + "/tgetfile/2.pdf\r\n"), kDownload},
      {"an HTML page instead of the PDF", page,
       Answer("<html><body>" + std::string(3000, 'x') + "</body></html>"), kDownload},
      {"gzip bytes nobody asked for", page,
       Answer(gzip + std::string(2000, 'z'), true, "200 OK", "Content-Encoding: gzip\r\n"),
       kDownload},
      {"two different lengths", page, Answer(kPdf, true, "200 OK", "Content-Length: 10\r\n"),
       kDownload},
  };
  // A new server and folder for each row, so a PDF overwritten in one cannot upset the next.
  // ExpectOutcome uses EXPECT checks, so the remaining rows still run after a mismatch.
  for (const Case& c : cases) {
    FakeService service(c.page, c.pdf);
    EarlierRun folder;
    ExpectOutcome(RunQuillar(service, {"a.ps"}, folder.dir.path()), folder, c.outcome, c.name);
  }
}

TEST(QuillarProgram, RefusesAMissingInputWithoutUploading) {
  FakeService service;
  TempDir dir;
  ProcessResult usage = RunQuillar(service, {}, dir.path());
  EXPECT_EQ(usage.out, "Use quillar input.ps [output.pdf]\r\n");
  EXPECT_EQ(usage.status, 1);

  // A name that does not exist, an empty one and a folder, which exists but is no file to convert.
  for (const std::string& name : {std::string("missing.ps"), std::string(""), dir.path()}) {
    ProcessResult run = RunQuillar(service, {name}, dir.path());
    EXPECT_EQ(run.out, "Cannot read input file: " + name + "\r\n");
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_TRUE(dir.Entries().empty()) << "nothing is created";
  // Asked after all four runs, which share this one service.
  EXPECT_TRUE(service.server.Requests().empty());
}

}  // namespace

// The conversion service as its clients meet it, with real Ghostscript.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "postscript.h"
#include "process.h"
#include "service_fixture.h"
#include "temp_dir.h"

namespace {

// Starts a service of its own for each test, hands it PostScript over HTTP and judges what comes
// back: the status, the text of the page and the link in it. Service::LinkIn gives an empty string
// for a page without a link, so that value stands for a conversion that failed. Finished PDFs are
// fetched through the link and examined with outside programs in a TempDir. Command-line options
// set the limits so low that a test reaches them in seconds. The last test sends its jobs through
// the quillar program instead of the fixture's own upload.
TEST(Service, ConvertsPostScriptToAOnePagePdf) {
  Service service;
  auto answer = service.Upload(kPage);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  std::string link = Service::LinkIn(answer->body);
  ASSERT_NE(link, "") << answer->body;
  // The link has to be absolute and carry the port this service listens on. Just this prefix is
  // compared, since the rest of the link is not known in advance.
  const std::string origin = "http://127.0.0.1:" + std::to_string(service.port) + "/";
  EXPECT_EQ(link.substr(0, origin.size()), origin);

  TempDir dir;
  WriteFile(dir / "out.pdf", service.FetchPdf(link));
  ProcessResult info = RunProcess({"/usr/bin/pdfinfo", dir / "out.pdf"});
  EXPECT_EQ(info.status, 0) << info.err;
  // pdfinfo pads its labels to a column, so the spaces belong to the match. The newline after the
  // 1 keeps 10 or 12 pages from passing.
  EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
}

// The compiler's red square, rendered at one pixel per point.
TEST(Service, DrawsWhatTheTurtleDrew) {
  Service service;
  TempDir dir;
  WriteFile(dir / "square.t", "FARBE rot STIFT 3 WH 4 [ VW 100 RE 90 ]");
  ASSERT_EQ(RunProcess({COMPILER_PROGRAM, dir / "square.t", dir / "square.ps"}).status, 0);
  auto answer = service.Upload(*ReadFile(dir / "square.ps"));
  ASSERT_TRUE(answer);
  WriteFile(dir / "square.pdf", service.FetchPdf(Service::LinkIn(answer->body)));
  // A point is 1/72 inch, hence the 72. Without antialiasing the edges get no mixed colours, which
  // colour() below would report as '?'.
  ASSERT_EQ(RunProcess({"/usr/bin/pdftoppm", "-r", "72", "-aa", "no", "-aaVector", "no",
                        dir / "square.pdf", dir / "page"})
                .status,
            0);

  std::string ppm = *ReadFile(dir / "page-1.ppm");
  int width, height, maxValue, consumed;
  // %n stores how many characters were read but is not counted in the result, so four arguments
  // give 3.
  ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed), 3);
  // One whitespace byte parts the head from the pixels, hence the + 1: a head of "P6\n612
  // 792\n255\n" gives consumed 14, and the pixels begin at 15.
  const unsigned char* pixels = reinterpret_cast<const unsigned char*>(ppm.data()) + consumed + 1;
  // A PPM stores its rows from the top, three bytes a pixel, so y is turned over: at height 792, y
  // 400 is row 391. A colour that is neither clearly red nor white gives '?', which fails either
  // expectation.
  auto colour = [&](int x, int y) {  // PostScript coordinates, origin bottom left
    const unsigned char* p = pixels + 3 * static_cast<size_t>((height - 1 - y) * width + x);
    if (p[0] > 200 && p[1] < 60 && p[2] < 60) return 'r';
    if (p[0] > 240 && p[1] > 240 && p[2] > 240) return 'w';
    return '?';
  };
  // The turtle starts at (300, 400) facing up and turns right each time.
  for (int t = 10; t <= 90; t += 20) {
    // The corners are (300, 400), (300, 500), (400, 500) and (400, 400). With t at 10, 30, 50, 70
    // and 90 the samples walk each side in drawing order and stay clear of the corners.
    EXPECT_EQ(colour(300, 400 + t), 'r') << "left side at " << t;
    EXPECT_EQ(colour(300 + t, 500), 'r') << "top side at " << t;
    EXPECT_EQ(colour(400, 500 - t), 'r') << "right side at " << t;
    EXPECT_EQ(colour(400 - t, 400), 'r') << "bottom side at " << t;
    EXPECT_EQ(colour(300 + t, 450), 'w') << "inside at " << t;
  }
  // After one point far off, these lie 50 points left of, right of, above and below the square.
  // The first element names std::pair so that the type of the braced ones can be deduced.
  for (auto [x, y] : {std::pair{100, 100}, {250, 450}, {450, 450}, {350, 550}, {350, 350}})
    EXPECT_EQ(colour(x, y), 'w') << x << "," << y;
}

TEST(Service, AnswersBrokenPostScriptWithItsErrorAndNoLink) {
  Service service;
  // In PostScript a '<' ends the name before it, so nosuch runs and fails before the string is
  // read. The leftover text looks like an HTML tag, which shows whether the page escapes what it
  // quotes.
  auto answer = service.Upload("%!PS\n1 2 nosuch<command>\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 422);
  EXPECT_EQ(answer->body.find("/tgetfile/"), std::string::npos);
  EXPECT_NE(answer->body.find("The file uses an operator that is not defined: nosuch"),
            std::string::npos)
      << answer->body;
  EXPECT_EQ(answer->body.find("<command>"), std::string::npos) << "HTML-escaped";
}

TEST(Service, KeepsPostScriptAwayFromFiles) {
  Service service;
  TempDir dir;
  // Were the read allowed, the text would be drawn on a page and the upload would end in a link.
  // The search for "root:" also covers a page that quotes the file in its message.
  auto read = service.Upload(
      "%!PS\n(/etc/passwd) (r) file 200 string readstring pop\n"
      "/Courier findfont 8 scalefont setfont 10 400 moveto show showpage\n");
  ASSERT_TRUE(read);
  EXPECT_EQ(Service::LinkIn(read->body), "");
  EXPECT_EQ(read->body.find("root:"), std::string::npos);

  const std::string target = dir / "written";
  auto write = service.Upload("%!PS\n(" + target +
                              ") (w) file dup (owned) writestring closefile\n"
                              "showpage\n");
  ASSERT_TRUE(write);
  EXPECT_EQ(Service::LinkIn(write->body), "");
  EXPECT_FALSE(ReadFile(target));
}

TEST(Service, ForgetsPdfsAfterTheKeepingTime) {
  Service service({"--keep", "1"});
  auto answer = service.Upload(kPage);
  ASSERT_TRUE(answer);
  std::string link = Service::LinkIn(answer->body);
  // The PDF must be there first, or the empty answer awaited below would prove nothing about
  // forgetting.
  EXPECT_NE(service.FetchPdf(link), "");
  EXPECT_TRUE(Eventually([&] { return service.FetchPdf(link).empty(); }, std::chrono::seconds(10)));
}

TEST(Service, RefusesWhatItCannotTakeAndGoesOn) {
  Service service({"--max-upload", "1000"});
  const std::string form = "Content-Type: multipart/form-data; boundary=b\r\n";
  // Announced too large: refused before the body is sent at all.
  EXPECT_EQ(
      StatusLine(RawExchange(service.port, "POST /convert.cgi HTTP/1.0\r\nHost: localhost\r\n" +
                                               form + "Content-Length: 100000000\r\n\r\n")),
      "HTTP/1.1 413 Content Too Large");
  // Sent whole anyway, as a browser does: the refusal still arrives.
  auto big = service.Upload(std::string(5000, '%'));
  ASSERT_TRUE(big) << httplib::to_string(big.error());
  EXPECT_EQ(big->status, 413);
  // A chunked body announces no size to hold against the limit. The zero chunk makes this body
  // complete, so the refusal is not about missing bytes.
  EXPECT_EQ(StatusLine(RawExchange(service.port,
                                   "POST /convert.cgi HTTP/1.1\r\nHost: localhost\r\n" + form +
                                       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n")),
            "HTTP/1.1 411 Length Required");
  EXPECT_EQ(
      StatusLine(RawExchange(service.port, "POST /convert.cgi HTTP/1.0\r\nHost: a\"><script>\r\n" +
                                               form + "Content-Length: 0\r\n\r\n")),
      "HTTP/1.1 400 Bad Request");
  // The length matches the seven bytes of "garbage", so it is the form without any boundary that
  // is refused.
  EXPECT_EQ(
      StatusLine(RawExchange(service.port, "POST /convert.cgi HTTP/1.0\r\nHost: localhost\r\n" +
                                               form + "Content-Length: 7\r\n\r\ngarbage")),
      "HTTP/1.1 400 Bad Request");
  auto form_page = service.Client().Get("/");
  ASSERT_TRUE(form_page);
  EXPECT_EQ(form_page->status, 200);
  EXPECT_NE(form_page->body.find("name=\"inputfile\""), std::string::npos);
  EXPECT_EQ(service.Stop(), 0);
}

TEST(Service, StopsAConversionThatRunsTooLong) {
  Service service({"--timeout", "2"});
  auto start = std::chrono::steady_clock::now();
  // The loop pushes a number and pops it again, so the stack never overflows and nothing but the
  // time limit ends it.
  auto answer = service.Upload("%!PS\n{ 1 pop } loop\n");
  ASSERT_TRUE(answer);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(answer->status, 422);
  EXPECT_NE(answer->body.find("longer than 2 seconds"), std::string::npos) << answer->body;
}

TEST(Service, ServesManyQuillarsAtOnce) {
  Service service({"--jobs", "4"});
  TempDir dir;
  WriteFile(dir / "page.ps", kPage);
  // Declared after service and dir, so destroyed before them: a future from std::async waits for
  // its run in its destructor, and an early return from an ASSERT leaves no run using a folder
  // that is gone.
  std::vector<std::future<ProcessResult>> runs;
  for (int i = 0; i < 20; ++i) {
    // i is captured by value because the loop changes it while the runs are starting.
    runs.push_back(std::async(std::launch::async, [&, i] {
      ProcessOptions options;
      // quillar addresses localhost:8377; as its proxy the service gets them all.
      options.env = {"http_proxy=http://127.0.0.1:" + std::to_string(service.port), "no_proxy="};
      options.timeoutSeconds = 120;
      return RunProcess(
          {QUILLAR_PROGRAM, dir / "page.ps", dir / ("out" + std::to_string(i) + ".pdf")}, options);
    }));
  }
  for (int i = 0; i < 20; ++i) {
    ProcessResult run = runs[i].get();
    EXPECT_EQ(run.status, 0) << run.out;
    std::optional<std::string> pdf = ReadFile(dir / ("out" + std::to_string(i) + ".pdf"));
    ASSERT_TRUE(pdf) << i;
    EXPECT_EQ(pdf->substr(0, 5), "%PDF-") << i;
  }
}

}  // namespace

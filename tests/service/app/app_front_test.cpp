// What the service answers on the wire, its app behind its front in this
// process: framing and refusals before the body is read, admission at the
// head, the memory budget spent by slow readers, and names outside the
// store. Conversions run Ghostscript as they do in the service.
#include "app_front.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "eventually.h"
#include "front_fixture.h"
#include "postscript.h"
#include "small_tmpfs.h"

namespace {

using namespace std::string_literals;

struct RefusedHead {
  const char* what;
  std::string fields;
  int status;
};

// A client far away, as the service sees it: small segments and a small
// window, so that the kernels on both sides hold some 100 KB of an answer
// and the rest waits in the service.
const SlowReader::Window kFarAway{4096, 536};

std::string PreviewRequest(const std::string& source) {
  return RequestWith("POST", "/turtle/preview", "source=" + source,
                     "Connection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n");
}

// Each answer comes before the body was read; what the client sent after
// the head, another request among it, must never be read.
TEST(FrontFraming, AnswersEarlyThenClosesAndReadsNothingMore) {
  AppFront service({.maxUpload = 1000});
  const std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: localhost\r\n\r\n";
  const RefusedHead cases[] = {
      {"too large", "Content-Length: 5000\r\n", 413},
      {"chunked", "Transfer-Encoding: chunked\r\n", 411},
      {"chunked with a length", "Content-Length: 40\r\nTransfer-Encoding: chunked\r\n", 411},
      {"no length", "", 411},
      {"two lengths", "Content-Length: 40\r\nContent-Length: 41\r\n", 400},
      {"trailing letters", "Content-Length: 40abc\r\n", 400},
      {"a plus sign", "Content-Length: +40\r\n", 400},
      {"negative", "Content-Length: -40\r\n", 400},
      {"a list", "Content-Length: 40, 40\r\n", 400},
      {"101 fields", Fields(100), 431},
      {"a 65 KiB field", "X-Big: " + std::string(65 << 10, 'v') + "\r\n", 431},
      {"a 1 MiB head", Fields(1000, 1000), 431},
      {"a space before a colon", "Transfer-Encoding : chunked\r\nContent-Length: 40\r\n", 400},
      {"two Hosts", "Host: other\r\nContent-Length: 40\r\n", 400},
      // The library would cut the value at the NUL.
      {"a NUL in a value", "X-A: a\0b\r\nContent-Length: 40\r\n"s, 400},
      {"a CR that ends no line", "X-A: a\rContent-Length: 40\r\n", 400},
      {"a number, a space, a number", "Content-Length: 40 0\r\n", 400},
      {"a folded field", "Content-Length: 40\r\n X-A: b\r\n", 400},
  };
  // Whoever answers, the answer is the service's own: one, with its headers.
  auto check = [&](const std::string& what, const std::string& head, int status) {
    RawClient client(service.port);
    client.Send(head + smuggled);
    std::string answer = client.Read(5s);
    EXPECT_EQ(StatusOf(answer), status) << what << ": " << answer;
    EXPECT_TRUE(client.closed()) << what;
    EXPECT_EQ(answer.find(" 404 "), std::string::npos) << what << ": smuggled request read";
    EXPECT_EQ(answer.find(answer.substr(0, 13), 1), std::string::npos)
        << what << ": two heads " << answer;
    const std::string answerHead = answer.substr(0, answer.find("\r\n\r\n") + 2);
    for (const char* field :
         {"\r\nContent-Security-Policy: ", "\r\nX-Content-Type-Options: nosniff\r\n",
          "\r\nContent-Type: text/html; charset=utf-8\r\n"})
      EXPECT_NE(answerHead.find(field), std::string::npos) << what << ": no " << field << answer;
  };
  for (const RefusedHead& refused : cases)
    check(refused.what,
          "POST /convert.cgi HTTP/1.1\r\nHost: localhost\r\n" + refused.fields + "\r\n",
          refused.status);
  check("HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", 400);
  check("HTTP/2", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505);
  check("no version", "GET /\r\nHost: a\r\n\r\n", 400);
  {
    RawClient client(service.port);
    client.Send("HEAD / HTTP/1.1\r\n\r\n");
    const std::string answer = client.Read(5s);
    EXPECT_EQ(StatusOf(answer), 400) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\n")) << "HEAD gets no page: " << answer;
  }
  check("a 200 KiB head", "GET / HTTP/1.1\r\nHost: a\r\nX-A: " + std::string(200 << 10, 'v'), 431);
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET / HTTP/1.0\r\n\r\n")), 200);
}

// A client that sends the whole upload before it reads, as a browser may,
// still gets the refusal: the connection is not reset under it.
TEST(FrontFraming, ATooLargeUploadSentWholeStillGetsItsPage) {
  AppFront service({.maxUpload = 1000});
  for (int i = 0; i < 3; ++i) {
    auto answer = service.Upload(std::string(4 << 20, '%'));
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 413);
    EXPECT_NE(answer->body.find("at most 1000 bytes"), std::string::npos) << answer->body;
  }
}

TEST(FrontAdmission, AnswersBusyAtTheHeadOnceTheQueueIsPromised) {
  AppFront service({.jobs = 1, .maxPerPeer = 0});  // one slot and 16 places
  // Answered once the check of Ghostscript at start is over.
  ASSERT_EQ(service.Client().Get("/readyz")->status, 200);
  std::vector<std::unique_ptr<RawClient>> uploading;
  for (int i = 0; i < 17; ++i) {
    uploading.push_back(std::make_unique<RawClient>(service.port));
    uploading.back()->Send(UploadHead(1000));
  }
  const std::string waiting = "turtle2pdf_slots_waiting";
  ASSERT_TRUE(Eventually([&] { return service.Sample(waiting) == 17; }, 10s))
      << "every head took its place: " << service.Sample(waiting);
  for (auto& client : uploading) EXPECT_EQ(client->Read(10ms), "") << "still reading its body";
  // As a page and as JSON, the same status and one Retry-After.
  for (const std::string accept : {"text/html", "application/json"}) {
    RawClient late(service.port);
    late.Send(
        RequestHead("POST", "/convert.cgi", 1000, kFormDataType + "Accept: " + accept + "\r\n"));
    const std::string answer = late.Read(3s);
    EXPECT_EQ(StatusOf(answer), 503) << answer;
    EXPECT_EQ(RetryAfters(answer), kTryAgainLater) << answer;
    EXPECT_NE(answer.find("Too many conversions are waiting"), std::string::npos) << answer;
    EXPECT_NE(answer.find(accept), std::string::npos) << "answered as " << accept;
  }
  uploading.clear();  // their places are given up with their connections
  EXPECT_TRUE(Eventually([&] { return service.Sample(waiting) == 0; }, 10s));
  EXPECT_EQ(service.Upload("%!PS\nshowpage\n")->status, 200);
}

TEST(FrontAdmission, AnswersOutOfDiskAtTheHeadForWhatOthersWereGranted) {
  SmallTmpfs disk("4m");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  AppFront service({.maxUpload = 3000000, .bodyFolder = disk.path()});
  RawClient first(service.port);
  first.Send(UploadHead(2500000) + std::string(100000, '-'));
  // Its head was granted the disk before its body was written there.
  ASSERT_TRUE(Eventually([&] { return BodyBytesOnDisk(::getpid()) >= 100000; }, 10s));
  EXPECT_EQ(first.Read(10ms), "") << "still reading its body";
  RawClient second(service.port);
  second.Send(UploadHead(2500000));
  const std::string answer = second.Read(3s);
  EXPECT_EQ(StatusOf(answer), 503) << answer;
  EXPECT_EQ(RetryAfters(answer), kTryAgainLater) << answer;
  EXPECT_NE(answer.find("out of disk space"), std::string::npos) << answer;
}

// Each client has a share of the budget: alone it may fill it, and its
// slow readers then hold back its own new requests, never another's; only
// clients that hold it all between them hold back every new request.
TEST(MemoryBudget, SlowReadersSpendTheirClientsShareUntilTheyHaveTakenThem) {
  AppFront service({.memoryBudget = 3000000});
  const std::string link = Service::LinkIn(service.Upload(kPage)->body);
  ASSERT_NE(link, "");
  // 19000 lines drawn: a preview cut at 1 MiB of SVG.
  const std::string request = PreviewRequest("WH+19000+%5B+VW+1+RE+1+%5D");
  std::vector<std::unique_ptr<SlowReader>> readers;
  for (int i = 0; i < 3; ++i) {
    readers.push_back(std::make_unique<SlowReader>(service.port, request, kFarAway));
    ASSERT_TRUE(readers.back()->connected());
  }
  EXPECT_TRUE(
      Eventually([&] { return service.Sample("turtle2pdf_answers_held_bytes") >= 3000000; }, 20s));
  const std::string refused = RawExchange(service.port, "GET / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(StatusOf(refused), 503) << refused;
  EXPECT_EQ(RetryAfters(refused), kTryAgainLater) << refused;
  EXPECT_NE(refused.find("Too many answers are waiting"), std::string::npos);
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET /readyz HTTP/1.0\r\n\r\n")), 200)
      << "another client may still come in";
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET /healthz HTTP/1.0\r\n\r\n")), 200);
  EXPECT_EQ(service.FetchPdf(link).substr(0, 5), "%PDF-") << "a download is sent from its file";

  // Another client's slow readers take the other half.
  for (int i = 0; i < 2; ++i) {
    readers.push_back(std::make_unique<SlowReader>(
        service.port, request,
        SlowReader::Window{kFarAway.receiveBuffer, kFarAway.segment, "127.0.0.2"}));
    ASSERT_TRUE(readers.back()->connected());
  }
  std::string ready;
  EXPECT_TRUE(Eventually(
      [&] {
        ready = RawExchange(service.port, "GET /readyz HTTP/1.0\r\n\r\n");
        return StatusOf(ready) == 503;
      },
      20s))
      << ready;
  EXPECT_NE(ready.find("the answers being sent hold the whole memory budget"), std::string::npos)
      << ready;

  for (auto& reader : readers) EXPECT_EQ(StatusOf(reader->ReadAll()), 200);
  EXPECT_TRUE(Eventually(
      [&] { return StatusOf(RawExchange(service.port, "GET / HTTP/1.0\r\n\r\n")) == 200; }, 10s));
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET /readyz HTTP/1.0\r\n\r\n")), 200);
}

TEST(Service, NamesNothingOutsideItsStore) {
  AppFront service;
  for (const char* path : {"/tgetfile/../x", "/tgetfile/%2e%2e/etc/passwd", "/tgetfile/x.pdf",
                           "/tgetfile/0123456789abcdef0123456789abcdef.pdf",
                           "/tgetfile/0123456789ABCDEF0123456789ABCDEF.pdf", "/etc/passwd"}) {
    std::string answer = RawExchange(
        service.port, std::string("GET ") + path + " HTTP/1.0\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 404 Not Found") << path;
  }
}

TEST(ServiceFaults, RefusesEmptyAndGarbageUploads) {
  AppFront service;
  const std::string head =
      "POST /convert.cgi HTTP/1.0\r\nHost: localhost\r\n"
      "Content-Type: multipart/form-data; boundary=b\r\n";
  EXPECT_EQ(StatusLine(RawExchange(service.port, head + "Content-Length: 0\r\n\r\n")),
            "HTTP/1.1 400 Bad Request");
  std::string garbage;
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  EXPECT_EQ(StatusLine(RawExchange(service.port, head + "Content-Length: 5000\r\n\r\n" + garbage)),
            "HTTP/1.1 400 Bad Request");
  auto after = service.Upload(kPage);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

}  // namespace

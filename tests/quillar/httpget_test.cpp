// The transfer component against the fake server, as the client uses it:
// events and their arguments, outcome rules, cancelling and destroying.
#include "HTTPGet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "fake_http_server.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Kept apart from the completion events, so a test can compare the list of events as a whole
// however many pieces arrived.
struct Progress {
  TObject* sender;
  int32_t total;
  int32_t readed;
};

// A component on its own message queue, with every event recorded.
class Transfer {
 public:
  // The handlers capture this, so a Transfer has to stay where it was built. A test may replace a
  // handler afterwards, and then records what it needs itself.
  Transfer()
      : queue(std::make_shared<MessageQueue>()), get(std::make_unique<THTTPGet>(nullptr, queue)) {
    get->OnProgress = [this](TObject* s, int32_t t, int32_t r) { progress.push_back({s, t, r}); };
    get->OnDoneFile = [this](TObject* s, const std::string& name, int32_t size) {
      events.push_back("file " + name + " " + std::to_string(size));
      senders.push_back(s);
    };
    get->OnDoneString = [this](TObject* s, const std::string& result) {
      events.push_back("string");
      body = result;
      senders.push_back(s);
    };
    get->OnError = [this](TObject* s) {
      events.push_back("error");
      senders.push_back(s);
    };
  }

  // Runs the main thread's side until the transfer has ended.
  void Finish(std::chrono::milliseconds limit = 10s) {
    // Events run here, inside ProcessMessages, on the calling thread. Each wait is short so that
    // the loop looks at Busy and at the deadline again even when no message comes. A component
    // already destroyed counts as ended.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (get && get->Busy() && std::chrono::steady_clock::now() < deadline) {
      queue->ProcessMessages();
      queue->WaitForMessage(20ms);
    }
    // ASSERT leaves only this function, so after a timeout the test itself goes on to its own
    // checks.
    ASSERT_FALSE(get && get->Busy()) << "transfer did not end";
  }

  // Runs for the whole duration without asking Busy, which makes it usable after the component is
  // destroyed, when Finish would return at once.
  void Pump(std::chrono::milliseconds duration) {
    auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
      queue->ProcessMessages();
      queue->WaitForMessage(10ms);
    }
  }

  // Declared before get because the constructor hands it to the component. It is also destroyed
  // after it, and tests go on pumping it once get has been reset.
  std::shared_ptr<MessageQueue> queue;
  std::unique_ptr<THTTPGet> get;
  std::vector<Progress> progress;
  std::vector<std::string> events;
  std::vector<TObject*> senders;
  std::string body;
};

// Byte i is i * 7 mod 256, so byte 37 is 259 - 256 = 3. The pattern repeats only every 256 bytes,
// and a full chunk of 1025 is one byte more than four repeats, so a lost chunk shifts everything
// behind it and the comparison fails.
std::string Bytes(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>(i * 7 % 256);
  return bytes;
}

TEST(HTTPGet, DeliversABodyAsAStringWithProgressOnTheMainThread) {
  const std::string body = Bytes(5000);  // zero bytes included
  FakeHttpServer server([&](const std::string&) { return Answer(body); });
  Transfer t;
  t.get->URL = server.url() + "/page?q=1";
  t.get->DownloadToString();
  // Holds however fast the server answers: the end must be handed to this thread, which has not
  // looked at its queue yet.
  EXPECT_TRUE(t.get->Busy());
  t.Finish();

  EXPECT_EQ(t.events, std::vector<std::string>{"string"});
  EXPECT_EQ(t.body, body);
  EXPECT_EQ(t.senders[0], t.get.get());
  EXPECT_TRUE(t.get->LastResult);
  // Four full chunks carry 4100 bytes, so 5000 need at least a fifth. Smaller reads may make more
  // of them.
  ASSERT_GE(t.progress.size(), 5u);  // chunks of at most 1025 bytes
  int32_t previous = 0;
  // readed is a running total, not the size of a piece: it must grow by 1 to 1025 each time and
  // finish at the announced 5000. The senders are only compared as pointers, never followed.
  for (const Progress& p : t.progress) {
    // The worker, which has freed itself by now, is the sender.
    EXPECT_NE(p.sender, t.get.get());
    EXPECT_EQ(p.sender, t.progress[0].sender);
    EXPECT_EQ(p.total, 5000);
    EXPECT_GT(p.readed, previous);
    EXPECT_LE(p.readed - previous, 1025);
    previous = p.readed;
  }
  EXPECT_EQ(previous, 5000);
}

TEST(HTTPGet, SendsTheRequestTheComponentDescribes) {
  FakeHttpServer server([](const std::string&) { return Answer("ok"); });
  Transfer t;
  t.get->URL = server.url() + "/convert.cgi";
  // The length is given because the literal holds a zero byte, at which the string would otherwise
  // end after 13 bytes: 11 for the boundary line, 2 for the line break, 1 for the zero and 4 for
  // "body" make 18.
  t.get->PostQuery = std::string("--913114112\r\n\0body", 18);
  t.get->Referer = "http://from/here";
  t.get->DownloadToString();
  t.Finish();

  // The same component runs again with these fields emptied: no PostQuery turns the request into a
  // GET, and an empty Agent or Referer leaves its header out altogether.
  t.get->PostQuery.clear();
  t.get->Agent.clear();
  t.get->Referer.clear();
  t.get->AcceptTypes = "application/pdf";
  t.get->URL = server.url() + "/x";
  t.get->DownloadToString();
  t.Finish();

  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string& post = requests[0];
  EXPECT_EQ(post.substr(0, post.find("\r\n")), "POST /convert.cgi HTTP/1.0");
  // The line breaks on both sides tie the match to one whole header line, so a longer value or a
  // match inside another header does not pass.
  EXPECT_NE(post.find("\r\nContent-Type: multipart/form-data; boundary=913114112\r\n"),
            std::string::npos);
  EXPECT_NE(post.find("\r\nContent-Length: 18\r\n"), std::string::npos);
  EXPECT_NE(post.find("\r\nAccept: */*\r\n"), std::string::npos);
  // The match stops at the colon because the port is that of the running fake server.
  EXPECT_NE(post.find("\r\nHost: 127.0.0.1:"), std::string::npos) << "the service wants one";
  EXPECT_NE(post.find("\r\nUser-Agent: Korvane HTTPGet\r\n"), std::string::npos);
  EXPECT_NE(post.find("\r\nReferer: http://from/here\r\n"), std::string::npos);
  EXPECT_EQ(FakeHttpServer::BodyOf(post), std::string("--913114112\r\n\0body", 18));

  const std::string& get = requests[1];
  EXPECT_EQ(get.substr(0, get.find("\r\n")), "GET /x HTTP/1.0");
  EXPECT_NE(get.find("\r\nAccept: application/pdf\r\n"), std::string::npos);
  EXPECT_EQ(get.find("User-Agent"), std::string::npos);
  EXPECT_EQ(get.find("Referer"), std::string::npos);
  EXPECT_EQ(get.find("Content-Type"), std::string::npos);
  EXPECT_EQ(FakeHttpServer::BodyOf(get), "");
}

// For cases that download to a string, file stays nullopt and is not checked.
struct OutcomeCase {
  const char* name;
  FakeAnswer answer;
  bool toFile;
  bool binaryData;
  std::string event;                // the one completion event
  std::optional<std::string> file;  // what the target holds afterwards
};

TEST(HTTPGet, DecidesEachOutcomeByItsRule) {
  const std::string kOld = "previous file";
  const std::string body1000 = Bytes(1000);
  // Cutting the finished answer leaves its header alone: it still announces 1000 bytes, but only
  // 500 of the body follow.
  FakeAnswer shortBody = Answer(body1000);
  shortBody.bytes.resize(shortBody.bytes.size() - 500);
  FakeAnswer resetMidway = shortBody;
  resetMidway.reset = true;
  FakeAnswer silent;
  silent.closeWithoutAnswer = true;

  // Without RequirePDF the status does not matter, only whether the body is complete. An announced
  // length decides that; with none, the end of the connection does, unless BinaryData insists on a
  // length. An announced empty body makes an empty file but is an error as a string. 2147483648 is
  // one more than an int32_t holds. In the last two rows Answer already writes a length of 1000,
  // so the extra header contradicts it or repeats it.
  const OutcomeCase cases[] = {
      {"length matches, to file", Answer(body1000), true, false, "file 1000", body1000},
      {"error page is data too", Answer(body1000, true, "404 Not Found"), true, false, "file 1000",
       body1000},
      {"no length, read to the end, to file", Answer(Bytes(5000), false), true, false, "file 5000",
       Bytes(5000)},
      {"no length, to string", Answer(Bytes(5000), false), false, false, "string", std::nullopt},
      {"no length refused by BinaryData", Answer(Bytes(5000), false), true, true, "error", kOld},
      {"announced empty, to file", Answer(""), true, false, "file 0", ""},
      {"announced empty, to string", Answer(""), false, false, "error", std::nullopt},
      {"fewer bytes than announced, to file", shortBody, true, false, "error", kOld},
      {"fewer bytes than announced, to string", shortBody, false, false, "error", std::nullopt},
      {"reset in the middle", resetMidway, true, false, "error", kOld},
      {"closed without an answer", silent, true, false, "error", kOld},
      {"length that is no number", Answer("abc", false, "200 OK", "Content-Length: x1\r\n"), true,
       false, "error", kOld},
      {"length beyond 32 bits", Answer("abc", false, "200 OK", "Content-Length: 2147483648\r\n"),
       true, false, "error", kOld},
      {"two different lengths", Answer(body1000, true, "200 OK", "Content-Length: 10\r\n"), true,
       false, "error", kOld},
      {"the same length twice", Answer(body1000, true, "200 OK", "Content-Length: 1000\r\n"), true,
       false, "file 1000", body1000},
  };
  for (const OutcomeCase& c : cases) {
    FakeHttpServer server([&](const std::string&) { return c.answer; });
    TempDir dir;
    // Every failure to file has to leave these bytes in place, so the target exists before the
    // transfer starts.
    WriteFile(dir / "out.pdf", kOld);
    Transfer t;
    t.get->URL = server.url() + "/f";
    t.get->BinaryData = c.binaryData;
    if (c.toFile) {
      t.get->FileName = dir / "out.pdf";
      t.get->DownloadToFile();
    } else {
      t.get->DownloadToString();
    }
    t.Finish();
    std::string expected = c.event;
    // The table cannot know the directory, so the path is put in here: "file 1000" keeps " 1000"
    // from position 4 and becomes "file ", the path, " 1000".
    if (expected.rfind("file ", 0) == 0) expected = "file " + dir / "out.pdf" + expected.substr(4);
    EXPECT_EQ(t.events, std::vector<std::string>{expected}) << c.name;
    EXPECT_EQ(t.get->LastResult, c.event != "error") << c.name;
    if (c.toFile) {
      EXPECT_EQ(ReadFile(dir / "out.pdf"), c.file) << c.name;
      // A single entry shows that no temporary file stays behind, after success or failure.
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.pdf"}) << c.name;
    }
    // The refusal must come before a first piece is reported.
    if (c.binaryData) {
      EXPECT_TRUE(t.progress.empty()) << c.name;
    }
  }
}

TEST(HTTPGet, RequirePDFTakesOnlyA2xxAnswerThatIsAPDF) {
  const std::string kOld = "previous file";
  const std::string pdf = "%PDF-1.7\n" + Bytes(3000);
  // The signature counts within the first 1024 bytes, wherever chunks end.
  auto signatureAt = [](size_t offset) {
    return std::string(offset, ' ') + "%PDF-1.4\n" + Bytes(2000);
  };
  struct Case {
    const char* name;
    FakeAnswer answer;
    int status;
    bool stored;
  };
  // What counts is where the signature starts. At offset 1023 it starts on the last byte allowed,
  // and a full first chunk of 1025 bytes ends after "%P", so the search has to carry over into the
  // next chunk. At 1024 it starts one byte too late. The five signature bytes alone are enough,
  // and a redirect is reported as 301, not followed.
  const Case cases[] = {
      {"200 and a PDF", Answer(pdf), 200, true},
      {"206 and a PDF", Answer(pdf, true, "206 Partial Content"), 206, true},
      {"a short PDF", Answer("%PDF-"), 200, true},
      {"signature across the first chunk's end", Answer(signatureAt(1023)), 200, true},
      {"signature past the first 1024 bytes", Answer(signatureAt(1024)), 200, false},
      {"404 with a PDF", Answer(pdf, true, "404 Not Found"), 404, false},
      {"500", Answer("oops", true, "500 Internal Server Error"), 500, false},
      {"redirect", Answer(pdf, true, "301 Moved Permanently", "Location: /elsewhere\r\n"), 301,
       false},
      {"an HTML page", Answer("<html>" + Bytes(2000) + "</html>"), 200, false},
      {"empty", Answer(""), 200, false},
  };
  for (const Case& c : cases) {
    FakeHttpServer server([&](const std::string&) { return c.answer; });
    TempDir dir;
    WriteFile(dir / "out.pdf", kOld);
    Transfer t;
    t.get->RequirePDF = true;
    t.get->URL = server.url() + "/f";
    t.get->FileName = dir / "out.pdf";
    t.get->DownloadToFile();
    t.Finish();
    // The status stays readable after the end, also when the answer was refused.
    EXPECT_EQ(t.get->StatusCode(), c.status) << c.name;
    EXPECT_EQ(t.events.size(), 1u) << c.name;
    EXPECT_EQ(t.get->LastResult, c.stored) << c.name;
    EXPECT_EQ(ReadFile(dir / "out.pdf"), c.stored ? FakeHttpServer::BodyOf(c.answer.bytes) : kOld)
        << c.name;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.pdf"}) << c.name;
  }
}

TEST(HTTPGet, MaxStringSizeStopsReadingAtTheLimit) {
  struct Case {
    const char* name;
    size_t bodySize;
    bool announced;
    std::string event;
    size_t progress;
  };
  // The limit itself is allowed: 4096 bytes come as three chunks of 1025 and one of 1021. An
  // announced 5000 fails before any reading. Without a length, three chunks make 3075, and a full
  // fourth would make 4100, so it is not reported.
  const Case cases[] = {
      {"at the limit", 4096, true, "string", 4},
      {"announced past it: nothing is read", 5000, true, "error", 0},
      {"past it without a length: the chunks that fit", 5000, false, "error", 3},
  };
  for (const Case& c : cases) {
    FakeHttpServer server(
        [&](const std::string&) { return Answer(Bytes(c.bodySize), c.announced); });
    Transfer t;
    t.get->MaxStringSize = 4096;
    t.get->URL = server.url() + "/page";
    t.get->DownloadToString();
    t.Finish();
    EXPECT_EQ(t.events, std::vector<std::string>{c.event}) << c.name;
    EXPECT_EQ(t.progress.size(), c.progress) << c.name;
  }
}

TEST(HTTPGet, FailsWhenTheHostCannotBeReached) {
  TempDir dir;
  Transfer t;
  t.get->URL = RefusingUrl() + "/f";
  t.get->FileName = dir / "out.pdf";
  t.get->DownloadToFile();
  t.Finish();
  EXPECT_EQ(t.events, std::vector<std::string>{"error"});
  // Zero stands for no answer at all.
  EXPECT_EQ(t.get->StatusCode(), 0);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(HTTPGet, CancelFromProgressStopsReadingAndFailsOnce) {
  FakeHttpServer server([](const std::string&) { return Answer(Bytes(20000)); });
  TempDir dir;
  WriteFile(dir / "out.pdf", "keep me");
  Transfer t;
  t.get->OnProgress = [&](TObject* s, int32_t total, int32_t readed) {
    t.progress.push_back({s, total, readed});
    // Called from inside the event, while the transfer is still running. The body would take about
    // twenty chunks, so a single progress entry shows that reading stopped.
    t.get->Cancel();
  };
  t.get->URL = server.url() + "/big";
  t.get->FileName = dir / "out.pdf";
  t.get->DownloadToFile();
  t.Finish();
  EXPECT_EQ(t.events, std::vector<std::string>{"error"});
  EXPECT_EQ(t.progress.size(), 1u);
  EXPECT_EQ(ReadFile(dir / "out.pdf"), "keep me");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.pdf"});
}

TEST(HTTPGet, CancelBeforeTheEndHandlerTurnsSuccessIntoError) {
  FakeHttpServer server([](const std::string&) { return Answer("complete"); });
  TempDir dir;
  Transfer t;
  t.get->OnProgress = nullptr;  // the worker then reads without waiting
  t.get->URL = server.url() + "/f";
  t.get->FileName = dir / "out.pdf";
  t.get->DownloadToFile();
  // Without a progress handler the end is the worker's only hand-off.
  const auto asked = std::chrono::steady_clock::now();
  // Waits for the message without running it, which leaves the transfer finished but its end not
  // yet handled. The elapsed time below tells an arrived message from a timeout.
  t.queue->WaitForMessage(10s);
  ASSERT_LT(std::chrono::steady_clock::now() - asked, 10s) << "the worker never reached its end";
  // The order matters: after ProcessMessages the file would be stored and the success already
  // reported.
  t.get->Cancel();
  t.Finish();
  EXPECT_EQ(t.events, std::vector<std::string>{"error"});
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(HTTPGet, DestroyDuringATransferSilencesIt) {
  FakeHttpServer server([](const std::string&) {
    FakeAnswer stall = Answer(Bytes(3000));
    stall.stallBefore = 300ms;
    return stall;
  });
  TempDir dir;
  Transfer t;
  t.get->URL = server.url() + "/f";
  t.get->FileName = dir / "out.pdf";
  t.get->DownloadToFile();
  // Destroyed while the server holds its answer back.
  ASSERT_TRUE(Eventually([&] { return server.Requests().size() == 1; }, 5s));
  // The request has been seen, so the worker is truly in the middle of the exchange when its
  // component goes.
  t.get.reset();
  t.Pump(1500ms);  // long past the stall: whatever the worker still posts has come
  EXPECT_TRUE(t.events.empty());
  EXPECT_TRUE(t.progress.empty());
  EXPECT_TRUE(dir.Entries().empty());

  Transfer idle;
  idle.get->Cancel();  // nothing running: no effect
  EXPECT_FALSE(idle.get->Busy());
  idle.get.reset();
}

// A component with an owner belongs to it: the owner destroys it, running
// transfer and all, and one destroyed before its owner leaves the owner's
// list.
TEST(HTTPGet, AnOwnerDestroysTheComponentsItOwns) {
  // Counts through a reference, so the counter must outlive every instance. The owner deletes them
  // through a base type, which reaches this destructor because it is virtual.
  struct Counted : THTTPGet {
    Counted(TComponent* owner, std::shared_ptr<MessageQueue> queue, int& count)
        : THTTPGet(owner, std::move(queue)), destroyed(count) {}
    ~Counted() override { ++destroyed; }
    int& destroyed;
  };
  FakeHttpServer server([](const std::string&) {
    FakeAnswer stall = Answer("late");
    stall.stallBefore = 300ms;
    return stall;
  });
  Transfer t;
  int destroyed = 0;
  // Plain new without a matching delete is right here, since the owner given as first argument
  // deletes them. The third is not even kept in a variable.
  auto* running = new Counted(t.get.get(), t.queue, destroyed);
  auto* early = new Counted(t.get.get(), t.queue, destroyed);
  new Counted(t.get.get(), t.queue, destroyed);
  bool fired = false;
  running->OnDoneString = [&](TObject*, const std::string&) { fired = true; };
  running->OnError = [&](TObject*) { fired = true; };
  running->URL = server.url() + "/f";
  running->DownloadToString();
  delete early;
  EXPECT_EQ(destroyed, 1);
  t.get.reset();
  // One from the explicit delete and two from the owner, which must no longer know the first.
  EXPECT_EQ(destroyed, 3);
  // Well past the 300 ms stall, so a late answer would have had time to fire a handler.
  t.Pump(1s);
  EXPECT_FALSE(fired);
}

TEST(HTTPGet, StartsNothingWhileBusyNotEvenFromItsOwnEvent) {
  FakeHttpServer server([](const std::string&) { return Answer("page"); });
  Transfer t;
  Transfer second;
  t.get->URL = server.url() + "/first";
  second.get->URL = server.url() + "/second";
  t.get->OnDoneString = [&](TObject*, const std::string&) {
    t.events.push_back("string");
    // Busy lasts until the completion handler has returned, so a handler cannot restart its own
    // component.
    t.get->DownloadToString();       // still busy: does nothing
    second.get->DownloadToString();  // another component can start
  };
  t.get->DownloadToString();
  t.get->DownloadToString();  // busy: does nothing
  t.Finish();
  second.Finish();
  EXPECT_EQ(t.events, std::vector<std::string>{"string"});
  EXPECT_EQ(second.events, std::vector<std::string>{"string"});
  std::vector<std::string> requests = server.Requests();
  // Four starts in all, three on the first component and one on the second, but only two requests.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].substr(0, 16), "GET /second HTTP");
}

TEST(HTTPGet, WaitThreadReturnsAfterTheCompletionEvent) {
  FakeHttpServer server([](const std::string&) { return Answer("pdf"); });
  TempDir dir;
  Transfer t;
  t.get->URL = server.url() + "/f";
  t.get->FileName = dir / "out.pdf";
  // The download call then returns only after the event has run, so this test needs no Finish.
  t.get->WaitThread = true;
  t.get->DownloadToFile();
  EXPECT_FALSE(t.get->Busy());
  EXPECT_EQ(t.events, std::vector<std::string>{"file " + dir / "out.pdf" + " 3"});
}

TEST(HTTPGet, AnswersADemandForCredentials) {
  // The handler lets a request in only with the right header. The body of a 401 must not reach the
  // events as a result of its own.
  FakeHttpServer server([](const std::string& request) {
    // "user:secret" in base64
    if (request.find("\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n") != std::string::npos)
      return Answer("welcome");
    return Answer("who?", true, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"t\"\r\n");
  });
  Transfer t;
  t.get->URL = server.url() + "/private";
  t.get->UserName = "user";
  t.get->Password = "secret";
  t.get->DownloadToString();
  t.Finish();
  EXPECT_EQ(t.events, std::vector<std::string>{"string"});
  EXPECT_EQ(t.body, "welcome");
}

TEST(HTTPGet, GivesUpOnASilentServer) {
  FakeHttpServer server([](const std::string&) {
    FakeAnswer stall = Answer("late");
    stall.stallBefore = 5s;
    return stall;
  });
  Transfer t;
  t.get->Limits.idle = 1s;
  t.get->URL = server.url() + "/f";
  auto start = std::chrono::steady_clock::now();
  t.get->DownloadToString();
  t.Finish();
  EXPECT_EQ(t.events, std::vector<std::string>{"error"});
  // The bound lies between the 1 s limit and the 5 s stall, so passing shows that the limit ended
  // the transfer, not the late answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST(HTTPGet, SplitsURLs) {
  struct Row {
    const char* url;
    const char* host;
    uint16_t port;
    const char* path;
  };
  // The scheme is optional and matched in any case, while the host keeps its spelling. "://"
  // inside a query is no scheme, and the colons inside brackets do not start a port. 99999 does
  // not fit in 16 bits, so it stays part of the host and port 80 applies. A missing path becomes
  // "/".
  const Row rows[] = {
      {"HTTP://Example/Path?q=1", "Example", 80, "/Path?q=1"},
      {"host/a/b", "host", 80, "/a/b"},
      {"http://host/", "host", 80, "/"},
      {"http://host:8080/x", "host", 8080, "/x"},
      {"http://host", "host", 80, "/"},
      {"host/r?u=http://other/", "host", 80, "/r?u=http://other/"},
      {"http://[::1]:8377/p", "[::1]", 8377, "/p"},
      {"http://host:99999/x", "host:99999", 80, "/x"},
      {"", "", 80, "/"},
  };
  for (const Row& row : rows) {
    URLParts parts = THTTPGetThread::SplitURL(row.url);
    EXPECT_EQ(parts.host, row.host) << row.url;
    EXPECT_EQ(parts.port, row.port) << row.url;
    EXPECT_EQ(parts.path, row.path) << row.url;
  }
}

}  // namespace

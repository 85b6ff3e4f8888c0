// Answers held in memory for clients that take them slowly: past the
// budget, new requests wait outside with 503.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "eventually.h"
#include "file_descriptor.h"
#include "front_fixture.h"
#include "postscript.h"
#include "service_fixture.h"

namespace {

// A client far away, as the service sees it: small segments and a small
// window, so that the kernels on both sides hold some 100 KB of an answer
// and the rest waits in the service. (On loopback, with its 64 KiB
// segments, the service's kernel alone would take 4 MB.)
class SlowReader {
 public:
  SlowReader(int port, const std::string& request)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    int window = 4096, segment = 536;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::send(fd_.get(), request.data(), request.size(), MSG_NOSIGNAL) ==
                     static_cast<ssize_t>(request.size());
  }
  bool connected() const { return connected_; }
  // Reads the whole answer, to the end of the stream; its status.
  int ReadAll() {
    std::string answer;
    char block[65536];
    for (ssize_t got; (got = ::recv(fd_.get(), block, sizeof block, 0)) > 0;)
      answer.append(block, static_cast<size_t>(got));
    return StatusOf(answer);
  }

 private:
  FileDescriptor fd_;
  bool connected_ = false;
};

std::string PreviewRequest(const std::string& source) {
  const std::string body = "source=" + source;
  return "POST /turtle/preview HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(MemoryBudget, SlowReadersOfBigAnswersSpendItUntilTheyHaveTakenThem) {
  Service service({"--memory-budget", "3000000"});
  const std::string link = Service::LinkIn(service.Upload(kPage)->body);
  ASSERT_NE(link, "");
  // 19000 lines drawn: a preview of some 2 MB.
  const std::string request = PreviewRequest("WH+19000+%5B+VW+1+RE+1+%5D");
  std::vector<std::unique_ptr<SlowReader>> readers;
  for (int i = 0; i < 2; ++i) {
    readers.push_back(std::make_unique<SlowReader>(service.port, request));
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
  EXPECT_GE(service.Sample("turtle2pdf_answers_held_bytes"), 3000000);
  const std::string refused = RawExchange(service.port, "GET / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(StatusOf(refused), 503) << refused;
  EXPECT_NE(refused.find("Retry-After: "), std::string::npos);
  EXPECT_NE(refused.find("Too many answers are waiting"), std::string::npos);
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET /healthz HTTP/1.0\r\n\r\n")), 200);
  EXPECT_EQ(service.FetchPdf(link).substr(0, 5), "%PDF-") << "a download is sent from its file";

  for (auto& reader : readers) EXPECT_EQ(reader->ReadAll(), 200);
  EXPECT_TRUE(Eventually(
      [&] { return StatusOf(RawExchange(service.port, "GET / HTTP/1.0\r\n\r\n")) == 200; }, 10s));
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET /readyz HTTP/1.0\r\n\r\n")), 200);
}

}  // namespace

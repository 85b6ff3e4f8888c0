// Answers held for slow readers: a preview's answer stays small, and one
// client's slow readers never hold the memory budget against another.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "eventually.h"
#include "front_fixture.h"
#include "postscript.h"
#include "red_team_fixture.h"
#include "service_fixture.h"

namespace {

// 90 bytes of code, 20,000 lines of the longest numbers.
const std::string kWidest = "STIFT+999999999+WH+20000+%5B+VW+999999999+RE+1+%5D";

TEST(PreviewAnswers, StayWithinTheirCapAndSaySoInCut) {
  Service service;
  const std::string answer = RawExchange(service.port, PreviewRequest(kWidest));
  ASSERT_EQ(StatusOf(answer), 200) << answer.substr(0, 300);
  const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
  EXPECT_LE(body.size(), 1536u << 10) << "a preview's answer is small";
  EXPECT_NE(body.find("\"cut\": true"), std::string::npos);
  EXPECT_NE(body.find("data-cut=\\\"true\\\""), std::string::npos) << "the SVG says so too";
  EXPECT_NE(body.find("</svg>"), std::string::npos) << "and is whole";
}

TEST(MemoryShares, OneClientsSlowReadersLeaveAnotherServed) {
  Service service({"--memory-budget", "3000000"});
  std::vector<std::unique_ptr<SlowReader>> readers;
  for (int i = 0; i < 8; ++i) {
    readers.push_back(
        std::make_unique<SlowReader>(service.port, PreviewRequest(kWidest), FarAt("127.0.0.2")));
    ASSERT_TRUE(readers.back()->connected());
  }
  ASSERT_TRUE(
      Eventually([&] { return service.Sample("turtle2pdf_answers_held_bytes") >= 3000000; }, 20s))
      << service.Sample("turtle2pdf_answers_held_bytes");
  const struct {
    const char* what;
    std::string request;
  } cases[] = {
      {"the page", "GET / HTTP/1.0\r\n\r\n"},
      {"a conversion", UploadRequest(kPage)},
      {"a preview", PreviewRequest("VW+100")},
  };
  for (const auto& c : cases) {
    RawClient other(service.port, "127.0.0.3");
    other.Send(c.request);
    const std::string answer = other.Read(30s);
    EXPECT_EQ(StatusOf(answer), 200) << c.what << ": " << answer.substr(0, 400);
  }
  EXPECT_EQ(StatusOf(RawExchange(service.port, "GET /readyz HTTP/1.0\r\n\r\n")), 200)
      << "a balancer keeps sending it pages";
  // Those its share allowed get their whole answers; the others a 503.
  int served = 0;
  for (auto& reader : readers) {
    const std::string answer = reader->ReadAll();
    served += StatusOf(answer) == 200 && answer.ends_with("}");
    EXPECT_TRUE(StatusOf(answer) == 200 || StatusOf(answer) == 503) << answer.substr(0, 300);
  }
  EXPECT_GE(served, 2);
}

}  // namespace

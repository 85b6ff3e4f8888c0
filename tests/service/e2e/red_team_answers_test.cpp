// Answers that a script or a proxy meets: an expired link in JSON when
// JSON is asked for, an API description that names the server it came
// from, and a head with bare CR line ends refused at once.
#include <gtest/gtest.h>

#include <string>

#include "front_fixture.h"
#include "service_fixture.h"

namespace {

TEST(ScriptAnswers, AnExpiredLinkIsAJson404WhenJsonIsAsked) {
  Service service;
  for (const char* file :
       {"0123456789abcdef0123456789abcdef.pdf", "0123456789abcdef0123456789abcdef.png"}) {
    const std::string answer = RawExchange(
        service.port, std::string("GET /tgetfile/") + file +
                          " HTTP/1.1\r\nHost: localhost\r\nAccept: application/json\r\n\r\n");
    EXPECT_EQ(StatusOf(answer), 404) << answer;
    EXPECT_NE(answer.find("Content-Type: application/json"), std::string::npos) << answer;
    EXPECT_NE(answer.find("{\"error\": {\"status\": 404"), std::string::npos) << answer;
    const std::string page =
        RawExchange(service.port, std::string("GET /tgetfile/") + file + " HTTP/1.0\r\n\r\n");
    EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos) << "browsers get the page";
  }
}

TEST(ScriptAnswers, TheApiDescriptionNamesTheServerItCameFrom) {
  Service service({"--trusted-proxy", "127.0.0.1"});
  const struct {
    const char* fields;
    const char* server;
  } cases[] = {
      {"Host: pdf.example.org:9000\r\n", "\"url\": \"http://pdf.example.org:9000\""},
      {"Host: pdf.example.org\r\nX-Forwarded-Proto: https\r\n",
       "\"url\": \"https://pdf.example.org\""},
  };
  for (const auto& c : cases) {
    const std::string answer = RawExchange(
        service.port, std::string("GET /openapi.json HTTP/1.1\r\n") + c.fields + "\r\n");
    EXPECT_EQ(StatusOf(answer), 200);
    EXPECT_NE(answer.find(c.server), std::string::npos) << answer.substr(0, 800);
    EXPECT_EQ(answer.find("127.0.0.1:8377"), std::string::npos);
  }
}

TEST(ScriptAnswers, AHeadWithBareCrLineEndsIsRefusedAtOnce) {
  Service service;
  for (const char* head : {"GET / HTTP/1.1\rHost: localhost\r\r", "GET / HTTP/1.0\r\r"}) {
    RawClient client(service.port);
    client.Send(head);
    // Well before the 10 s a head may take.
    const std::string answer = client.Read(5s);
    EXPECT_EQ(StatusOf(answer), 400) << answer;
    EXPECT_TRUE(client.closed());
  }
}

}  // namespace

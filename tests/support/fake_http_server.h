// A scriptable HTTP server on 127.0.0.1 for tests: it records each raw
// request and answers exactly as the test says, faults included.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FakeAnswer {
  std::string bytes;  // sent as they stand
  std::chrono::milliseconds stallBefore{0};
  std::chrono::milliseconds stallAfter{0};  // connection held open after the bytes
  std::string later;                        // sent after stallAfter
  bool closeWithoutAnswer = false;
  bool reset = false;  // end with a reset instead of a close
};

// An answer with a status, optional Content-Length and a body.
FakeAnswer Answer(const std::string& body, bool withLength = true,
                  const std::string& status = "200 OK", const std::string& extraHeaders = "");

// The address of a loopback port on which nothing listens any more, where
// connections are refused.
std::string RefusingUrl();

class FakeHttpServer {
 public:
  using Script = std::function<FakeAnswer(const std::string& request)>;

  explicit FakeHttpServer(Script script);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Each request received so far, header and body, byte for byte.
  std::vector<std::string> Requests();
  // The body of a recorded request.
  static std::string BodyOf(const std::string& request);

 private:
  void AcceptLoop();
  void Serve(int fd);
  // Sleeps, waking early when the server stops; false once it stops.
  bool Pause(std::chrono::milliseconds duration);

  Script script_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::vector<std::string> requests_;
  std::vector<int> connections_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

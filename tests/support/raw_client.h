// One TCP connection to a server on 127.0.0.1, on raw bytes: for what a
// well-behaved HTTP client would never send.
#pragma once

#include <chrono>
#include <string>

class RawClient {
 public:
  // Connects to 127.0.0.1:port from the loopback address `from`.
  explicit RawClient(int port, const char* from = "127.0.0.1");
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  // Sends all of `bytes`; false when the connection failed.
  bool Send(const std::string& bytes);
  // What the server sends until it closes the connection or `wait` passes.
  std::string Read(std::chrono::milliseconds wait);
  // Whether the last Read ended because the server closed the connection.
  bool closed() const { return closed_; }
  // Whether the server reset the connection (a Send or a Read failed with
  // ECONNRESET or EPIPE) rather than closing it after its answer.
  bool reset() const { return reset_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  bool reset_ = false;
};

// Sends `request` on a connection of its own and returns everything
// answered until the server closes it (at most `wait`); "" when it could
// not connect.
std::string RawExchange(int port, const std::string& request,
                        std::chrono::milliseconds wait = std::chrono::seconds(30));

// The status of an HTTP/1.1 answer, or 0 when it is none.
int StatusOf(const std::string& answer);
// Its first line.
std::string StatusLine(const std::string& answer);

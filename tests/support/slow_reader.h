// A client that asks for something large and takes its answer at its own
// pace, some bytes at a time or never, through a small receive window so
// that the server soon waits for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class SlowReader {
 public:
  struct Window {
    int receiveBuffer = 4096;  // bytes
    // The largest segment it takes, in bytes; 0 for the loopback's own (64
    // KiB). Small ones stand for a client far away: with 536, the kernels
    // on both sides hold some 100 KB of an answer and the rest waits in the
    // server, where on loopback the server's kernel alone would take 4 MB.
    int segment = 0;
    // The loopback address it connects from: another client's, as the
    // server counts clients.
    const char* from = "127.0.0.1";
  };

  SlowReader(int port, const std::string& request, Window window);
  SlowReader(int port, const std::string& request) : SlowReader(port, request, Window{}) {}
  ~SlowReader();
  SlowReader(const SlowReader&) = delete;
  SlowReader& operator=(const SlowReader&) = delete;

  // Connected, and the whole request sent.
  bool connected() const { return connected_; }
  // Whether an answer has begun to come, left unread.
  bool Answered() const;
  // The first bytes that came, left unread.
  std::string Peek() const;
  // The status of the answer, once it begins to come within `wait`, left
  // unread; 0 when none came.
  int Status(std::chrono::milliseconds wait) const;
  // Reads at most `most` bytes of what has come, waiting up to `wait`;
  // false at the end of the stream.
  bool Take(size_t most, std::chrono::milliseconds wait);
  // Reads everything until the server closes (true) or `wait` passes.
  bool TakeAll(std::chrono::milliseconds wait);
  // Reads the whole answer, to the end of the stream, and returns it.
  std::string ReadAll();
  size_t taken() const { return taken_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  size_t taken_ = 0;
};

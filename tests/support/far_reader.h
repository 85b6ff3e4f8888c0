// A client far away, as a service sees it: for answers that wait in the
// service while the client takes them slowly.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "raw_client.h"

// A client far away, as the service sees it, from the loopback address
// `from`: small segments and a small window, so that the kernels on both
// sides hold some 100 KB of an answer and the rest waits in the service.
class FarReader {
 public:
  FarReader(int port, const std::string& request, const char* from = "127.0.0.1")
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    int window = 4096, segment = 536;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                     static_cast<ssize_t>(request.size());
  }
  ~FarReader() { ::close(fd_); }
  FarReader(const FarReader&) = delete;
  FarReader& operator=(const FarReader&) = delete;

  bool connected() const { return connected_; }
  // The status of the answer that began to come, read no further than its
  // first bytes; 0 until one came, waiting up to `wait`.
  int Status(std::chrono::milliseconds wait) {
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(wait.count())) != 1) return 0;
    char bytes[16];
    ssize_t n = ::recv(fd_, bytes, sizeof bytes, MSG_PEEK);
    return n > 0 ? StatusOf(std::string(bytes, static_cast<size_t>(n))) : 0;
  }
  // Reads up to `most` bytes, waiting up to `wait`; false at the end of the
  // stream or on an error.
  bool Take(size_t most, std::chrono::milliseconds wait) {
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(wait.count())) != 1) return true;
    std::string block(std::min<size_t>(most, 1 << 16), '\0');
    ssize_t n = ::recv(fd_, block.data(), block.size(), 0);
    if (n <= 0) return false;
    answer_.append(block, 0, static_cast<size_t>(n));
    return true;
  }
  // Reads the rest, to the end of the stream; the whole answer.
  const std::string& ReadAll() {
    while (Take(1 << 16, std::chrono::seconds(30))) {
    }
    return answer_;
  }
  const std::string& answer() const { return answer_; }

 private:
  int fd_;
  bool connected_ = false;
  std::string answer_;
};

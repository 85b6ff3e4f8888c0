/*
 * Sends the whole request in the constructor and leaves the pace of reading to the caller.
 * Answered, Peek and Status leave the bytes in the socket, whereas Take, TakeAll and ReadAll
 * remove them and add to taken_. Peek and Status therefore see the start of the answer only before
 * the first of those reads.
 */
#include "slow_reader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "raw_client.h"

SlowReader::SlowReader(int port, const std::string& request, Window window)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) return;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &window.receiveBuffer, sizeof window.receiveBuffer);
  // Set before connect, because the segment size is announced in the handshake.
  if (window.segment > 0)
    ::setsockopt(fd_, IPPROTO_TCP, TCP_MAXSEG, &window.segment, sizeof window.segment);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  const bool bound = ::inet_pton(AF_INET, window.from, &local.sin_addr) == 1 &&
                     ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = bound &&
               ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(request.size());
}

SlowReader::~SlowReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool SlowReader::Answered() const {
  pollfd readable{fd_, POLLIN, 0};
  return ::poll(&readable, 1, 0) == 1;
}

std::string SlowReader::Peek() const {
  char bytes[512];
  // With nothing waiting recv returns -1 at once, and at the end of the stream 0; both give "".
  ssize_t n = ::recv(fd_, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : "";
}

int SlowReader::Status(std::chrono::milliseconds wait) const {
  pollfd readable{fd_, POLLIN, 0};
  if (::poll(&readable, 1, static_cast<int>(wait.count())) != 1) return 0;
  return StatusOf(Peek());
}

bool SlowReader::Take(size_t most, std::chrono::milliseconds wait) {
  pollfd readable{fd_, POLLIN, 0};
  // A timeout counts as true, since the stream has not ended.
  if (::poll(&readable, 1, static_cast<int>(wait.count())) != 1) return true;
  char bytes[64 << 10];
  // `most` must be above 0: a recv of 0 bytes returns 0, which reads as the end of the stream.
  ssize_t n = ::recv(fd_, bytes, std::min(most, sizeof bytes), 0);
  if (n <= 0) return false;
  taken_ += static_cast<size_t>(n);
  return true;
}

bool SlowReader::TakeAll(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    // Waits in slices of 100 ms so that the deadline is checked even when nothing comes.
    if (!Take(64 << 10, std::chrono::milliseconds(100))) return true;
  }
  return false;
}

std::string SlowReader::ReadAll() {
  std::string answer;
  char block[65536];
  // Blocks without a time limit until the server closes or recv fails. Bytes removed by an earlier
  // Take are not in the result.
  for (ssize_t got; (got = ::recv(fd_, block, sizeof block, 0)) > 0;) {
    answer.append(block, static_cast<size_t>(got));
    taken_ += static_cast<size_t>(got);
  }
  return answer;
}

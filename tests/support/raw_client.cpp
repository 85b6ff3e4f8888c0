/*
 * Connects in the constructor and records failures in flags instead of throwing, so a failed
 * connect shows in connected() or in a Send that returns false. Send and Read share one blocking
 * socket. Either may set reset_, which then stays set, while each Read works out closed_ afresh.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

RawClient::RawClient(int port, const char* from) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  // The local port stays 0, so the kernel picks a free one.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawClient::Send(const std::string& bytes) {
  if (!connected_) return false;
  size_t sent = 0;
  while (sent < bytes.size()) {
    // May take only part of the bytes, hence the loop. Without MSG_NOSIGNAL a closed peer would
    // raise SIGPIPE and end the test program.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == ECONNRESET || errno == EPIPE)) reset_ = true;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string RawClient::Read(std::chrono::milliseconds wait) {
  std::string answer;
  auto deadline = std::chrono::steady_clock::now() + wait;
  closed_ = !connected_;
  while (!closed_ && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd_, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast rounds down: 0.4 ms left becomes 0, and poll would spin until the deadline without
    // the added 1.
    if (::poll(&readable, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
    char buffer[65536];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == ECONNRESET) reset_ = true;
    if (n <= 0) {
      closed_ = true;
      break;
    }
    answer.append(buffer, static_cast<size_t>(n));
  }
  return answer;
}

std::string RawExchange(int port, const std::string& request, std::chrono::milliseconds wait) {
  RawClient client(port);
  if (!client.Send(request)) return "";
  return client.Read(wait);
}

int StatusOf(const std::string& answer) {
  // The prefix is 9 characters long, so "HTTP/1.1 503 Busy" is parsed from "503".
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

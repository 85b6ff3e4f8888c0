/*
 * A small HTTP server on the loopback address whose answers come from a script. One thread accepts
 * connections and starts another for each; that one reads a request, records it, asks the script
 * and sends the answer with the pauses it wants. mutex_ guards the requests, the open connections
 * and the stop flag. The destructor sets the flag, wakes whatever waits or reads, and joins all
 * threads.
 */
#include "fake_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

size_t ContentLengthOf(const std::string& header) {
  std::string lower = header;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  // 17 is the length of the text searched for, line break included; stoul skips the space before
  // the number.
  return std::stoul(header.substr(at + 17));
}

void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // Without MSG_NOSIGNAL a client that has hung up would end the whole test program with
    // SIGPIPE.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

FakeAnswer Answer(const std::string& body, bool withLength, const std::string& status,
                  const std::string& extraHeaders) {
  std::string bytes = "HTTP/1.0 " + status + "\r\n" + extraHeaders;
  // Without a length the client learns the end of the body from the closing of the connection.
  if (withLength) bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  bytes += "\r\n" + body;
  FakeAnswer answer;
  answer.bytes = std::move(bytes);
  return answer;
}

std::string RefusingUrl() {
  // The server is destroyed on return, so its URL names a port where nothing listens any more.
  FakeHttpServer gone([](const std::string&) { return Answer(""); });
  return gone.url();
}

FakeHttpServer::FakeHttpServer(Script script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 128) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("fake server cannot listen");
  // The address was bound with port 0, so the system chose a free port, which getsockname has
  // filled in.
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

FakeHttpServer::~FakeHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // Wakes threads that are blocked in recv or send on these connections.
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
  }
  stopping_.notify_all();
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  // Joined without the lock, which Serve still needs to finish. The list no longer grows, as the
  // accepting thread has ended.
  for (std::thread& thread : threads_) thread.join();
}

std::vector<std::string> FakeHttpServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string FakeHttpServer::BodyOf(const std::string& request) {
  size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? "" : request.substr(end + 4);
}

void FakeHttpServer::AcceptLoop() {
  for (;;) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard lock(mutex_);
    // A connection accepted after the stop has missed the shutdown above, so it is closed here
    // instead of being served.
    if (stopped_) {
      ::close(fd);
      return;
    }
    connections_.push_back(fd);
    threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

bool FakeHttpServer::Pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // True when the time has passed, false when the server was stopped meanwhile and nothing more
  // should be sent.
  return !stopping_.wait_for(lock, duration, [this] { return stopped_; });
}

void FakeHttpServer::Serve(int fd) {
  std::string request;
  char buffer[65536];
  size_t headerEnd = std::string::npos;
  // Reads until header and body are complete. With the blank line found at 40 and a length of 5,
  // that takes 40 + 4 + 5 = 49 bytes.
  while (headerEnd == std::string::npos ||
         request.size() < headerEnd + 4 + ContentLengthOf(request.substr(0, headerEnd + 2))) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
    if (headerEnd == std::string::npos) headerEnd = request.find("\r\n\r\n");
  }
  {
    std::lock_guard lock(mutex_);
    // Recorded before the answer goes out, so a client that has its answer finds its request in
    // Requests. One cut short is recorded too.
    requests_.push_back(request);
  }
  FakeAnswer answer = script_(request);
  if (Pause(answer.stallBefore) && !answer.closeWithoutAnswer) {
    SendAll(fd, answer.bytes);
    if (Pause(answer.stallAfter)) SendAll(fd, answer.later);
  }
  if (answer.reset) {
    // Lingering for zero seconds makes close send a reset instead of an orderly end.
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  } else {
    ::shutdown(fd, SHUT_WR);
  }
  {
    std::lock_guard lock(mutex_);
    // Taken off the list before it is closed, as the number may be reused at once and the
    // destructor would then shut down a stranger's descriptor.
    connections_.erase(std::find(connections_.begin(), connections_.end(), fd));
  }
  ::close(fd);
}

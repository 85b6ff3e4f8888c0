#include "client_watch.h"

#include <linux/tcp.h>  // tcp_info with tcpi_bytes_acked, which glibc's lacks
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kTick{100};

enum class Phase { kHead, kBody, kAnswering, kSending };

// What the peer has acknowledged of all that was sent on the connection:
// what it has taken, give or take its receive buffer. nullopt when the
// socket does not tell (not TCP).
std::optional<uint64_t> AckedBytes(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
    return std::nullopt;
  return info.tcpi_bytes_acked;
}

}  // namespace

struct ClientWatch::Client {
  int fd;
  Phase phase = Phase::kHead;
  Clock::time_point since;  // of the phase, or of the body's current window
  size_t bodyLeft = 0;
  size_t windowBytes = 0;
  uint64_t acked = 0;  // by the peer when the answer's current window began
  bool cut = false;
  bool refused = false;  // told refusal_ in the middle of its body
};

ClientWatch::ClientWatch(WatchLimits limits, std::function<void()> cutLate)
    : limits_(limits), cutLate_(std::move(cutLate)), thread_([this] { Run(); }) {}

ClientWatch::~ClientWatch() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

ClientWatch::Client* ClientWatch::Opened(int fd) {
  auto client = std::make_unique<Client>(Client{fd, Phase::kHead, Clock::now()});
  Client* handle = client.get();
  std::lock_guard lock(mutex_);
  clients_.emplace(handle, std::move(client));
  return handle;
}

void ClientWatch::Closed(Client* client) {
  std::lock_guard lock(mutex_);
  clients_.erase(client);
}

void ClientWatch::HeadRead(Client* client, size_t bodyLength) {
  std::lock_guard lock(mutex_);
  client->phase = bodyLength > 0 ? Phase::kBody : Phase::kAnswering;
  client->since = Clock::now();
  client->bodyLeft = bodyLength;
  client->windowBytes = 0;
}

bool ClientWatch::BodyRead(Client* client, size_t bytes) {
  std::lock_guard lock(mutex_);
  client->windowBytes += bytes;
  client->bodyLeft -= std::min(bytes, client->bodyLeft);
  return !client->refused;
}

bool ClientWatch::Answering(Client* client) {
  std::lock_guard lock(mutex_);
  if (client->cut) return false;
  client->phase = Phase::kAnswering;
  return true;
}

void ClientWatch::Sending(Client* client) {
  std::lock_guard lock(mutex_);
  client->phase = Phase::kSending;
  client->since = Clock::now();
  client->acked = AckedBytes(client->fd).value_or(0);
}

void ClientWatch::AwaitingHead(Client* client) {
  std::lock_guard lock(mutex_);
  client->phase = Phase::kHead;
  client->since = Clock::now();
}

void ClientWatch::CutUnfinished(std::string refusal) {
  {
    std::lock_guard lock(mutex_);
    if (!cutAll_) {
      refusal_ = std::move(refusal);
      // The answers going out are measured at the stopping pace from now.
      for (auto& [handle, client] : clients_) {
        if (client->phase != Phase::kSending) continue;
        client->since = Clock::now();
        client->acked = AckedBytes(client->fd).value_or(0);
      }
    }
    cutAll_ = true;
  }
  wake_.notify_all();
}

bool ClientWatch::Refused(Client* client) const {
  std::lock_guard lock(mutex_);
  return client->refused;
}

size_t ClientWatch::open() const {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

void ClientWatch::Run() {
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    CutLate(Clock::now());
    wake_.wait_for(lock, kTick);
  }
}

void ClientWatch::CutLate(Clock::time_point now) {
  for (auto& [handle, client] : clients_) {
    if (client->cut || client->phase == Phase::kAnswering) continue;
    bool slow = false;
    if (client->phase == Phase::kSending) {
      const auto window = cutAll_ ? limits_.stoppingWindow : limits_.bodyWindow;
      if (now - client->since < window) continue;
      const std::optional<uint64_t> acked = AckedBytes(client->fd);
      const size_t least = cutAll_ ? limits_.stoppingBytesPerWindow : limits_.bodyBytesPerWindow;
      slow = acked && *acked - client->acked < least;
      client->since = now;
      client->acked = acked.value_or(0);
    } else if (client->phase == Phase::kHead) {
      slow = now - client->since > limits_.headTimeout;
    } else if (now - client->since >= limits_.bodyWindow) {
      slow = client->bodyLeft > 0 && client->windowBytes < limits_.bodyBytesPerWindow;
      client->since = now;
      client->windowBytes = 0;
    }
    // An answer being sent is let finish when the service stops, unless it
    // is taken slower than the stopping pace: cut for stopping, not for
    // being slow.
    if (!slow && !(cutAll_ && client->phase != Phase::kSending)) continue;
    if (cutAll_ && client->phase == Phase::kSending) slow = false;
    client->cut = true;
    if (!slow && client->phase == Phase::kBody) {
      // The library reads on and drops the rest (BodyRead says so), and
      // closes once the client does.
      client->refused = true;
      (void)!::send(client->fd, refusal_.data(), refusal_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::shutdown(client->fd, SHUT_WR);
      continue;
    }
    // The library sees the end of the stream and closes the connection.
    ::shutdown(client->fd, SHUT_RDWR);
    if (slow && cutLate_) cutLate_();
  }
}

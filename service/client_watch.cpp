/*
 * A thread of its own sweeps the open connections at each tick and shuts down those whose head or
 * body comes too slowly, while the callers report how far each connection has got. Reports and
 * sweep share the clients under one mutex. A connection being answered is left alone, however long
 * that takes.
 */
#include "client_watch.h"

#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kTick{100};

enum class Phase { kHead, kBody, kAnswering };

}  // namespace

struct ClientWatch::Client {
  int fd;
  Phase phase = Phase::kHead;
  Clock::time_point since;  // of the phase, or of the body's current window
  size_t bodyLeft = 0;
  size_t windowBytes = 0;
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

// Must come before the descriptor is closed: the sweep would otherwise shut down a number that may
// already belong to another connection.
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
  // Capped, so that more bytes than announced leave zero instead of wrapping round.
  client->bodyLeft -= std::min(bytes, client->bodyLeft);
  return !client->refused;
}

bool ClientWatch::Answering(Client* client) {
  std::lock_guard lock(mutex_);
  // Checked under the lock that the sweep holds: either the cut came first and the caller learns
  // of it, or the new phase shields the connection.
  if (client->cut) return false;
  client->phase = Phase::kAnswering;
  return true;
}

void ClientWatch::AwaitingHead(Client* client) {
  std::lock_guard lock(mutex_);
  client->phase = Phase::kHead;
  client->since = Clock::now();
}

void ClientWatch::CutUnfinished(std::string refusal) {
  {
    std::lock_guard lock(mutex_);
    // A later call keeps the first refusal. cutAll_ stays set, so connections opened afterwards
    // are cut too while they wait for a head.
    if (!cutAll_) refusal_ = std::move(refusal);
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
    // Waking early is harmless, as lateness is judged by the clock and not by counting ticks.
    wake_.wait_for(lock, kTick);
  }
}

void ClientWatch::CutLate(Clock::time_point now) {
  for (auto& [handle, client] : clients_) {
    if (client->cut || client->phase == Phase::kAnswering) continue;
    bool late = cutAll_;
    if (client->phase == Phase::kHead) {
      late = late || now - client->since > limits_.headTimeout;
    } else if (now - client->since >= limits_.bodyWindow) {
      // With a minimum of 1000 bytes, a window that brought 999 is late and one that brought 1000
      // is not; a body already complete is never late for its last, small window.
      late = late || (client->bodyLeft > 0 && client->windowBytes < limits_.bodyBytesPerWindow);
      client->since = now;
      client->windowBytes = 0;
    }
    if (!late) continue;
    client->cut = true;
    // Only the sending side is shut, after the refusal, so the client can still read it. The send
    // must not block, since the mutex is held.
    if (cutAll_ && client->phase == Phase::kBody) {
      // The library reads on and drops the rest (BodyRead says so), and
      // closes once the client does.
      client->refused = true;
      (void)!::send(client->fd, refusal_.data(), refusal_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::shutdown(client->fd, SHUT_WR);
      continue;
    }
    // The library sees the end of the stream and closes the connection.
    ::shutdown(client->fd, SHUT_RDWR);
    // Called with the mutex held, so it must not call back into the watch.
    if (!cutAll_ && cutLate_) cutLate_();
  }
}

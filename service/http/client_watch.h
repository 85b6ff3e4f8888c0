// Deadlines the HTTP library does not keep by itself: the whole request
// head within a time limit, and a body and an answer each at a least rate.
// A connection past any is cut, so that slow clients hold nothing but a
// socket, and no client holds a served file for as long as it likes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

struct WatchLimits {
  std::chrono::milliseconds headTimeout{
      10000};  // from accepting, or the last answer, to a whole head
  std::chrono::milliseconds bodyWindow{10000};  // a body must bring, and an answer be taken,
  size_t bodyBytesPerWindow = 10 << 10;         // at least this much in each such window
  // Once the service stops (CutUnfinished), an answer still going out is
  // let finish while it is taken at least this fast: 64 KiB/s over 5 s.
  std::chrono::milliseconds stoppingWindow{5000};
  size_t stoppingBytesPerWindow = 320 << 10;
};

class ClientWatch {
 public:
  struct Client;

  // `cutLate` is called for each connection cut for being too slow.
  explicit ClientWatch(WatchLimits limits, std::function<void()> cutLate = {});
  ~ClientWatch();
  ClientWatch(const ClientWatch&) = delete;
  ClientWatch& operator=(const ClientWatch&) = delete;

  Client* Opened(int fd);
  // Called before the socket is closed, so that it is never cut once its
  // number may belong to another.
  void Closed(Client* client);

  // The head is in; a body of `bodyLength` bytes follows.
  void HeadRead(Client* client, size_t bodyLength);
  // False once the client was refused: what it still sends is dropped.
  bool BodyRead(Client* client, size_t bytes);
  // The request is whole: its answer is being made, under no deadline
  // here. False when the client was refused or cut instead.
  bool Answering(Client* client);
  // The answer is being sent: the client must take it at the least rate,
  // as the peer's acknowledgements tell.
  void Sending(Client* client);
  // The answer is sent; the next head's deadline starts.
  void AwaitingHead(Client* client);

  // Cuts every connection still sending a head, and from now on each one
  // as soon as it is waiting for a head again. One still sending a body
  // gets `refusal`, a whole HTTP answer, and the end of the stream; what
  // it sends after is read and dropped until it closes, so that it reads
  // the answer rather than a reset. An answer being sent goes on while it
  // is taken at the stopping pace.
  void CutUnfinished(std::string refusal);
  // Whether `client` got that refusal.
  bool Refused(Client* client) const;
  size_t open() const;

 private:
  void Run();
  void CutLate(std::chrono::steady_clock::time_point now);

  const WatchLimits limits_;
  const std::function<void()> cutLate_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::unordered_map<Client*, std::unique_ptr<Client>> clients_;
  bool cutAll_ = false;
  std::string refusal_;
  bool stopped_ = false;
  std::thread thread_;
};

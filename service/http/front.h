// Carries HTTP between clients and the service's pages, on an event loop:
// reading and writing never hold a thread per connection, and the answers
// are made on a pool of workers while their connections wait suspended.
#pragma once

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "budget.h"
#include "client_watch.h"
#include "defaults.h"
#include "disk_reservations.h"
#include "file_descriptor.h"
#include "front_observer.h"
#include "head_gate.h"
#include "http_message.h"
#include "lingering_close.h"
#include "peer_limit.h"
#include "request_head.h"
#include "worker_pool.h"

// How the descriptors a process may open are shared: half for
// connections (at most 2^18), a quarter for closing ones gracefully, an
// eighth for the files held for connections, the rest for conversions.
// `all` is also the HTTP library's own connection limit, never reached.
struct DescriptorShares {
  size_t all = 0;
  size_t connections = 0;
  size_t closing = 0;
  size_t files = 0;
};
constexpr DescriptorShares ShareDescriptors(size_t all) {
  return {all, std::min<size_t>(all / 2, 1 << 18), all / 4, all / 8};
}

struct FrontSettings {
  HeadLimits head;                              // what is refused before the body is read
  WatchLimits watch;                            // how slow a client may be
  unsigned maxPerPeer = defaults::kMaxPerPeer;  // connections one address may hold; 0: no limit
  std::string node;                             // names this instance in the log, when set
  // The balancer whose X-Forwarded-For names each request's client, for
  // the shares of slots and budgets; empty: every client is its peer.
  std::string trustedProxy;
  // Answers made at once at most; conversions beyond the converter's slots
  // and queue are refused by it, so more are not needed.
  unsigned workers = 4;
  std::chrono::milliseconds linger{3000};  // of a closed connection's last bytes
  // Where bodies are written as they come, each in a file without a name;
  // their announced lengths are promised against this disk's free space.
  std::string bodyFolder = "/tmp";
  FrontObserver* observer = nullptr;  // told what is answered and refused, when set
  // The descriptors this process may open, and their shares.
  DescriptorShares descriptors = ShareDescriptors(1024);
  // Counts the descriptors of files held for connections, when set: bodies
  // being written and PDFs, thumbnails and zips being sent. Counted apart
  // from the connections themselves, so that clients who take their
  // answers slowly cannot use up the descriptors that conversions and new
  // uploads need: descriptors.files of them.
  Budget* files = nullptr;
  // Counts the memory held for answers, in bytes, when set: each answer
  // made in memory, from when the front hands it to the library until the
  // library has sent it, and the block the library fills for each answer
  // made as it is sent. Clients that read slowly keep their answers here;
  // once it is spent, new requests are refused until they have taken them.
  Budget* memory = nullptr;
};

class Front {
 public:
  Front(FrontSettings settings, RequestHandler& handler);
  ~Front();
  Front(const Front&) = delete;
  Front& operator=(const Front&) = delete;

  // Binds and listens; the port it got (the one asked for, or any free one
  // for port 0), or -1.
  int Bind(const std::string& host, int port);
  // Starts serving on the bound socket; false if the library would not.
  bool Start();

  // Closes the listening socket: later connections are refused.
  void StopListening();
  // Closes the connections still sending a head or a body; those being
  // answered are closed after their answer.
  void CloseUnfinished();
  // No connection is open any more.
  bool Idle() const { return watch_.open() == 0 && (!gate_ || gate_->held() == 0); }
  // Finishes the answers being made and stops the event loop.
  void Stop();

 private:
  struct Exchange;

  // The library's callbacks; `self` is this object.
  static void* StartExchange(void* self, const char* target, MHD_Connection* connection);
  static MHD_Result Access(void* self, MHD_Connection* connection, const char* url,
                           const char* method, const char* version, const char* data, size_t* size,
                           void** exchange);
  static void EndExchange(void* self, MHD_Connection* connection, void** exchange,
                          MHD_RequestTerminationCode code);
  static MHD_Result Admit(void* self, const sockaddr* address, socklen_t length);
  static void Notify(void* self, MHD_Connection* connection, void** client,
                     MHD_ConnectionNotificationCode event);

  void Arrived(Arrival arrival);
  // Answers a connection at once with `reply`, its sending side then shut
  // and what it still sends read and dropped: never a reset.
  void AnswerAndClose(int fd, const HttpReply& reply, const std::string& method);
  // A connection past the limits, answered 503 before its head came.
  void TurnAway(FileDescriptor socket);
  MHD_Result ReadHead(MHD_Connection* connection, Exchange& exchange);
  // The head Arrived read for the connection at `fd`, taken out; nullopt
  // when there is none.
  std::optional<RawHead> TakeHead(int fd);
  MHD_Result Handle(MHD_Connection* connection, Exchange& exchange);
  void StoreBody(Exchange& exchange, std::string_view bytes);
  MHD_Result Answer(MHD_Connection* connection, Exchange& exchange, HttpReply reply);
  void Log(const Exchange& exchange) const;
  // Tells the observer of a head refused for its size.
  void CountHeadTooLarge(Reason refusal) const;

  const FrontSettings settings_;
  RequestHandler& handler_;
  ClientWatch watch_;
  PeerLimit peers_;
  DiskReservations disk_;
  LingeringCloser closer_;
  WorkerPool workers_;
  FileDescriptor listener_;  // until the gate takes it
  MHD_Daemon* daemon_ = nullptr;
  std::mutex headsMutex_;
  std::unordered_map<int, RawHead> heads_;  // by descriptor, until the library reads them
  std::unique_ptr<HeadGate> gate_;          // after the library, which it hands connections to
};

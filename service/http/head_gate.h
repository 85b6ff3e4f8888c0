// Accepts connections and holds each until its first request head is in
// the socket, looked at but not read (MSG_PEEK), so that the front can
// judge the head's bytes before the HTTP library reads them.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "file_descriptor.h"

struct Arrival {
  FileDescriptor socket;
  sockaddr_storage address{};
  socklen_t addressLength = 0;
  std::string head;      // what was in the socket: the head, maybe more
  bool refused = false;  // to be answered with a refusal (GateAdmission::kRefuse)
};

// What becomes of a connection just accepted.
enum class GateAdmission {
  kTake,      // held until its head is whole, then handed on
  kRefuse,    // held likewise, then handed on to be refused in its head's terms
  kTurnAway,  // given at once to `turnAway`, which answers it without its head
  kClose,     // closed at once: no descriptor is left to answer it with
};

struct GateHooks {
  // What to do with a connection from `address` while `held` others are
  // held here.
  std::function<GateAdmission(const sockaddr*, size_t held)> admit;
  // Takes a connection turned away; without it, the connection is closed.
  std::function<void(FileDescriptor)> turnAway;
  // A connection taken or held to be refused (`refused`) leaves the
  // gate: handed on, or closed.
  std::function<void(const sockaddr*, bool refused)> left;
  // Whether `bytes`, what came so far, end a head or are too long for one.
  std::function<bool(std::string_view bytes)> whole;
  // Called on the gate's thread for each connection whose head is whole.
  std::function<void(Arrival)> arrived;
  // A connection is closed for not sending its head within the time.
  std::function<void()> late;
};

class HeadGate {
 public:
  // Holds each connection for at most `timeout`, looking at up to
  // `peekBytes` of it.
  HeadGate(FileDescriptor listener, std::chrono::milliseconds timeout, size_t peekBytes,
           GateHooks hooks);
  ~HeadGate();  // closes the connections still held
  HeadGate(const HeadGate&) = delete;
  HeadGate& operator=(const HeadGate&) = delete;

  // Later connections are refused by the system.
  void StopListening();
  // Closes the connections still held, and each that comes from now on.
  void CloseHeld();
  // How many are held.
  size_t held() const { return heldCount_; }

 private:
  struct Held {
    FileDescriptor socket;
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    std::chrono::steady_clock::time_point deadline;
    bool refused = false;
  };

  void Run();
  void Accept();
  // Hands the connection on when its head is whole; whether it is gone.
  bool Look(int fd);
  void Drop(int fd);
  int WaitMilliseconds() const;

  const std::chrono::milliseconds timeout_;
  const size_t peekBytes_;
  const GateHooks hooks_;
  std::mutex listenerMutex_;  // StopListening against the thread's accepting
  FileDescriptor listener_;
  FileDescriptor poller_;
  FileDescriptor wake_;  // an eventfd: StopListening, CloseHeld, the destructor
  std::atomic<bool> closeHeld_{false};
  std::atomic<bool> stopped_{false};
  std::map<int, Held> held_;  // by descriptor; only the thread's
  std::atomic<size_t> heldCount_{0};
  std::string buffer_;
  std::thread thread_;
};

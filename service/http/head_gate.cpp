/*
 * Runs one thread that accepts connections and keeps each in `held_` until its first bytes satisfy
 * `whole`, its deadline passes or its client leaves. Run waits on epoll and sends listener events
 * to Accept and client events to Look, which hands a ready connection to `arrived`. Other threads
 * never touch `held_`: they set an atomic flag and write to the eventfd, and read `heldCount_`
 * instead. Hooks run on the gate's thread, so a slow one delays every held connection.
 */
#include "head_gate.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEvents = 64;

void Watch(int poller, int fd, uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
}

}  // namespace

HeadGate::HeadGate(FileDescriptor listener, std::chrono::milliseconds timeout, size_t peekBytes,
                   GateHooks hooks)
    : timeout_(timeout),
      peekBytes_(peekBytes),
      hooks_(std::move(hooks)),
      listener_(std::move(listener)),
      poller_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  Watch(poller_.get(), listener_.get(), EPOLLIN);
  Watch(poller_.get(), wake_.get(), EPOLLIN);
  // Started last, since Run uses the members set up before it.
  thread_ = std::thread(&HeadGate::Run, this);
}

HeadGate::~HeadGate() {
  stopped_ = true;
  uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof one);
  // Only after the join may this thread touch `held_`, which has no lock.
  thread_.join();
  while (!held_.empty()) Drop(held_.begin()->first);
}

void HeadGate::StopListening() {
  std::lock_guard lock(listenerMutex_);
  // A listening socket shut down refuses what comes; the thread closes it.
  if (listener_.valid()) ::shutdown(listener_.get(), SHUT_RDWR);
}

void HeadGate::CloseHeld() {
  closeHeld_ = true;
  uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof one);
}

void HeadGate::Run() {
  epoll_event events[kEvents];
  while (!stopped_) {
    int count = ::epoll_wait(poller_.get(), events, kEvents, WaitMilliseconds());
    // After EINTR the count is -1: the event loop is skipped, but deadlines are still checked.
    if (count < 0 && errno != EINTR) break;
    for (int i = 0; i < count; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wake_.get()) {
        uint64_t value;
        (void)!::read(wake_.get(), &value, sizeof value);
      } else if (fd == listener_.get()) {
        Accept();
      } else if (held_.count(fd) && !Look(fd) &&
                 (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
        Drop(fd);  // no more of the head can come
      }
    }
    const auto now = Clock::now();
    for (auto it = held_.begin(); it != held_.end();) {
      // Advanced first, because Drop erases the entry the iterator stood on.
      const int fd = (it++)->first;
      const bool late = held_.at(fd).deadline <= now;
      if (late && hooks_.late) hooks_.late();
      if (closeHeld_ || late) Drop(fd);
    }
  }
}

// Accepts until accept4 fails, so the listener must be non-blocking, or the thread would stall
// here holding the mutex.
void HeadGate::Accept() {
  for (;;) {
    Held held;
    sockaddr* address = reinterpret_cast<sockaddr*>(&held.address);
    held.addressLength = sizeof held.address;
    std::unique_lock lock(listenerMutex_);
    int fd = ::accept4(listener_.get(), address, &held.addressLength, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // EINVAL: shut down by StopListening.
      if (errno == EINVAL) {
        ::epoll_ctl(poller_.get(), EPOLL_CTL_DEL, listener_.get(), nullptr);
        listener_.Close();
      }
      return;
    }
    lock.unlock();
    held.socket = FileDescriptor(fd);
    // Decided before `admit`, so that each connection it takes or refuses is matched by one call
    // of `left`.
    if (closeHeld_) continue;
    const GateAdmission admission = hooks_.admit(address, held_.size());
    if (admission == GateAdmission::kClose) continue;
    if (admission == GateAdmission::kTurnAway) {
      if (hooks_.turnAway) hooks_.turnAway(std::move(held.socket));
      continue;
    }
    held.refused = admission == GateAdmission::kRefuse;
    held.deadline = Clock::now() + timeout_;
    // Woken by each new piece of data: what is looked at stays readable.
    Watch(poller_.get(), fd, EPOLLIN | EPOLLRDHUP | EPOLLET);
    held_.emplace(fd, std::move(held));
    heldCount_ = held_.size();
    Look(fd);
  }
}

// Peeking leaves the bytes queued, so each look sees the head from its start. `whole` must accept
// a full buffer: later looks would show it nothing more, and the connection would wait out its
// deadline.
bool HeadGate::Look(int fd) {
  buffer_.resize(peekBytes_);
  ssize_t n = ::recv(fd, buffer_.data(), buffer_.size(), MSG_PEEK | MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  if (n <= 0) {
    Drop(fd);  // gone before its head was whole
    return true;
  }
  const std::string_view bytes(buffer_.data(), static_cast<size_t>(n));
  if (!hooks_.whole(bytes)) return false;
  ::epoll_ctl(poller_.get(), EPOLL_CTL_DEL, fd, nullptr);
  // The extracted node keeps the socket and address alive after the map has let go of them.
  auto node = held_.extract(fd);
  heldCount_ = held_.size();
  Held& held = node.mapped();
  hooks_.left(reinterpret_cast<const sockaddr*>(&held.address), held.refused);
  hooks_.arrived(
      {std::move(held.socket), held.address, held.addressLength, std::string(bytes), held.refused});
  return true;
}

void HeadGate::Drop(int fd) {
  auto node = held_.extract(fd);
  heldCount_ = held_.size();
  if (node.empty()) return;
  ::epoll_ctl(poller_.get(), EPOLL_CTL_DEL, fd, nullptr);
  hooks_.left(reinterpret_cast<const sockaddr*>(&node.mapped().address), node.mapped().refused);
}

// The cast drops fractions, so 1 is added: with 0.4 ms left it waits 1 ms rather than spinning on
// 0. At 2 ms overdue the sum is -1, which epoll_wait takes as forever, hence the floor of 0.
int HeadGate::WaitMilliseconds() const {
  if (held_.empty()) return -1;
  auto next = held_.begin()->second.deadline;
  for (const auto& [fd, held] : held_) next = std::min(next, held.deadline);
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
  return static_cast<int>(std::max<long long>(wait.count() + 1, 0));
}

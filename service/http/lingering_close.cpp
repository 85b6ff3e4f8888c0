/*
 * Keeps duplicates of sockets open for a limited time while one thread polls them and throws away
 * what arrives. Take stores a duplicate with its deadline in sockets_ and writes to the pipe; Run
 * then rebuilds its poll list from that map, closing what is past its deadline. The mutex guards
 * the map and stopped_, and is released during the poll so that Take need not wait for it.
 */
#include "lingering_close.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Reads what is there; false once the peer has closed or the socket failed.
bool Drop(int fd) {
  char buffer[16384];
  for (;;) {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) continue;
    // Zero bytes means that the peer closed; an empty queue or an interrupted call keeps the
    // socket.
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
}

}  // namespace

LingeringCloser::LingeringCloser(std::chrono::milliseconds linger, size_t most)
    : linger_(linger), most_(most) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = FileDescriptor(wake[0]);
    wakeWrite_ = FileDescriptor(wake[1]);
  }
  thread_ = std::thread([this] { Run(); });
}

LingeringCloser::~LingeringCloser() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  if (wakeWrite_.valid()) (void)!::write(wakeWrite_.get(), "x", 1);
  // Run uses the descriptors until it returns, so they are closed only after the join.
  thread_.join();
  for (const auto& [fd, deadline] : sockets_) ::close(fd);
}

void LingeringCloser::Take(int fd) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  std::lock_guard lock(mutex_);
  if (stopped_ || !wakeWrite_.valid() || sockets_.size() >= most_) {
    ::close(copy);
    return;
  }
  sockets_[copy] = Clock::now() + linger_;
  (void)!::write(wakeWrite_.get(), "x", 1);
}

void LingeringCloser::Run() {
  std::vector<pollfd> polled;
  for (;;) {
    Clock::time_point next = Clock::now() + linger_;
    polled.assign(1, pollfd{wakeRead_.get(), POLLIN, 0});
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      Clock::time_point now = Clock::now();
      for (auto entry = sockets_.begin(); entry != sockets_.end();) {
        if (entry->second <= now) {
          ::close(entry->first);
          entry = sockets_.erase(entry);
          continue;
        }
        next = std::min(next, entry->second);
        polled.push_back(pollfd{entry->first, POLLIN, 0});
        ++entry;
      }
    }
    // The cast rounds down, hence the 1 added below: with 2.7 ms left the poll waits 3 ms, not 2,
    // and does not wake just short of the deadline.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
    ::poll(polled.data(), polled.size(),
           static_cast<int>(std::max<long long>(wait.count(), 0) + 1));
    char drained[64];
    while (::read(wakeRead_.get(), drained, sizeof drained) > 0) {
    }
    // While this thread runs, only it closes stored sockets, so the numbers polled without the
    // lock still name the same ones.
    std::lock_guard lock(mutex_);
    for (size_t i = 1; i < polled.size(); ++i) {
      if (polled[i].revents == 0 || Drop(polled[i].fd)) continue;
      ::close(polled[i].fd);
      sockets_.erase(polled[i].fd);
    }
  }
}

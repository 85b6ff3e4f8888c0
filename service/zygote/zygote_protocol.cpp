/*
 * Moves one message as one packet over a socket, with any descriptors attached, beneath the Send
 * and Receive templates. A receiver gets the whole packet with all its descriptors, or false with
 * every descriptor that arrived closed again. The magic number is not looked at here; Receive
 * checks it once ReceivePacket has returned true.
 */
#include "zygote_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zygote {
namespace {

constexpr size_t kMostFds = 4;

}  // namespace

bool SendPacket(int socket, const void* bytes, size_t size, std::span<const int> fds) {
  if (fds.size() > kMostFds) return false;
  iovec data{const_cast<void*>(bytes), size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostFds)] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  if (!fds.empty()) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
  }
  for (;;) {
    // With MSG_NOSIGNAL a peer that is gone shows as an error here instead of killing the process
    // with SIGPIPE.
    ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(size)) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

bool ReceivePacket(int socket, void* bytes, size_t size, std::vector<int>* fds, size_t maxFds,
                   int timeoutMs) {
  if (timeoutMs >= 0) {
    pollfd ready{socket, POLLIN, 0};
    int n;
    while ((n = ::poll(&ready, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return false;
  }
  iovec data{bytes, size};
  // Zeroed, so that after a failed recvmsg the loop below finds no SOL_SOCKET header and takes no
  // descriptor.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostFds)] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  while ((got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  std::vector<int> received;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // On 64-bit Linux three descriptors give cmsg_len 28; less the 16 of the bare header, 12 bytes
    // make n = 3.
    const size_t n = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < n; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      received.push_back(fd);
    }
  }
  const bool whole = got == static_cast<ssize_t>(size) && !(message.msg_flags & MSG_TRUNC) &&
                     !(message.msg_flags & MSG_CTRUNC) && received.size() <= maxFds;
  // Received descriptors already belong to this process, so those not handed over must be closed
  // or they leak.
  if (!whole || !fds) {
    for (int fd : received) ::close(fd);
    return whole && received.empty();
  }
  *fds = std::move(received);
  return true;
}

}  // namespace zygote

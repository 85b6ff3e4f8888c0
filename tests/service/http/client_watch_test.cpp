// The watch over slow clients, on socket pairs.
#include "client_watch.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"

namespace {

// What the metrics count as cut for slowness: not what is cut on stopping.
TEST(ClientWatch, CallsBackForConnectionsCutForSlownessOnly) {
  std::atomic<int> cut{0};
  int late[2], draining[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, late), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, draining), 0);
  {
    ClientWatch watch({std::chrono::milliseconds(100)}, [&] { ++cut; });
    ClientWatch::Client* client = watch.Opened(late[0]);
    EXPECT_TRUE(Eventually([&] { return cut == 1; }, std::chrono::seconds(5)));
    watch.Closed(client);
    client = watch.Opened(draining[0]);
    watch.CutUnfinished("");
    char byte;
    EXPECT_TRUE(Eventually([&] { return ::recv(draining[1], &byte, 1, MSG_DONTWAIT) == 0; },
                           std::chrono::seconds(5)))
        << "cut all the same";
    watch.Closed(client);
  }
  EXPECT_EQ(cut.load(), 1) << "counted once the watch has stopped";
  for (int fd : {late[0], late[1], draining[0], draining[1]}) ::close(fd);
}

// Both ends of a TCP connection on loopback, the reading end with a small
// window, so that what its peer acknowledges follows what it reads.
struct TcpPair {
  int sending = -1, reading = -1;
  TcpPair() {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(listener);
      return;
    }
    reading = ::socket(AF_INET, SOCK_STREAM, 0);
    int window = 4096;
    ::setsockopt(reading, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    if (::connect(reading, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      sending = ::accept(listener, nullptr, nullptr);
    int buffer = 16 << 10;
    ::setsockopt(sending, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::close(listener);
  }
  ~TcpPair() {
    ::close(sending);
    ::close(reading);
  }
};

// Takes what comes at about `bytesPerSecond` until the stream ends or `stop`.
void ReadAtPace(int fd, size_t bytesPerSecond, const std::atomic<bool>& stop) {
  const auto start = std::chrono::steady_clock::now();
  size_t taken = 0;
  while (!stop) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (taken > seconds * static_cast<double>(bytesPerSecond)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 100) != 1) continue;
    char block[4096];
    ssize_t n = ::recv(fd, block, sizeof block, 0);
    if (n <= 0) return;
    taken += static_cast<size_t>(n);
  }
}

// A stopping service lets an answer go out while it is taken at the
// stopping pace, and cuts one taken slower, though not too slow before.
TEST(ClientWatch, LetsAnswersFinishWhileStoppingOnlyAtThePace) {
  WatchLimits limits;
  limits.stoppingWindow = std::chrono::milliseconds(300);
  limits.stoppingBytesPerWindow = 60 << 10;  // 200 KiB/s
  std::atomic<int> cut{0};
  ClientWatch watch(limits, [&] { ++cut; });
  TcpPair fast, slow;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  std::vector<ClientWatch::Client*> clients;
  // Whether the answer was cut: its sending failed.
  std::atomic<bool> fastEnded{false}, slowEnded{false};
  for (const auto& sent : {std::pair{&fast, &fastEnded}, std::pair{&slow, &slowEnded}}) {
    TcpPair* pair = sent.first;
    std::atomic<bool>* ended = sent.second;
    ClientWatch::Client* client = watch.Opened(pair->sending);
    clients.push_back(client);
    watch.HeadRead(client, 0);
    ASSERT_TRUE(watch.Answering(client));
    watch.Sending(client);
    threads.emplace_back([pair, ended, &stop] {
      const std::string block(4 << 10, 'x');
      while (!stop && ::send(pair->sending, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
      }
      *ended = !stop;
    });
  }
  threads.emplace_back([&] { ReadAtPace(fast.reading, 1 << 20, stop); });
  threads.emplace_back([&] { ReadAtPace(slow.reading, 50 << 10, stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(slowEnded) << "50 KiB/s is more than the least rate while running";
  watch.CutUnfinished("");
  EXPECT_TRUE(Eventually([&] { return slowEnded.load(); }, std::chrono::seconds(5)))
      << "cut for its pace once stopping";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(fastEnded) << "still going out at its pace";
  stop = true;
  ::shutdown(fast.sending, SHUT_RDWR);
  ::shutdown(fast.reading, SHUT_RDWR);
  ::shutdown(slow.reading, SHUT_RDWR);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(cut.load(), 0) << "cut for stopping, not for being slow";
  for (ClientWatch::Client* client : clients) watch.Closed(client);
}

}  // namespace

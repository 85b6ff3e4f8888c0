// The watch over slow clients, on socket pairs.
#include "client_watch.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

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

}  // namespace

// The hand-off between workers and the main thread, at a transfer's pace
// and with pauses that make each side sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "MessageQueue.h"

namespace {

using namespace std::chrono_literals;

TEST(MessageQueue, RunsEachNotificationOnceInOrderOnTheMainThread) {
  constexpr int kWorkers = 2;
  // Enough rounds for sleeps at i = 250, 750 and so on up to 2750, and for the one throwing note
  // at 1234.
  constexpr int kEach = 3000;
  MessageQueue queue;
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<int> seen[kWorkers];
  std::atomic<int> finished{0};
  std::atomic<int> offThread{0};
  int errorsBack[kWorkers] = {};

  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        // Now and then a trip away, as to a slow network.
        if (i % 500 == 250) std::this_thread::sleep_for(20ms);
        std::function<void()> note = [&, w, i] {
          if (std::this_thread::get_id() != mainThread) ++offThread;
          // Needs no lock as long as every note runs on the main thread, which offThread checks.
          seen[w].push_back(i);
          if (i == 1234) throw std::runtime_error("from the handler");
        };
        try {
          // An exception thrown by the note on the main thread comes back out of this call, in the
          // worker that posted it.
          queue.Synchronize(note, i % 64 != 63);
        } catch (const std::runtime_error&) {
          ++errorsBack[w];
        }
      }
      ++finished;
    });
  }
  int blocked = 0;
  auto deadline = std::chrono::steady_clock::now() + 60s;
  // The main thread has to keep running the queue until both workers are done; joining them first
  // would leave a worker waiting in Synchronize for a note nobody runs.
  while (finished < kWorkers && std::chrono::steady_clock::now() < deadline) {
    queue.ProcessMessages();
    queue.WaitForMessage(50ms, [&] { ++blocked; });
  }
  for (std::thread& worker : workers) worker.join();

  std::vector<int> expected(kEach);
  for (int i = 0; i < kEach; ++i) expected[i] = i;
  for (int w = 0; w < kWorkers; ++w) {
    // Comparing whole sequences catches a lost, doubled or reordered note at once.
    EXPECT_EQ(seen[w], expected) << "worker " << w;
    EXPECT_EQ(errorsBack[w], 1) << "worker " << w;
  }
  EXPECT_EQ(offThread, 0);
  EXPECT_GE(blocked, 1) << "the main thread slept while the workers were away";
}

}  // namespace

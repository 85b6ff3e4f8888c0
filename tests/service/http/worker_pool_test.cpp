#include "worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

size_t ThreadsOfThisProcess() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}

// Jobs that wait for one another: a thread is started for each job that
// finds the others busy, up to the bound; a job beyond it waits for one of
// them, and no thread is started before a job comes.
TEST(WorkerPool, StartsAThreadWhenAJobFindsTheOthersBusyUpToItsBound) {
  const size_t before = ThreadsOfThisProcess();
  WorkerPool pool(3);
  EXPECT_EQ(ThreadsOfThisProcess(), before);

  std::mutex mutex;
  std::condition_variable changed;
  int running = 0, done = 0;
  bool release = false;
  std::set<std::thread::id> threads;
  auto job = [&] {
    std::unique_lock lock(mutex);
    threads.insert(std::this_thread::get_id());
    ++running;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    --running;
    ++done;
    changed.notify_all();
  };
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.Post(job));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return running >= 3; }))
      << "three jobs at once need three threads";
  release = true;
  changed.notify_all();
  ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return done == 4; }));
  EXPECT_EQ(threads.size(), 3u) << "the fourth job ran on a thread that came free";
  lock.unlock();

  pool.Finish();
  EXPECT_FALSE(pool.Post([] {}));
}

}  // namespace

#include "job_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "eventually.h"
#include "job_folder.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Whether someone is waiting for a slot within a few seconds.
bool SomeoneWaits(const JobSlots& slots) {
  return Eventually([&] { return slots.waiting() > 0; }, 5s, 1ms);
}

TEST(JobSlots, QueuesUpToItsBoundThenRefuses) {
  JobSlots slots(1, 1);
  JobSlots::Ticket first = slots.Enter();
  ASSERT_TRUE(first);
  std::future<bool> second = std::async(std::launch::async, [&] { return bool(slots.Enter()); });
  ASSERT_TRUE(SomeoneWaits(slots));
  EXPECT_FALSE(slots.Enter()) << "the slot is taken and the queue full";
  first = JobSlots::Ticket();  // gives the slot up
  EXPECT_TRUE(second.get());
  EXPECT_EQ(slots.waiting(), 0u);
  EXPECT_TRUE(slots.Enter()) << "the slot is free again once the second ticket went";
}

TEST(JobSlots, RefusesNewcomersWhenDrainingAndLetsAllInOnShutdown) {
  JobSlots slots(1, 4);
  JobSlots::Ticket held = slots.Enter();
  std::future<bool> waiting = std::async(std::launch::async, [&] { return bool(slots.Enter()); });
  ASSERT_TRUE(SomeoneWaits(slots));
  slots.Drain();
  EXPECT_FALSE(slots.Enter());
  slots.Shutdown();
  EXPECT_TRUE(waiting.get()) << "in beside the held slot";
}

TEST(JobSlots, AWaiterGivesUpAtItsDeadlineOrWhenItsClientIsGone) {
  JobSlots slots(1, 4);
  JobSlots::Ticket held = slots.Enter();
  auto start = std::chrono::steady_clock::now();
  JobSlots::Ticket late = slots.Enter(start + 300ms);
  EXPECT_FALSE(late);
  EXPECT_EQ(late.refusal(), JobSlots::Refusal::kTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  std::atomic<bool> gone{false};
  std::future<JobSlots::Refusal> waiting = std::async(std::launch::async, [&] {
    return slots.Enter(std::chrono::steady_clock::now() + 60s, [&] { return gone.load(); })
        .refusal();
  });
  ASSERT_TRUE(SomeoneWaits(slots));
  gone = true;
  ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), JobSlots::Refusal::kGone);
  EXPECT_EQ(slots.Enter(std::chrono::steady_clock::now()).refusal(), JobSlots::Refusal::kTimedOut);
  held = JobSlots::Ticket();
  EXPECT_EQ(slots.Enter(std::chrono::steady_clock::now()).refusal(), JobSlots::Refusal::kNone)
      << "a free slot is taken even at the deadline";
}

TEST(JobFolder, IsMadeEmptyAndRemovedWithItsFiles) {
  TempDir dir;
  std::string path;
  {
    JobFolder folder(dir.path());
    path = folder.path();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::is_empty(path));
    std::filesystem::create_directories(path + "/sub/deeper");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(JobFolder(dir.path() + "/missing").path().empty());
}

}  // namespace

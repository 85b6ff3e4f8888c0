/*
 * Checks how jobs are admitted, queued and refused, and how a job's folder comes and goes. A
 * ticket holds a running slot and a place holds room before a job runs; both give it back when
 * destroyed or overwritten, so the tests steer the slots by how long these objects live. Calls
 * that must block run in a second thread, and the test waits until the queue shows them before it
 * takes the next step.
 */
#include "job_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "eventually.h"
#include "job_folder.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Whether someone is waiting for a slot within a few seconds.
bool SomeoneWaits(const JobSlots& slots) {
  // Without this wait the caller's next step could run before the other thread has queued.
  return Eventually([&] { return slots.waiting() > 0; }, 5s, 1ms);
}

TEST(JobSlots, QueuesUpToItsBoundThenRefuses) {
  JobSlots slots(1, 1);
  JobSlots::Ticket first = slots.Enter();
  ASSERT_TRUE(first);
  // The ticket is a temporary that dies as the lambda returns, so the slot is free again by the
  // time the future is ready.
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
  // Draining turns away new calls but leaves the queued one waiting; only the shutdown lets it in,
  // though the slot is still held.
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
    // The deadline is far beyond the two seconds allowed below, so a return in that time comes
    // from the callback. Nothing wakes the waiter when the flag changes; Enter has to ask again by
    // itself.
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

TEST(JobSlots, AClientAloneMayTakeEveryPlaceAndHalfWhileOthersWant) {
  JobSlots slots(2, 2);  // four places
  std::vector<JobSlots::Place> school;
  for (int i = 0; i < 4; ++i) {
    school.push_back(slots.Reserve("school"));
    EXPECT_TRUE(school.back()) << "alone, place " << i;
  }
  // These go beyond the four places: school keeps its four and home still gets its half, two.
  JobSlots::Place first = slots.Reserve("home"), second = slots.Reserve("home");
  EXPECT_TRUE(first) << "beside one that holds every place";
  EXPECT_TRUE(second);
  EXPECT_FALSE(slots.Reserve("home")) << "no more than half while another wants some";
  EXPECT_FALSE(slots.Reserve("school")) << "nor the one that holds more";
  EXPECT_FALSE(slots.Reserve("third")) << "two at half each leave none";
  school.clear();
  // With school's places back, home's two leave room for a third client.
  EXPECT_TRUE(slots.Reserve("third"));
}

TEST(JobSlots, AFreedSlotGoesToTheWaitingClientThatRunsFewest) {
  JobSlots slots(2, 8);
  const auto never = JobSlots::Clock::time_point::max();
  JobSlots::Ticket one = slots.Enter(never, {}, "school"), two = slots.Enter(never, {}, "school");
  ASSERT_TRUE(one && two);
  // A place whose body still comes holds no freed slot back.
  JobSlots::Place uploading = slots.Reserve("home");
  std::future<JobSlots::Ticket> third =
      std::async(std::launch::async, [&] { return slots.Enter(never, {}, "school"); });
  ASSERT_TRUE(SomeoneWaits(slots));
  std::future<JobSlots::Ticket> home =
      std::async(std::launch::async, [&] { return slots.Enter(never, {}, "home"); });
  // The three are the reserved place and the two blocked calls.
  ASSERT_TRUE(Eventually([&] { return slots.waiting() == 3; }, 5s, 1ms));
  // School still runs one job and home none, so the slot goes to home.
  one = JobSlots::Ticket();
  ASSERT_EQ(home.wait_for(5s), std::future_status::ready) << "its turn: it runs none";
  // Keeping the ticket here keeps home's slot taken during the next check.
  JobSlots::Ticket homes = home.get();
  EXPECT_TRUE(homes);
  EXPECT_EQ(third.wait_for(300ms), std::future_status::timeout) << "both run one, both slots taken";
  two = JobSlots::Ticket();
  ASSERT_EQ(third.wait_for(5s), std::future_status::ready);
  JobSlots::Ticket thirds = third.get();
  EXPECT_TRUE(thirds);
  EXPECT_EQ(slots.waiting(), 1u) << "the place still held";
}

TEST(JobFolder, IsMadeEmptyAndRemovedWithItsFiles) {
  TempDir dir;
  std::string path;
  {
    JobFolder folder(dir.path());
    path = folder.path();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::is_empty(path));
    // Nested folders make sure that removal goes all the way down.
    std::filesystem::create_directories(path + "/sub/deeper");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // A folder that cannot be made shows as an empty path, which callers have to check.
  EXPECT_TRUE(JobFolder(dir.path() + "/missing").path().empty());
}

}  // namespace

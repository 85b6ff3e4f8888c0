/*
 * Polls a condition by the steady clock, so a change of the system's time neither shortens nor
 * prolongs the wait.
 */
#include "eventually.h"

#include <thread>

bool Eventually(const std::function<bool()>& predicate, std::chrono::milliseconds deadline,
                std::chrono::microseconds every) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (predicate()) return true;
    std::this_thread::sleep_for(every);
  }
  return predicate();
}

/*
 * Holds, per client name, the times of wrong tries and of lookups made while limited, and compares
 * their counts with limits_ over a sliding window. Look and Wrong lock mutex_, then go through Of,
 * which drops expired times first; both return nullopt or the seconds to wait.
 */
#include "join_limit.h"

#include <algorithm>
#include <iterator>

void JoinLimit::Forget(Client& client, Clock::time_point now) const {
  for (auto* times : {&client.wrong, &client.lookups}) {
    while (!times->empty() && times->front() <= now - limits_.window) times->pop_front();
  }
}

// Needs mutex_ held, also while the returned reference is used. Idle clients are swept out only
// when a new name finds the map full.
JoinLimit::Client& JoinLimit::Of(std::string_view name, Clock::time_point now) {
  auto found = clients_.find(name);
  if (found != clients_.end()) {
    Forget(found->second, now);
    return found->second;
  }
  if (clients_.size() >= limits_.clients) {
    for (auto it = clients_.begin(); it != clients_.end();) {
      Forget(it->second, now);
      const bool idle = it->second.wrong.empty() && it->second.lookups.empty();
      it = idle ? clients_.erase(it) : std::next(it);
    }
    // Still as many: each is trying, and one of them is forgotten.
    if (clients_.size() >= limits_.clients) clients_.erase(clients_.begin());
  }
  return clients_.emplace(std::string(name), Client{}).first->second;
}

std::chrono::seconds JoinLimit::Until(Clock::time_point oldest, Clock::time_point now) const {
  // Rounded up, so 2.1 seconds left gives 3, and never 0.
  return std::max(std::chrono::seconds(1),
                  std::chrono::ceil<std::chrono::seconds>(oldest + limits_.window - now));
}

std::optional<std::chrono::seconds> JoinLimit::Look(std::string_view name, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Client& client = Of(name, now);
  if (client.wrong.size() < limits_.wrong) return std::nullopt;
  // A refused lookup is not recorded, so asking again does not lengthen the wait.
  if (client.lookups.size() >= limits_.whileLimited) return Until(client.lookups.front(), now);
  client.lookups.push_back(now);
  return std::nullopt;
}

std::optional<std::chrono::seconds> JoinLimit::Wrong(std::string_view name, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Client& client = Of(name, now);
  client.wrong.push_back(now);
  if (client.wrong.size() <= limits_.wrong) return std::nullopt;
  // Only the last ones decide when it may be wrong again.
  while (client.wrong.size() > limits_.wrong + 1) client.wrong.pop_front();
  // With a limit of 3, four times are kept and index 1 is taken: when that expires two remain,
  // leaving room for one more.
  return Until(client.wrong[client.wrong.size() - limits_.wrong], now);
}

size_t JoinLimit::remembered() {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

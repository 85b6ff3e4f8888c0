// How many join codes a client may get wrong, so that the codes of the
// classes cannot be found by trying them: 20 a minute. A client past that
// still joins with a right code, as a class behind one school address
// must, but has at most 60 codes a minute looked up at all, a class's
// pace, so that trying goes no faster. Kept in memory, for this instance.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct JoinLimits {
  unsigned wrong = 20;         // wrong codes in a window; more are refused
  unsigned whileLimited = 60;  // codes looked up in a window while past `wrong`
  std::chrono::seconds window{60};
  size_t clients = 100000;  // remembered at most
};

class JoinLimit {
 public:
  using Clock = std::chrono::steady_clock;
  explicit JoinLimit(JoinLimits limits = {}) : limits_(limits) {}

  // Whether a code from `client` is looked up now: nullopt when it is (and
  // counted, while the client is past its wrong codes), else the wait.
  std::optional<std::chrono::seconds> Look(std::string_view client, Clock::time_point now);
  // Counts a wrong code from `client`: nullopt while it may still be told
  // so, else the wait to give with 429.
  std::optional<std::chrono::seconds> Wrong(std::string_view client, Clock::time_point now);
  // The clients it remembers now.
  size_t remembered();

 private:
  struct Client {
    std::deque<Clock::time_point> wrong;    // the last ones, in the window
    std::deque<Clock::time_point> lookups;  // while past the wrong ones, in the window
  };
  Client& Of(std::string_view client, Clock::time_point now);
  void Forget(Client& client, Clock::time_point now) const;
  std::chrono::seconds Until(Clock::time_point oldest, Clock::time_point now) const;

  const JoinLimits limits_;
  std::mutex mutex_;
  std::map<std::string, Client, std::less<>> clients_;
};

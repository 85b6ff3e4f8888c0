// What a run writes to standard output. Texts go out at once; progress
// dots, one per received chunk and thousands a second, are gathered and go
// out at least every 10 ms, whenever the run is about to wait, and before
// the next text, so that a reader sees the same dots in the same order.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

class ConsoleOutput {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDotInterval{10};

  explicit ConsoleOutput(int fd = 1, std::function<Clock::time_point()> now = Clock::now);

  void Text(std::string_view text);
  void Dot();
  void FlushDots();

 private:
  void FlushDots(Clock::time_point now);

  const int fd_;
  const std::function<Clock::time_point()> now_;
  std::string dots_;
  Clock::time_point due_{};  // when the gathered dots are to go out
};

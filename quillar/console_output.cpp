/*
 * Writes texts straight away and lets dots gather in dots_ until due_ has passed or a text
 * follows, so the order on the descriptor is the order of the calls.
 */
#include "console_output.h"

#include <unistd.h>

#include <cerrno>

namespace {

// A reader that went away loses the rest; the run goes on regardless.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

ConsoleOutput::ConsoleOutput(int fd, std::function<Clock::time_point()> now)
    : fd_(fd), now_(std::move(now)) {}

void ConsoleOutput::Text(std::string_view text) {
  FlushDots();
  WriteAll(fd_, text);
}

void ConsoleOutput::Dot() {
  dots_.push_back('.');
  Clock::time_point now = now_();
  if (now >= due_) FlushDots(now);
}

void ConsoleOutput::FlushDots() {
  if (!dots_.empty()) FlushDots(now_());
}

void ConsoleOutput::FlushDots(Clock::time_point now) {
  WriteAll(fd_, dots_);
  dots_.clear();
  // due_ starts at the clock's epoch, so the first dot normally goes out at once; with dots at 0,
  // 4 and 11 ms, the last two leave together.
  due_ = now + kDotInterval;
}

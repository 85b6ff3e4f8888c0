// The run's standard output through a pipe, on a clock the test moves:
// every dot comes out once and in order, texts at once and after the dots.
#include "console_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = ConsoleOutput::Clock;

class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int writer() const { return fds_[1]; }
  // What was written since the last look.
  std::string Take() {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    return bytes;
  }

 private:
  int fds_[2];
};

TEST(ConsoleOutput, GathersDotsForTenMillisecondsAndWritesThemBeforeAnyText) {
  Pipe pipe;
  const Clock::time_point start = Clock::time_point{} + 1h;
  Clock::time_point now = start;
  ConsoleOutput console(pipe.writer(), [&] { return now; });

  struct Step {
    int at;            // ms
    const char* text;  // written by Text; "." a dot, nullptr a flush before a wait
    const char* written;
  };
  const Step steps[] = {
      {0, "Converting to PDF:", "Converting to PDF:"},
      {1, ".", "."},  // nothing went out for 10 ms: at once
      {2, ".", ""},
      {3, ".", ""},
      {4, nullptr, ".."},  // about to wait
      {5, nullptr, ""},
      {6, ".", ""},
      {13, ".", ""},
      {14, ".", "..."},  // 10 ms after the last write
      {15, ".", ""},
      {15, "\r\nDone.\r\n", ".\r\nDone.\r\n"},
      {40, nullptr, ""},
      {41, ".", "."},
  };
  for (const Step& step : steps) {
    now = start + std::chrono::milliseconds(step.at);
    std::string text = step.text ? step.text : "";
    if (!step.text) {
      console.FlushDots();
    } else if (text == ".") {
      console.Dot();
    } else {
      console.Text(text);
    }
    EXPECT_EQ(pipe.Take(), step.written) << "at " << step.at << " ms";
  }
}

TEST(ConsoleOutput, WritesThousandsOfDotsEachOnce) {
  Pipe pipe;
  Clock::time_point now{};
  ConsoleOutput console(pipe.writer(), [&] { return now; });
  std::string written;
  for (int i = 0; i < 5000; ++i) {
    console.Dot();
    now += 7us;
    if (i % 1000 == 999) console.FlushDots();
    written += pipe.Take();
  }
  console.Text("\r\n");
  written += pipe.Take();
  EXPECT_EQ(written, std::string(5000, '.') + "\r\n");
}

}  // namespace

// Which PDFs leave first when the store is full to its quota.
#include "leaving_first.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Only three of the five PDFs may go, 300 bytes in all: "fresh" is one second short of ten
// minutes, and a fetch time ahead of the clock counts as recent. Asking for 301 therefore yields
// an empty list instead of a partial one.
TEST(LeavingFirst, FetchedPdfsOldestFetchFirstNeverWithinTenMinutesOfIt) {
  // A fixed time keeps the ages exact, so the ten-minute edge does not depend on how fast the test
  // runs.
  const auto now = std::chrono::system_clock::time_point(1700000000s);
  const std::vector<FetchedPdf> store = {
      {"fresh", 100, now - 9min - 59s},  // fetched just under 10 minutes ago
      {"lately", 100, now - 10min},     {"oldest", 100, now - 2h},
      {"older", 100, now - 1h},         {"fetched ahead of this clock", 100, now + 5min},
  };
  const struct {
    const char* what;
    uint64_t needed;
    std::vector<std::string> leaving;
  } cases[] = {
      {"nothing needed, nothing leaves", 0, {}},
      {"one byte: the oldest fetch", 1, {"oldest"}},
      {"a whole one's bytes", 100, {"oldest"}},
      {"one byte more takes the next", 101, {"oldest", "older"}},
      {"ten minutes after its fetch it may go", 300, {"oldest", "older", "lately"}},
      {"more than may go: none go for nothing", 301, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(LeavingFirst(store, c.needed, now), c.leaving) << c.what;
  // "b" is listed first, so the result shows that the id decides and not the input order.
  EXPECT_EQ(LeavingFirst({{"b", 10, now - 1h}, {"a", 10, now - 1h}}, 1, now),
            std::vector<std::string>{"a"})
      << "fetched in the same second: by id, the same on every instance";
}

}  // namespace

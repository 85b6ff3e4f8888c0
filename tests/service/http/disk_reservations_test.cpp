// What the front may promise of the disk to bodies still coming.
#include "disk_reservations.h"

#include <gtest/gtest.h>

namespace {

TEST(DiskReservations, PromisesNoMoreDiskThanIsFree) {
  const struct {
    uint64_t wanted, free, promised, written;
    bool fits;
  } cases[] = {
      {10, 100, 0, 0, true},    {100, 100, 0, 0, true},  {101, 100, 0, 0, false},
      {50, 100, 60, 0, false},  {50, 100, 60, 20, true},  // 20 of the 60 are on the disk already
      {1, 100, 200, 50, false}, {0, 0, 0, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RoomFor(c.wanted, c.free, c.promised, c.written), c.fits)
        << c.wanted << " in " << c.free << " free, " << c.promised << " promised, " << c.written
        << " written";
}

}  // namespace

// The store's quota and the room promised to PDFs being made.
#include "store_space.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "reason_printer.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Checks the arithmetic that decides whether one more PDF fits, first as the pure function
// StorePressure on made-up levels, then through StoreSpace on real folders. StoreSpace adds what
// it counted on the disk to the promises still held and compares the sum with the quota. Its
// recount interval sets how stale that count may be: 0ms makes the tests see each change at once,
// 1h freezes the count so that only Added moves it.
TEST(StoreSpace, KeepsRoomForOneMorePdfWithinTheDiskAndTheQuota) {
  constexpr uint64_t kHuge = UINT64_MAX;
  const struct {
    const char* what;
    StoreLevels levels;  // writable, used, promised, free, size
    // The first number is a limit in bytes, the second a percentage of the file system's size, and
    // 0 sets no limit. With 50 percent of 1000, 490 used plus 10 just fits and 491 does not; of
    // 19, the share is below 10. For the huge disk, size times 100 would overflow 64 bits.
    StoreQuota quota;
    std::optional<Reason> why;  // with room for a PDF of 10 bytes
  } cases[] = {
      {"room", {true, 0, 0, 100, 1000}, {}, std::nullopt},
      {"not writable", {false, 0, 0, 100, 1000}, {}, Reason::kStoreNotWritable},
      {"no room on the disk", {true, 0, 0, 9, 1000}, {}, Reason::kStoreOutOfDisk},
      {"the room promised", {true, 0, 95, 100, 1000}, {}, Reason::kStoreOutOfDisk},
      {"promised beyond the free", {true, 0, 200, 100, 1000}, {}, Reason::kStoreOutOfDisk},
      {"just within the quota", {true, 90, 0, 500, 1000}, {100, 0}, std::nullopt},
      {"one byte over", {true, 91, 0, 500, 1000}, {100, 0}, Reason::kStoreFull},
      {"used and promised", {true, 60, 40, 500, 1000}, {100, 0}, Reason::kStoreFull},
      {"overfilled by another", {true, 150, 0, 500, 1000}, {100, 0}, Reason::kStoreFull},
      {"half the file system", {true, 490, 0, 510, 1000}, {0, 50}, std::nullopt},
      {"past half of it", {true, 491, 0, 509, 1000}, {0, 50}, Reason::kStoreFull},
      {"a share of a huge one", {true, kHuge / 2, 0, kHuge, kHuge}, {0, 100}, std::nullopt},
      {"a share of a tiny one", {true, 0, 0, 1000, 19}, {0, 50}, Reason::kStoreFull},
  };
  // Promises come off the free room first: 100 free less 95 promised leaves 5, too few for 10.
  // With 200 promised, an unsigned difference would wrap round to a huge number, so that case must
  // be caught.
  for (const auto& c : cases) EXPECT_EQ(StorePressure(c.levels, 10, c.quota), c.why) << c.what;
}

// Writes real bytes, so the file takes up blocks, unlike one that is merely stretched by truncate.
void WriteBytes(const std::string& path, size_t size) { WriteFile(path, std::string(size, 'x')); }

// What is on the disk counts, whoever wrote it; a promise counts until it goes.
TEST(StoreSpace, CountsEveryFileOnTheDiskAndEveryPromise) {
  TempDir folder;
  StoreSpace space(folder.path(), 256 << 10, {1 << 20, 0}, 0ms);
  Reason why = Reason::kStoreOutOfDisk;
  std::vector<StoreSpace::Promise> promises;
  for (int i = 0; i < 3; ++i) {
    // Kept in the vector because a promise gives its room back when it is destroyed.
    promises.push_back(space.Reserve(why));
    EXPECT_TRUE(promises.back()) << i;
  }
  EXPECT_FALSE(space.Reserve(why)) << "a fourth PDF of 256 KiB would pass 1 MiB";
  EXPECT_EQ(why, Reason::kStoreFull);
  promises.pop_back();
  EXPECT_TRUE(space.Reserve(why)) << "a promise given back is room again";
  promises.clear();

  // 800 KiB and the 256 for one more PDF make 1056, past the 1024 of the quota.
  WriteBytes(folder / "another-instances.pdf", 800 << 10);
  EXPECT_EQ(space.Unready(), Reason::kStoreFull);
  // Cutting the file to nothing frees its blocks. Stretching it to 1 GiB afterwards leaves a hole
  // that takes none.
  ASSERT_EQ(::truncate((folder / "another-instances.pdf").c_str(), 0), 0);
  ASSERT_EQ(::truncate((folder / "another-instances.pdf").c_str(), 1 << 30), 0);
  EXPECT_EQ(space.Unready(), std::nullopt) << "a sparse file counts what it holds, not its size";
  std::filesystem::create_directory(folder / "sub");
  WriteBytes(folder / "sub/deeper", 800 << 10);
  EXPECT_EQ(space.Unready(), Reason::kStoreFull) << "files in folders count too";
}

TEST(StoreSpace, CountsWhatThisInstanceAddsBeforeTheNextCount) {
  TempDir folder;
  StoreSpace space(folder.path(), 256 << 10, {1 << 20, 0}, 1h);
  // This first question makes the count that then stands for an hour, so it has to come before the
  // file is written.
  EXPECT_EQ(space.Unready(), std::nullopt);
  WriteBytes(folder / "unseen.pdf", 900 << 10);
  EXPECT_EQ(space.Unready(), std::nullopt) << "another's file waits for the next count";
  // Added goes on top of the standing count: 900 KiB and 256 for the next PDF pass 1024.
  space.Added(900 << 10);
  EXPECT_EQ(space.Unready(), Reason::kStoreFull);
}

// The count that /metrics shows: made again only when it is old, and
// what this instance adds is in it at once.
TEST(StoreSpace, CountsPdfsAndBytesNoMoreOftenThanItsRecount) {
  TempDir folder;
  WriteBytes(folder / "a.pdf", 4096);
  WriteBytes(folder / "a.record", 10);
  StoreSpace space(folder.path(), 0, {}, 1h,
                   [](std::string_view name) { return name.ends_with(".pdf"); });
  StoreUsage usage = space.Usage();
  EXPECT_EQ(usage.pdfs, 1u);
  // A lower bound only, since the count is of disk usage and takes in the record too.
  EXPECT_GE(usage.bytes, 4096u);
  WriteBytes(folder / "b.pdf", 4096);
  EXPECT_EQ(space.Usage().pdfs, 1u) << "not counted again within the hour";
  // The true says that the bytes are a PDF, which raises the number of PDFs as well as the bytes.
  space.Added(4096, true);
  EXPECT_EQ(space.Usage().pdfs, 2u);
  EXPECT_GE(space.Usage().bytes, usage.bytes + 4096);
  // A second counter on the same folder with no delay. It finds a.pdf and b.pdf by itself, without
  // having been told of either.
  StoreSpace often(folder.path(), 0, {}, 0ms,
                   [](std::string_view name) { return name.ends_with(".pdf"); });
  std::filesystem::create_directory(folder / "sub");
  WriteBytes(folder / "sub/c.pdf", 10);
  EXPECT_EQ(often.Usage().pdfs, 2u) << "only the folder's own files are PDFs of the store";
}

}  // namespace

// The output file owns what it creates: whatever fails between creating the
// temporary file and committing it, the file goes again.
#include "output_file.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// Passed to the constructor in place of the function that makes the writer, it fails at the moment
// when the temporary file already exists.
std::unique_ptr<FdWriter> NoMemoryForTheWriter(int) { throw std::bad_alloc(); }

TEST(OutputFile, FailedWriterAllocationRemovesTheTemporaryFile) {
  TempDir dir;
  WriteFile(dir / "out.ps", "old contents");
  // A constructor that throws gets no destructor call for its object, so the removal has to work
  // without ~OutputFile.
  EXPECT_THROW(OutputFile(dir / "out.ps", NoMemoryForTheWriter), std::bad_alloc);
  EXPECT_THROW(OutputFile(dir / "new.ps", NoMemoryForTheWriter), std::bad_alloc);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.ps"});
  EXPECT_EQ(ReadFile(dir / "out.ps"), "old contents");
}

TEST(OutputFile, WritesThroughATemporaryOnlyWhatItCanReplace) {
  TempDir dir;
  {
    OutputFile file(dir / "out.ps");
    file.Bytes().Write("abc");
    // Entries() counts the temporary file too, and out.ps must not appear under its own name
    // before Commit().
    EXPECT_EQ(dir.Entries().size(), 1u) << "only the temporary file exists";
    EXPECT_FALSE(ReadFile(dir / "out.ps"));
    file.Commit();
  }
  EXPECT_EQ(ReadFile(dir / "out.ps"), "abc");
  {
    // Leaves its scope without Commit(), so "xyz" is dropped and the committed "abc" stays.
    OutputFile abandoned(dir / "out.ps");
    abandoned.Bytes().Write("xyz");
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.ps"});
  EXPECT_EQ(ReadFile(dir / "out.ps"), "abc");

  EXPECT_TRUE(OutputFile::ViaTemporary(dir / "out.ps"));
  // A name that does not exist yet counts as replaceable, while a device does not.
  EXPECT_TRUE(OutputFile::ViaTemporary(dir / "new.ps"));
  EXPECT_FALSE(OutputFile::ViaTemporary("/dev/null"));
}

}  // namespace

// The buffered writer keeps every byte of pieces of every size, across its
// buffer's boundaries and the pieces that bypass the buffer.
#include "byte_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "temp_dir.h"

namespace {

TEST(FdWriter, KeepsEveryByteOfPiecesOfEverySize) {
  TempDir dir;
  std::string expected;
  {
    int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    FdWriter writer(fd, 256);  // pieces of 32 bytes and more bypass it
    for (int round = 0; round < 3; ++round) {
      for (size_t size = 0; size <= 40; ++size) {
        std::string piece;
        for (size_t i = 0; i < size; ++i) piece += static_cast<char>('a' + (size * 7 + i) % 26);
        writer.Write(piece);
        expected += piece;
      }
    }
    writer.Flush();
    ::close(fd);
  }
  EXPECT_EQ(ReadFile(dir / "out"), expected);
}

}  // namespace

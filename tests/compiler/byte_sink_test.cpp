// The buffered writer keeps every byte of pieces of every size, across its
// buffer's boundaries and the pieces that bypass the buffer.
#include "byte_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// Pieces of 0 to 40 bytes, three times over, and what they make together.
std::vector<std::string> Pieces(std::string& all) {
  std::vector<std::string> pieces;
  for (int round = 0; round < 3; ++round) {
    for (size_t size = 0; size <= 40; ++size) {
      std::string piece;
      for (size_t i = 0; i < size; ++i) piece += static_cast<char>('a' + (size * 7 + i) % 26);
      pieces.push_back(piece);
      all += piece;
    }
  }
  return pieces;
}

TEST(FdWriter, KeepsEveryByteOfPiecesOfEverySize) {
  TempDir dir;
  std::string expected;
  {
    int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    FdWriter writer(fd, 256);  // pieces of 32 bytes and more bypass it
    for (const std::string& piece : Pieces(expected)) writer.Write(piece);
    writer.Flush();
    ::close(fd);
  }
  EXPECT_EQ(ReadFile(dir / "out"), expected);
}

TEST(GatheringSink, PassesOnEveryPieceInOrderInBlocks) {
  StringSink to;
  GatheringSink gathering(to);
  std::string expected;
  const std::string large(100 << 10, 'L');  // passes by itself
  for (int i = 0; i < 2000; ++i) {
    for (const std::string& piece : Pieces(expected)) gathering.Write(piece);
    if (i % 500 == 0) {
      gathering.Write(large);
      expected += large;
    }
  }
  EXPECT_LT(to.text.size(), expected.size()) << "some of it is still gathered";
  gathering.Flush();
  EXPECT_EQ(to.text, expected);
  gathering.Flush();
  EXPECT_EQ(to.text, expected);
}

}  // namespace

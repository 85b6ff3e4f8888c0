// A batch's zip as it is streamed: read back with libarchive, and its
// headers checked byte by byte for what unzip programs rely on.
#include "zip_stream.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "temp_dir.h"

namespace {

// The size is taken now, before the stream reads the file, so a file that changes in between no
// longer fits its entry.
ZipEntry EntryOf(const std::string& path, std::string name) {
  struct stat info;
  ::stat(path.c_str(), &info);
  return {std::move(name), path, static_cast<uint64_t>(info.st_size), 1700000000};
}

// The descriptors this process holds open on files in `folder`.
int OpenIn(const std::string& folder) {
  int open = 0;
  // On Linux each entry here is a link to what the descriptor has open. One that cannot be read
  // gives an empty path and is not counted, and the slash after the folder keeps out a folder
  // whose name merely begins the same.
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    open += std::filesystem::read_symlink(fd.path(), error).string().starts_with(folder + "/");
  }
  return open;
}

// The ofstream is a temporary, closed at the end of the statement, so the bytes are written out
// before EntryOf looks at the file.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// All of the stream, read in pieces of `piece` bytes; nullopt on an error.
std::optional<std::string> Drain(ZipStream& zip, size_t piece) {
  std::string all;
  std::vector<char> buffer(piece);
  // The bound keeps a stream that never ends from hanging the test.
  for (int rounds = 0; rounds < 100000; ++rounds) {
    // Below 0 is an error, 0 the end, and otherwise the number of bytes put in the buffer, which
    // may be fewer than asked.
    long got = zip.Read(buffer.data(), buffer.size());
    if (got < 0) return std::nullopt;
    if (got == 0) return all;
    all.append(buffer.data(), static_cast<size_t>(got));
  }
  return std::nullopt;
}

std::map<std::string, std::string> Unzipped(const std::string& zip) {
  std::setlocale(LC_CTYPE, "C.UTF-8");  // where the names are read into
  archive* reader = archive_read_new();
  // As unzip programs do: from the central directory.
  archive_read_support_format_zip_seekable(reader);
  std::map<std::string, std::string> files;
  // libarchive reads straight from zip's memory, so the string must live until archive_read_free.
  EXPECT_EQ(archive_read_open_memory(reader, zip.data(), zip.size()), ARCHIVE_OK);
  archive_entry* entry;
  while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    std::string content(static_cast<size_t>(archive_entry_size(entry)), '\0');
    EXPECT_EQ(archive_read_data(reader, content.data(), content.size()),
              static_cast<la_ssize_t>(content.size()));
    files[archive_entry_pathname_utf8(entry)] = content;
  }
  archive_read_free(reader);
  return files;
}

// Each byte goes through unsigned char first; where char is signed, one from 0x80 up would
// otherwise spread its sign over the high bits.
uint16_t Little16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

TEST(ZipStream, StoresEachFileUncompressedUnderItsUtf8Name) {
  TempDir dir;
  const std::string big(300000, 'x');  // several blocks
  Write(dir / "a.pdf", "%PDF-1.7 first\n");
  Write(dir / "b.pdf", big);
  std::vector<ZipEntry> entries;
  entries.push_back(EntryOf(dir / "a.pdf", "Zeichnung für Åsa.pdf"));
  entries.push_back(EntryOf(dir / "b.pdf", "b.pdf"));
  ZipStream zip(std::move(entries));
  std::optional<std::string> bytes = Drain(zip, 1000);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(Unzipped(*bytes), (std::map<std::string, std::string>{
                                  {"Zeichnung für Åsa.pdf", "%PDF-1.7 first\n"}, {"b.pdf", big}}));
  // Every local and central header: method 0, and the UTF-8 flag (bit 11)
  // on the name that is not plain ASCII, which reads the same either way.
  std::vector<bool> utf8;
  for (size_t at = bytes->find("PK\x03\x04"); at != std::string::npos;
       at = bytes->find("PK\x03\x04", at + 4)) {
    // In a local header the flags are at 6 and the method at 8; a central header has one more
    // two-byte field before them, hence 8 and 10 below.
    utf8.push_back(Little16(*bytes, at + 6) & 0x800);
    EXPECT_EQ(Little16(*bytes, at + 8), 0) << at;
  }
  for (size_t at = bytes->find("PK\x01\x02"); at != std::string::npos;
       at = bytes->find("PK\x01\x02", at + 4)) {
    utf8.push_back(Little16(*bytes, at + 8) & 0x800);
    EXPECT_EQ(Little16(*bytes, at + 10), 0) << at;
  }
  // Both local headers come first, then both central ones in the same order, so the flags repeat;
  // the length also shows that there are two of each.
  EXPECT_EQ(utf8, (std::vector<bool>{true, false, true, false}));
  EXPECT_GT(bytes->size(), big.size()) << "stored, not compressed";
}

TEST(ZipStream, OpensOneFileAtATime) {
  TempDir dir;
  std::vector<ZipEntry> entries;
  // Each file is larger than the 16 KB buffer, so it takes several reads and OpenIn can see it
  // open in between.
  for (int i = 0; i < 30; ++i) {
    const std::string path = dir / (std::to_string(i) + ".pdf");
    Write(path, std::string(100000, static_cast<char>('a' + i % 26)));
    entries.push_back(EntryOf(path, std::to_string(i) + ".pdf"));
  }
  ZipStream zip(std::move(entries));
  EXPECT_EQ(OpenIn(dir.path()), 0) << "none before its turn";
  int most = 0;
  std::vector<char> buffer(16 << 10);
  long got = 0;
  while ((got = zip.Read(buffer.data(), buffer.size())) > 0)
    most = std::max(most, OpenIn(dir.path()));
  EXPECT_EQ(got, 0);
  // Exactly 1, as a 0 would mean that OpenIn saw nothing.
  EXPECT_EQ(most, 1);
  EXPECT_EQ(OpenIn(dir.path()), 0) << "the last one closed";
}

TEST(ZipStream, FailsRatherThanSendAWrongEntry) {
  TempDir dir;
  Write(dir / "a.pdf", "0123456789");
  Write(dir / "b.pdf", "0123456789");
  // Changing the entry after it was made has the same effect as the file changing behind it. The
  // last entry is the one changed, so a good one goes before it.
  const std::pair<const char*, std::function<void(ZipEntry&)>> changes[] = {
      {"shrank since it was looked at", [](ZipEntry& entry) { entry.size = 20; }},
      {"grew since", [](ZipEntry& entry) { entry.size = 5; }},
      {"gone by its turn", [&](ZipEntry& entry) { entry.path = dir / "gone.pdf"; }},
  };
  for (const auto& [what, change] : changes) {
    std::vector<ZipEntry> entries;
    entries.push_back(EntryOf(dir / "a.pdf", "a.pdf"));
    entries.push_back(EntryOf(dir / "b.pdf", "b.pdf"));
    change(entries.back());
    ZipStream zip(std::move(entries));
    EXPECT_FALSE(Drain(zip, 4096)) << what;
  }
}

TEST(ZipStream, EmptyBatchIsAnEmptyZip) {
  ZipStream zip({});
  std::optional<std::string> bytes = Drain(zip, 64);
  ASSERT_TRUE(bytes);
  // The signature of the end record stands at the very start: with no entries, no header comes
  // before it.
  EXPECT_EQ(bytes->substr(0, 4), "PK\x05\x06");
}

}  // namespace

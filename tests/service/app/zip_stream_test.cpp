// A batch's zip as it is streamed: read back with libarchive, and its
// headers checked byte by byte for what unzip programs rely on.
#include "zip_stream.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <map>

#include "temp_dir.h"

namespace {

ZipEntry EntryOf(const std::string& path, std::string name) {
  ZipEntry entry{std::move(name), FileDescriptor(::open(path.c_str(), O_RDONLY)), 0, 1700000000};
  struct stat info;
  ::fstat(entry.file.get(), &info);
  entry.size = static_cast<uint64_t>(info.st_size);
  return entry;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// All of the stream, read in pieces of `piece` bytes; nullopt on an error.
std::optional<std::string> Drain(ZipStream& zip, size_t piece) {
  std::string all;
  std::vector<char> buffer(piece);
  for (int rounds = 0; rounds < 100000; ++rounds) {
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
    utf8.push_back(Little16(*bytes, at + 6) & 0x800);
    EXPECT_EQ(Little16(*bytes, at + 8), 0) << at;
  }
  for (size_t at = bytes->find("PK\x01\x02"); at != std::string::npos;
       at = bytes->find("PK\x01\x02", at + 4)) {
    utf8.push_back(Little16(*bytes, at + 8) & 0x800);
    EXPECT_EQ(Little16(*bytes, at + 10), 0) << at;
  }
  EXPECT_EQ(utf8, (std::vector<bool>{true, false, true, false}));
  EXPECT_GT(bytes->size(), big.size()) << "stored, not compressed";
}

TEST(ZipStream, FailsRatherThanSendAWrongEntry) {
  TempDir dir;
  Write(dir / "a.pdf", "0123456789");
  ZipEntry entry = EntryOf(dir / "a.pdf", "a.pdf");
  entry.size = 20;  // shrank since it was looked at
  std::vector<ZipEntry> entries;
  entries.push_back(std::move(entry));
  ZipStream zip(std::move(entries));
  EXPECT_FALSE(Drain(zip, 4096));
}

TEST(ZipStream, EmptyBatchIsAnEmptyZip) {
  ZipStream zip({});
  std::optional<std::string> bytes = Drain(zip, 64);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->substr(0, 4), "PK\x05\x06");
}

TEST(UniqueNames, NumbersRepeatsBeforeTheExtension) {
  const struct {
    std::vector<std::string> names, unique;
  } cases[] = {
      {{"a.pdf", "a.pdf", "a.pdf"}, {"a.pdf", "a-2.pdf", "a-3.pdf"}},
      {{"a.pdf", "a-2.pdf", "a.pdf"}, {"a.pdf", "a-2.pdf", "a-3.pdf"}},
      {{"a.pdf", "b.pdf"}, {"a.pdf", "b.pdf"}},
      {{"x.y.pdf", "x.y.pdf"}, {"x.y.pdf", "x.y-2.pdf"}},
      {{".pdf", ".pdf"}, {".pdf", ".pdf-2"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(UniqueNames(c.names), c.unique);
}

}  // namespace

#include "pdf_store.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "host_name.h"
#include "pdf_check.h"
#include "pdf_page_count.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

// A file being written into the store has a name no link can reach, and
// is renamed to its own when whole.
constexpr std::string_view kTemporaryPrefix = ".incoming-";
constexpr std::chrono::hours kTemporaryLife{24};  // a crashed writer's leftovers

std::optional<std::string> RandomHex(size_t bytesWanted) {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < bytesWanted) {
    ssize_t n = ::getrandom(bytes + got, bytesWanted - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  std::string hex;
  for (size_t i = 0; i < bytesWanted; ++i) AppendHex(hex, bytes[i]);
  return hex;
}

bool IsLowerHex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// An id is 32 hex digits, with "<node>-" in front when the instance that
// made it has a name; any instance serves any id it finds in its store.
bool IsId(std::string_view id) {
  if (id.size() < 32 || !IsLowerHex(id.substr(id.size() - 32))) return false;
  if (id.size() == 32) return true;
  return id[id.size() - 33] == '-' && IsNodeName(id.substr(0, id.size() - 33));
}

struct FileName {
  std::string_view id;
  std::string_view extension;  // ".pdf", ".png" or ".record"
};

std::optional<FileName> ParseFileName(std::string_view name) {
  for (std::string_view extension : {".pdf", ".png", ".record"}) {
    if (name.size() <= extension.size() || name.substr(name.size() - extension.size()) != extension)
      continue;
    std::string_view id = name.substr(0, name.size() - extension.size());
    if (IsId(id)) return FileName{id, extension};
  }
  return std::nullopt;
}

using Clock = std::chrono::system_clock;

// The record file: the deadline in seconds since the epoch on its first
// line, the uploaded name on the second, the number of pages on the third
// (missing in records of older instances).
std::string RecordText(const PdfRecord& record) {
  long long deadline =
      std::chrono::duration_cast<std::chrono::seconds>(record.deadline.time_since_epoch()).count();
  return std::to_string(deadline) + "\n" + record.name + "\n" + std::to_string(record.pages) + "\n";
}

// A record is a few lines; a store may be shared, so whatever is found
// under a record's name is opened without waiting (a FIFO) or following
// a link, and only a small regular file is read.
constexpr size_t kRecordLimit = 4096;
// Deadlines past the clock's end (its nanoseconds in 64 bits reach to the
// year 2262) are garbage, and converting one would overflow the clock.
constexpr long long kLatestDeadline =
    std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count();

}  // namespace

std::optional<PdfRecord> ParseRecord(std::string_view text) {
  long long deadline = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), deadline);
  if (error != std::errc() || deadline < 0 || deadline > kLatestDeadline ||
      end == text.data() + text.size() || *end != '\n')
    return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
  PdfRecord record;
  size_t line = text.find('\n');
  record.name = std::string(text.substr(0, line));
  text.remove_prefix(line == std::string_view::npos ? text.size() : line + 1);
  unsigned pages = 0;
  auto [pagesEnd, pagesError] = std::from_chars(text.data(), text.data() + text.size(), pages);
  record.pages = pagesError == std::errc() ? pages : 0;
  record.deadline = Clock::time_point(std::chrono::seconds(deadline));
  return record;
}

namespace {

std::optional<PdfRecord> ReadRecord(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  char text[kRecordLimit];
  ssize_t size = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<size_t>(info.st_size) <= kRecordLimit)
    size = ::read(fd, text, sizeof text);
  ::close(fd);
  if (size <= 0) return std::nullopt;
  return ParseRecord(std::string_view(text, static_cast<size_t>(size)));
}

// Some text for a file in the store, written under a temporary name.
bool WriteTemporary(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return static_cast<bool>(file);
}

// Moves a file into the store: by rename on the same file system,
// otherwise by a copy under a temporary name and a rename, so that no
// reader sees half a file.
bool MoveIn(const std::string& from, const std::string& to, const std::string& temporary) {
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) return true;
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error);
  if (!error) fs::rename(temporary, to, error);
  std::error_code ignored;
  fs::remove(temporary, ignored);
  if (error) return false;
  fs::remove(from, ignored);
  return true;
}

// The name is the record's second line, so it is never more than one.
bool FitsOneLine(std::string_view name) {
  return name.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

std::string PdfStore::PathOf(std::string_view id, std::string_view extension) const {
  return folder_ + "/" + std::string(id) + std::string(extension);
}

// The record goes in first and out last, so that every PDF in the store
// has one, with the deadline its maker fixed.
std::optional<StoredPdf> PdfStore::Adopt(const std::string& pdfPath, const std::string& pngPath,
                                         std::string_view name, std::optional<unsigned> pages) {
  if (!FitsOneLine(name)) return std::nullopt;
  std::optional<std::string> hex = RandomHex(16);
  std::optional<std::string> tag = RandomHex(8);
  if (!hex || !tag) return std::nullopt;
  const std::string id = node_.empty() ? *hex : node_ + "-" + *hex;
  const std::string temporary = folder_ + "/" + std::string(kTemporaryPrefix) + *tag;
  // The record holds whole seconds, rounded up: never gone before the promised time.
  const PdfRecord record{std::string(name),
                         std::chrono::ceil<std::chrono::seconds>(Clock::now() + keep_),
                         pages ? *pages : pdf::PageCountOfFile(pdfPath).value_or(0)};
  std::error_code error;
  bool recorded = WriteTemporary(temporary, RecordText(record));
  if (recorded) fs::rename(temporary, PathOf(id, ".record"), error);
  if (!recorded || error) {
    fs::remove(temporary, error);
    return std::nullopt;
  }
  StoredPdf stored{id, PathOf(id, ".pdf"), "", record};
  if (!pngPath.empty() && MoveIn(pngPath, PathOf(id, ".png"), temporary))
    stored.pngPath = PathOf(id, ".png");
  if (!MoveIn(pdfPath, stored.pdfPath, temporary)) {
    Remove(id);
    return std::nullopt;
  }
  for (std::string_view extension : {".pdf", ".png", ".record"})
    space_.Added(DiskUsage(PathOf(id, extension)), extension == ".pdf");
  return stored;
}

std::optional<StoredPdf> PdfStore::Find(std::string_view fileName, Clock::time_point now) {
  std::optional<FileName> name = ParseFileName(fileName);
  if (!name || name->extension == ".record") return std::nullopt;
  std::optional<PdfRecord> record = ReadRecord(PathOf(name->id, ".record"));
  if (!record || record->deadline <= now) return std::nullopt;
  StoredPdf pdf{std::string(name->id), PathOf(name->id, ".pdf"), PathOf(name->id, ".png"), *record};
  std::error_code error;
  if (!fs::is_regular_file(pdf.pdfPath, error)) return std::nullopt;
  if (!fs::is_regular_file(pdf.pngPath, error)) {
    if (name->extension == ".png") return std::nullopt;
    pdf.pngPath.clear();
  }
  return pdf;
}

void PdfStore::Remove(std::string_view id) const {
  for (std::string_view extension : {".pdf", ".png", ".record"})
    ::unlink(PathOf(id, extension).c_str());
}

bool IsPdfName(std::string_view fileName) {
  std::optional<FileName> file = ParseFileName(fileName);
  return file && file->extension == ".pdf";
}

void PdfStore::Sweep(Clock::time_point now) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kTemporaryPrefix, 0) == 0) {
      std::error_code ignored;
      auto written = fs::last_write_time(entry.path(), ignored);
      if (!ignored && written < fs::file_time_type::clock::now() - kTemporaryLife)
        fs::remove(entry.path(), ignored);
      continue;
    }
    std::optional<FileName> file = ParseFileName(name);
    if (!file) continue;
    std::optional<PdfRecord> record = ReadRecord(PathOf(file->id, ".record"));
    if (record) {
      if (file->extension == ".record" && record->deadline <= now) Remove(file->id);
      continue;
    }
    // Without a readable record nothing serves the file: it goes once it
    // is older than any PDF is kept, so that a record on its way in is
    // given time.
    std::error_code ignored;
    struct stat info;
    if (::lstat(entry.path().c_str(), &info) == 0 &&
        Clock::from_time_t(info.st_mtime) < now - keep_ - kTemporaryLife)
      fs::remove_all(entry.path(), ignored);
  }
}

/*
 * Makes a zip piece by piece as Read is called, so the files are never in memory together. Read
 * sends what lies in pending_ and, when that is used up, calls Step, which opens the next entry,
 * copies one block of it or closes the archive. libarchive hands its output to Collect, which
 * appends it to pending_. An error ends the stream for good.
 */
#include "zip_stream.h"

#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBlock = 64 << 10;

}  // namespace

ZipStream::ZipStream(std::vector<ZipEntry> entries)
    : entries_(std::move(entries)), archive_(archive_write_new()) {
  // The chain stops at the first call that fails, and Read then returns -1. libarchive keeps
  // `this` for Collect, so the object must stay where it is.
  failed_ = !archive_ || archive_write_set_format_zip(archive_) != ARCHIVE_OK ||
            archive_write_zip_set_compression_store(archive_) != ARCHIVE_OK ||
            archive_write_set_options(archive_, "zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
            // Each piece goes out as it is made, not padded into blocks.
            archive_write_set_bytes_per_block(archive_, 0) != ARCHIVE_OK ||
            archive_write_open2(archive_, this, nullptr, &ZipStream::Collect, nullptr, nullptr) !=
                ARCHIVE_OK;
}

ZipStream::~ZipStream() {
  // Freeing an archive that is still open also closes it, which may call Collect; pending_ still
  // exists at this point.
  if (archive_) archive_write_free(archive_);
}

la_ssize_t ZipStream::Collect(archive*, void* self, const void* bytes, size_t length) {
  static_cast<ZipStream*>(self)->pending_.append(static_cast<const char*>(bytes), length);
  return static_cast<la_ssize_t>(length);
}

bool ZipStream::Step() {
  if (inEntry_) {
    const ZipEntry& entry = entries_[next_ - 1];
    char block[kBlock];
    ssize_t got = ::read(file_.get(), block, sizeof block);
    if (got < 0) return false;
    if (got > 0) {
      written_ += static_cast<uint64_t>(got);
      // A file that grew since it was looked at would break the entry's size.
      if (written_ > entry.size) return false;
      return archive_write_data(archive_, block, static_cast<size_t>(got)) == got;
    }
    // The header has already promised the size, so a file that ended early fails too.
    if (written_ != entry.size) return false;
    file_.Close();
    inEntry_ = false;
    return archive_write_finish_entry(archive_) == ARCHIVE_OK;
  }
  if (next_ == entries_.size()) {
    closed_ = true;
    return archive_write_close(archive_) == ARCHIVE_OK;
  }
  const ZipEntry& entry = entries_[next_++];
  file_ = FileDescriptor(::open(entry.path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (!file_.valid() || ::fstat(file_.get(), &info) != 0 ||
      static_cast<uint64_t>(info.st_size) != entry.size)
    return false;
  archive_entry* header = archive_entry_new();
  archive_entry_set_pathname_utf8(header, entry.name.c_str());
  archive_entry_set_filetype(header, AE_IFREG);
  archive_entry_set_perm(header, 0644);
  archive_entry_set_size(header, static_cast<la_int64_t>(entry.size));
  archive_entry_set_mtime(header, entry.modified, 0);
  const bool written = archive_write_header(archive_, header) == ARCHIVE_OK;
  archive_entry_free(header);
  inEntry_ = true;
  written_ = 0;
  return written;
}

long ZipStream::Read(char* out, size_t most) {
  // Loops because a step may yield no bytes. What was made before a failure is still sent; the
  // next call returns -1.
  while (sent_ == pending_.size() && !failed_ && !closed_) {
    pending_.clear();
    sent_ = 0;
    failed_ = !Step();
  }
  if (sent_ == pending_.size()) return failed_ ? -1 : 0;
  const size_t length = std::min(most, pending_.size() - sent_);
  pending_.copy(out, length, sent_);
  sent_ += length;
  return static_cast<long>(length);
}

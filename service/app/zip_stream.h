// Several stored PDFs as one zip, made while it is sent: each entry is
// stored without compression under a UTF-8 name, its file opened only
// when its turn comes and closed after, and no more than a block of it is
// in memory at a time.
#pragma once

#include <archive.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "file_descriptor.h"
#include "http_message.h"

struct ZipEntry {
  std::string name;  // in UTF-8, unique in the zip
  std::string path;  // of the file; the zip fails should it be gone or changed by its turn
  uint64_t size = 0;
  std::time_t modified = 0;
};

class ZipStream : public ReplyStream {
 public:
  explicit ZipStream(std::vector<ZipEntry> entries);
  ~ZipStream() override;
  ZipStream(const ZipStream&) = delete;
  ZipStream& operator=(const ZipStream&) = delete;

  long Read(char* out, size_t most) override;

 private:
  // Puts the next piece of the zip into pending_; false on an error.
  bool Step();
  static la_ssize_t Collect(archive*, void* self, const void* bytes, size_t length);

  std::vector<ZipEntry> entries_;
  archive* archive_;
  FileDescriptor file_;   // of the entry being written
  size_t next_ = 0;       // the entry to start next
  bool inEntry_ = false;  // the data of entries_[next_ - 1] is being written
  uint64_t written_ = 0;  // of that entry's data
  bool closed_ = false;
  bool failed_ = false;
  std::string pending_;  // made but not yet sent
  size_t sent_ = 0;      // of pending_
};

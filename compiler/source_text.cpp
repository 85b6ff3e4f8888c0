/*
 * Holds the source bytes as one continuous view, mapped or read into a string, and cuts from them
 * the text to be scanned. The constructor settles which of the two it is, and the views handed out
 * point into that storage, so they end with the SourceFile. Text and ScannedText make the same
 * cuts, but Text gives pages back as it searches. NormaliseSource puts the cut text through
 * WriteLines to unify its line ends.
 */
#include "source_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "byte_sink.h"
#include "file_descriptor.h"
#include "run_error.h"

SourceFile::SourceFile(const std::string& name) {
  RunError cannotOpen("Cannot open input file: " + name);
  FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) throw cannotOpen;
  struct stat info;
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    size_t size = static_cast<size_t>(info.st_size);
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (at != MAP_FAILED) {
      mapped_ = at;
      mappedSize_ = size;
      bytes_ = {static_cast<const char*>(at), size};
      return;
    }
  }
  // Reached by an empty regular file, which mmap would refuse, by a failed mapping, and by files
  // that are not regular or report no size.
  char buffer[1 << 16];
  for (;;) {
    ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw cannotOpen;
    if (count == 0) break;
    read_.append(buffer, static_cast<size_t>(count));
  }
  // Taken only after the last append, since a growing string may move its bytes.
  bytes_ = read_;
}

void SourceFile::Forget(std::string_view part) const {
  if (!mapped_ || part.empty()) return;
  static const uintptr_t kPage = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Rounded inwards, so that bytes outside the part keep their pages: with pages of 4096,
  // addresses 5000 to 13000 give up only 8192 to 12288.
  uintptr_t begin = (reinterpret_cast<uintptr_t>(part.data()) + kPage - 1) / kPage * kPage;
  uintptr_t end = (reinterpret_cast<uintptr_t>(part.data()) + part.size()) / kPage * kPage;
  if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

SourceFile::~SourceFile() {
  if (mapped_) ::munmap(mapped_, mappedSize_);
}

namespace {

// The bytes up to the first NUL, searched a piece at a time; `file` is told
// to forget each piece once it is searched.
std::string_view BeforeNul(std::string_view bytes, const SourceFile* file) {
  constexpr size_t kPiece = 4 << 20;
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    std::string_view piece = bytes.substr(at, kPiece);
    const void* nul = std::memchr(piece.data(), '\0', piece.size());
    if (file) file->Forget(piece);
    if (nul) return bytes.substr(0, static_cast<const char*>(nul) - bytes.data());
  }
  return bytes;
}

std::string_view WithoutFinalLineEnds(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

}  // namespace

// The NUL cut comes first, so that line ends just before the NUL count as final: "VW 5", LF, NUL,
// "x" gives "VW 5".
std::string_view ScannedText(std::string_view bytes) {
  return WithoutFinalLineEnds(BeforeNul(bytes, nullptr));
}

std::string_view SourceFile::Text() const { return WithoutFinalLineEnds(BeforeNul(bytes_, this)); }

namespace {

// Position of the next `c` at or after `from`, found at most once per
// occurrence however often it is asked for.
class NextByte {
 public:
  NextByte(std::string_view text, char c) : text_(text), c_(c) {}
  size_t From(size_t from) {
    // A position found earlier still holds while it is not before `from`, and npos holds for good,
    // provided `from` never decreases between calls. Without this, a text with no CR would be
    // searched to its end again for every line.
    if (!searched_ || (found_ != std::string_view::npos && found_ < from)) {
      const void* at =
          from < text_.size() ? std::memchr(text_.data() + from, c_, text_.size() - from) : nullptr;
      found_ = at ? static_cast<const char*>(at) - text_.data() : std::string_view::npos;
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  char c_;
  size_t found_ = std::string_view::npos;  // none at or after any later `from`
  bool searched_ = false;
};

}  // namespace

void WriteLines(std::string_view text, ByteSink& sink) {
  NextByte nextLf(text, '\n'), nextCr(text, '\r');
  size_t lineStart = 0;
  for (;;) {
    size_t end = std::min(nextLf.From(lineStart), nextCr.From(lineStart));
    if (end == std::string_view::npos) break;
    sink.Write(text.substr(lineStart, end - lineStart));
    sink.Write("\r\n");
    // In "a", CR, LF, "b" the CR at 1 is found first; stepping over both bytes to 3 keeps the pair
    // from giving two line ends.
    bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    lineStart = end + (crlf ? 2 : 1);
  }
  sink.Write(text.substr(lineStart));
}

std::string NormaliseSource(std::string_view bytes) {
  StringSink text;
  WriteLines(ScannedText(bytes), text);
  return std::move(text.text);
}

#include "pdf_page_count.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <vector>

namespace pdf {
namespace {

constexpr size_t kTail = 1024;     // "startxref", its offset and "%%EOF" fit
constexpr int kMostSections = 32;  // incremental updates followed through /Prev
constexpr int kMostSubsections = 1024;
constexpr size_t kEntrySize = 20;  // a cross-reference entry, end of line included
constexpr int kMostDepth = 64;     // nesting of arrays and dictionaries skipped over

bool IsSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}
bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

std::optional<uint64_t> Number(std::string_view text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The tokens of PDF's object syntax in a window of the file. A string,
// a hex string or a comment is one token; "<<" and ">>" are one each.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // The next token, or empty at the window's end or in a cut-off string.
  std::string_view Next() {
    SkipSpace();
    if (at_ >= text_.size()) return {};
    const size_t start = at_;
    const char c = text_[at_];
    if (c == '(') return String(start);
    if ((c == '<' || c == '>') && at_ + 1 < text_.size() && text_[at_ + 1] == c) {
      at_ += 2;
      return text_.substr(start, 2);
    }
    if (c == '<') {
      size_t end = text_.find('>', at_);
      if (end == std::string_view::npos) return Cut();
      at_ = end + 1;
      return text_.substr(start, at_ - start);
    }
    if (c == '[' || c == ']' || c == '{' || c == '}' || c == '>' || c == ')') {
      ++at_;
      return text_.substr(start, 1);
    }
    ++at_;  // a name's slash, or a regular character
    while (at_ < text_.size() && !IsSpace(text_[at_]) && !IsDelimiter(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }
  size_t position() const { return at_; }
  void Skip(size_t bytes) { at_ += bytes; }

 private:
  void SkipSpace() {
    while (at_ < text_.size()) {
      if (IsSpace(text_[at_])) {
        ++at_;
      } else if (text_[at_] == '%') {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
      } else {
        return;
      }
    }
  }
  std::string_view String(size_t start) {
    int depth = 0;
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '\\') {
        ++at_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        ++at_;
        return text_.substr(start, at_ - start);
      }
    }
    return Cut();
  }
  std::string_view Cut() {
    at_ = text_.size();
    return {};
  }

  std::string_view text_;
  size_t at_ = 0;
};

// Skips one value whose first token is `first`: nested arrays and
// dictionaries whole. False when the window ends inside it.
bool SkipValue(Scanner& scanner, std::string_view first) {
  int depth = 0;
  for (std::string_view token = first;; token = scanner.Next()) {
    if (token.empty()) return false;
    if (token == "<<" || token == "[") {
      if (++depth > kMostDepth) return false;
    } else if (token == ">>" || token == "]") {
      --depth;
    }
    if (depth <= 0) return true;
  }
}

// The value of `key` in the dictionary that `scanner` stands at the
// start of: its tokens up to the next key, or nothing.
std::optional<std::vector<std::string_view>> ValueOf(Scanner& scanner, std::string_view key) {
  if (scanner.Next() != "<<") return std::nullopt;
  for (;;) {
    std::string_view name = scanner.Next();
    if (name.empty() || name == ">>" || name[0] != '/') return std::nullopt;
    std::string_view first = scanner.Next();
    if (first.empty()) return std::nullopt;
    std::vector<std::string_view> value{first};
    // A reference is "N G R": three tokens.
    if (Number(first)) {
      Scanner ahead = scanner;
      std::string_view generation = ahead.Next(), r = ahead.Next();
      if (Number(generation) && r == "R") {
        value = {first, generation, r};
        scanner = ahead;
      }
    }
    if (name == key) return value;
    if (value.size() == 1 && !SkipValue(scanner, first)) return std::nullopt;
  }
}

std::optional<uint64_t> ReferencedObject(const std::vector<std::string_view>& value) {
  if (value.size() != 3 || value[2] != "R") return std::nullopt;
  return Number(value[0]);
}

class Document {
 public:
  Document(uint64_t size, const ReadAt& read) : size_(size), read_(read) {}

  std::optional<unsigned> Pages() {
    std::optional<uint64_t> xref = StartXref();
    std::optional<uint64_t> root;
    for (int section = 0; xref && section < kMostSections; ++section) {
      std::optional<uint64_t> previous = ReadSection(*xref, root ? nullptr : &root);
      if (root && Offset(*root)) break;
      xref = previous;
    }
    if (!root) return std::nullopt;
    std::optional<uint64_t> pages = Reference(*root, "/Pages");
    if (!pages) return std::nullopt;
    std::optional<std::vector<std::string_view>> count;
    std::string window;
    if (!Dictionary(*pages, window)) return std::nullopt;
    Scanner scanner(window);
    count = ValueOf(scanner, "/Count");
    if (!count || count->size() != 1) return std::nullopt;
    std::optional<uint64_t> value = Number(count->front());
    if (!value || *value > UINT32_MAX) return std::nullopt;
    return static_cast<unsigned>(*value);
  }

 private:
  std::optional<uint64_t> StartXref() {
    const uint64_t from = size_ > kTail ? size_ - kTail : 0;
    const std::string tail = read_(from, kTail);
    const size_t at = tail.rfind("startxref");
    if (at == std::string::npos) return std::nullopt;
    Scanner scanner(std::string_view(tail).substr(at + 9));
    return Number(scanner.Next());
  }

  // Reads the table at `offset`: its subsections go to sections_ (a later
  // update's come first, and the first listing of an object wins), the
  // trailer's /Root to *root. Returns the trailer's /Prev.
  std::optional<uint64_t> ReadSection(uint64_t offset, std::optional<uint64_t>* root) {
    if (offset >= size_) return std::nullopt;
    std::string window = read_(offset, kWindow);
    uint64_t base = offset;  // where the window starts in the file
    Scanner scanner(window);
    if (scanner.Next() != "xref") return std::nullopt;  // a cross-reference stream
    for (int subsections = 0;; ++subsections) {
      std::string_view first = scanner.Next();
      if (first == "trailer") break;
      if (subsections == kMostSubsections) return std::nullopt;
      std::optional<uint64_t> start = Number(first), count = Number(scanner.Next());
      if (!start || !count || *count > size_ / kEntrySize) return std::nullopt;
      // The entries start after the line's end; only those wanted are read.
      size_t at = scanner.position();
      while (at < window.size() && IsSpace(window[at])) ++at;
      const uint64_t entries = base + at;
      sections_.push_back({*start, *count, entries});
      const uint64_t next = entries + *count * kEntrySize;  // a subsection or the trailer
      if (next >= size_) return std::nullopt;
      if (next + kTail > base + window.size()) {
        base = next;
        window = read_(next, kWindow);
        scanner = Scanner(window);
      } else {
        scanner = Scanner(window);
        scanner.Skip(next - base);
      }
    }
    const std::string_view rest = std::string_view(window).substr(scanner.position());
    if (root) {
      Scanner trailer(rest);
      if (auto value = ValueOf(trailer, "/Root")) *root = ReferencedObject(*value);
    }
    Scanner trailer(rest);
    auto previous = ValueOf(trailer, "/Prev");
    return previous && previous->size() == 1 ? Number(previous->front()) : std::nullopt;
  }

  // Where object `number` starts, from the sections read so far.
  std::optional<uint64_t> Offset(uint64_t number) {
    for (const Section& section : sections_) {
      if (number < section.start || number - section.start >= section.count) continue;
      const std::string entry =
          read_(section.entries + (number - section.start) * kEntrySize, kEntrySize);
      Scanner scanner(entry);
      std::optional<uint64_t> offset = Number(scanner.Next());
      scanner.Next();  // the generation
      if (offset && scanner.Next() == "n") return offset;
      return std::nullopt;
    }
    return std::nullopt;
  }

  // The window from "N G obj" of object `number` on, positioned at its
  // dictionary.
  bool Dictionary(uint64_t number, std::string& window) {
    std::optional<uint64_t> offset = Offset(number);
    if (!offset || *offset >= size_) return false;
    window = read_(*offset, kWindow);
    Scanner scanner(window);
    std::optional<uint64_t> found = Number(scanner.Next());
    if (!found || *found != number || !Number(scanner.Next()) || scanner.Next() != "obj")
      return false;
    window.erase(0, scanner.position());
    return true;
  }

  std::optional<uint64_t> Reference(uint64_t number, std::string_view key) {
    std::string window;
    if (!Dictionary(number, window)) return std::nullopt;
    Scanner scanner(window);
    auto value = ValueOf(scanner, key);
    return value ? ReferencedObject(*value) : std::nullopt;
  }

  struct Section {
    uint64_t start, count, entries;
  };
  const uint64_t size_;
  const ReadAt& read_;
  std::vector<Section> sections_;
};

}  // namespace

std::optional<unsigned> PageCount(uint64_t fileSize, const ReadAt& read) {
  return Document(fileSize, read).Pages();
}

std::optional<unsigned> PageCountOfBytes(std::string_view pdf) {
  return PageCount(pdf.size(), [pdf](uint64_t offset, size_t length) {
    return offset >= pdf.size() ? std::string() : std::string(pdf.substr(offset, length));
  });
}

std::optional<unsigned> PageCountOfFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  std::optional<unsigned> pages;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    pages = PageCount(static_cast<uint64_t>(info.st_size), [fd](uint64_t offset, size_t length) {
      std::string bytes(length, '\0');
      ssize_t n = ::pread(fd, bytes.data(), length, static_cast<off_t>(offset));
      bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
      return bytes;
    });
  }
  ::close(fd);
  return pages;
}

}  // namespace pdf

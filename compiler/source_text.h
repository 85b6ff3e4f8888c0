// Loading the turtle source.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class ByteSink;

// The bytes of the source file for the length of the run. A regular file is
// mapped rather than copied, so that its pages cost no more than the page
// cache already holds; other files (pipes, files under /proc) are read.
class SourceFile {
 public:
  // A RunError when the file cannot be opened or read.
  explicit SourceFile(const std::string& name);
  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  std::string_view Bytes() const { return bytes_; }
  // ScannedText(Bytes()), found without keeping the file in memory.
  std::string_view Text() const;
  // Lets the pages wholly inside `part` of Bytes() leave memory; read
  // again, they come back from the file. Nothing for a file that was read.
  void Forget(std::string_view part) const;

 private:
  void* mapped_ = nullptr;
  size_t mappedSize_ = 0;
  std::string read_;
  std::string_view bytes_;
};

// The part of the bytes the scanner reads: up to the first NUL byte, without
// the line ends at the very end. Line ends inside stay as they are; the
// scanner passes over them as white space.
std::string_view ScannedText(std::string_view bytes);

// Writes `text` with each of its line ends (CR LF, a lone CR, a lone LF) as
// CR LF.
void WriteLines(std::string_view text, ByteSink& sink);

// The source text as a whole: ScannedText with its line ends made CR LF.
std::string NormaliseSource(std::string_view bytes);

// Where a to-file transfer puts the body: a temporary file beside the
// target that replaces it only on success, so that a failed transfer leaves
// an existing file as it was. Standard output (an empty name) and targets
// that are not regular files are written directly, chunk by chunk; the
// temporary file, which nobody sees before it is complete, in large writes.
#pragma once

#include <cstddef>
#include <string>

class TransferTarget {
 public:
  TransferTarget() = default;
  ~TransferTarget() { Abandon(); }
  TransferTarget(const TransferTarget&) = delete;
  TransferTarget& operator=(const TransferTarget&) = delete;

  bool Open(const std::string& fileName);
  bool Write(const char* data, size_t size);
  // Closes the file; false when its bytes could not all be stored.
  bool Close();
  // After Close: puts the file in place.
  bool Commit();
  // Removes the temporary file, if any.
  void Abandon();

 private:
  bool Flush();

  std::string target_;
  std::string temporary_;
  int trackedSlot_ = -1;  // of the temporary file, for signal handlers
  std::string pending_;   // bytes for the temporary file not written yet
  int fd_ = -1;
  bool ownsFd_ = false;
};

// Closes sockets gracefully: after the answer and the end of the sending
// side, what the client still sends is read and dropped for a short while,
// so that closing does not reset the connection and take the answer with it.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <thread>

#include "file_descriptor.h"

class LingeringCloser {
 public:
  LingeringCloser(std::chrono::milliseconds linger, size_t most);
  ~LingeringCloser();  // closes what still lingers
  LingeringCloser(const LingeringCloser&) = delete;
  LingeringCloser& operator=(const LingeringCloser&) = delete;

  // Takes a duplicate of the connected socket `fd`, whose sending side is
  // shut down, and closes it once the client has closed its side too, or
  // after the lingering time.
  void Take(int fd);

 private:
  void Run();

  const std::chrono::milliseconds linger_;
  const size_t most_;
  std::mutex mutex_;
  std::map<int, std::chrono::steady_clock::time_point> sockets_;  // to their deadlines
  // A pipe: a byte written to wakeWrite_ ends the poll early.
  FileDescriptor wakeRead_;
  FileDescriptor wakeWrite_;
  bool stopped_ = false;
  std::thread thread_;
};

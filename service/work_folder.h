// The service's own folder under TMPDIR (or /tmp), removed when the
// service ends. It is known as live by a lock the service holds on it for
// as long as it runs, so that a later service, maybe in another PID
// namespace, removes only the folders of services that are gone.
#pragma once

#include <string>

#include "file_descriptor.h"

class WorkFolder {
 public:
  // Removes the stale folders of this user, then makes and locks a new
  // one; path() is empty when that failed.
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  void RemoveStale() const;

  std::string base_;
  std::string path_;
  FileDescriptor lock_;  // holds the folder's lock
};

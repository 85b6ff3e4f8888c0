// An empty folder of one job's own, removed with all it holds when the
// job is done.
#pragma once

#include <string>

class JobFolder {
 public:
  // Makes "job-XXXXXX" under `parent`; path() is empty when that failed.
  explicit JobFolder(const std::string& parent);
  ~JobFolder();
  JobFolder(const JobFolder&) = delete;
  JobFolder& operator=(const JobFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

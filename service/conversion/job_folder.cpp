/*
 * Makes the folder with mkdtemp, which fills in the name's X's; an empty path_ marks failure.
 */
#include "job_folder.h"

#include <stdlib.h>

#include <filesystem>

JobFolder::JobFolder(const std::string& parent) : path_(parent + "/job-XXXXXX") {
  if (!::mkdtemp(path_.data())) path_.clear();
}

JobFolder::~JobFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A small tmpfs mounted for one test, where the machine lets the test
// mount (as root), maybe read-only; unmounted afterwards.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "temp_dir.h"

class SmallTmpfs {
 public:
  explicit SmallTmpfs(const std::string& size, bool readOnly = false) {
    const unsigned long flags = readOnly ? MS_RDONLY : 0;
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", flags, ("size=" + size).c_str()) == 0)
      mounted_ = true;
    else
      why_ = std::string("cannot mount a tmpfs here (needs root): ") + std::strerror(errno);
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }  // when not mounted
  const std::string& path() const { return folder_.path(); }

 private:
  TempDir folder_;
  bool mounted_ = false;
  std::string why_;
};

/*
 * Keeps finished PDFs as plain files in one folder, each named by a random id, with the
 * modification time as the measure of its age. A name handed to Find has to pass IdOf before it
 * becomes a path, and Find and Sweep both judge age through Expired. No index is held in memory,
 * so the folder itself is the whole state.
 */
#include "store.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> RandomId() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what it has.
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

// The id in a file name "<id>.pdf", if it is one.
std::optional<std::string_view> IdOf(std::string_view fileName) {
  // 32 hex digits and the 4 characters of ".pdf" make 36; as only hex digits pass below, no slash
  // or dot can reach a path.
  if (fileName.size() != 36 || fileName.substr(32) != ".pdf") return std::nullopt;
  std::string_view id = fileName.substr(0, 32);
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return id;
}

}  // namespace

std::optional<std::string> PdfStore::Adopt(const std::string& pdfPath, const std::string&,
                                           std::string_view) {
  std::optional<std::string> id = RandomId();
  if (!id) return std::nullopt;
  std::string target = folder_ + "/" + *id + ".pdf";
  std::error_code error;
  fs::rename(pdfPath, target, error);
  if (error) {  // another file system: copy, then drop the original
    fs::copy_file(pdfPath, target, fs::copy_options::overwrite_existing, error);
    if (error) {
      fs::remove(target, error);
      return std::nullopt;
    }
    fs::remove(pdfPath, error);
  }
  return id;
}

namespace {

bool Expired(const std::string& path, std::chrono::seconds keep) {
  struct stat info;
  // A file that cannot be examined counts as expired, so Find answers nullopt for a missing one.
  if (::stat(path.c_str(), &info) != 0) return true;
  // With a keep of 3600, a file aged 3600 seconds still stays and one aged 3601 goes.
  return std::time(nullptr) - info.st_mtime > keep.count();
}

}  // namespace

std::optional<StoredPdf> PdfStore::Find(std::string_view fileName) {
  std::optional<std::string_view> id = IdOf(fileName);
  if (!id) return std::nullopt;
  std::string path = folder_ + "/" + std::string(fileName);
  if (Expired(path, keep_)) {
    ::unlink(path.c_str());
    return std::nullopt;
  }
  return StoredPdf{std::string(*id), path, "", {}};
}

std::string PdfStore::Unready() const {
  if (::access(folder_.c_str(), W_OK) != 0) return "the store is not writable";
  return "";
}

void PdfStore::Sweep() {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
    std::string name = entry.path().filename().string();
    if (IdOf(name) && Expired(entry.path().string(), keep_))
      ::unlink(entry.path().c_str());
  }
}

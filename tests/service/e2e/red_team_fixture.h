// What the red team's scenarios share: zips asked for and counted, and
// what a service holds open.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "http_request.h"
#include "postscript.h"
#include "slow_reader.h"

// A client far away at the loopback address `from`: its answers wait in
// the service while it takes them slowly.
inline SlowReader::Window FarAt(const char* from) { return {4096, 536, from}; }

// A preview of `source`, already form-encoded, as the page asks for one.
inline std::string PreviewRequest(const std::string& source) {
  return RequestWith("POST", "/turtle/preview", "source=" + source,
                     "Content-Type: application/x-www-form-urlencoded\r\n");
}

// "/zip?id=A&id=B" as a request of `method`.
inline std::string ZipRequest(const std::vector<std::string>& ids,
                              const std::string& method = "GET") {
  std::string target = "/zip";
  for (const std::string& id : ids) target += (target == "/zip" ? "?id=" : "&id=") + id;
  return RequestHead(method, target);
}

// The id in a link ".../tgetfile/ID.pdf".
inline std::string IdOf(const std::string& link) {
  const size_t start = link.rfind('/') + 1;
  return link.substr(start, link.rfind(".pdf") - start);
}

// The entries a zip lists in its central directory.
inline size_t ZipEntries(const std::string& zip) {
  size_t count = 0;
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos;
       at = zip.find("PK\x01\x02", at + 4))
    ++count;
  return count;
}

// The PDFs the process `pid` holds open.
inline size_t OpenPdfs(pid_t pid) {
  size_t count = 0;
  std::error_code error;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (auto entry = std::filesystem::directory_iterator(fds, error);
       entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (std::filesystem::read_symlink(entry->path(), error).string().ends_with(".pdf")) ++count;
  }
  return count;
}

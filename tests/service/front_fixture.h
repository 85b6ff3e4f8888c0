// What the front's tests send to a service (raw uploads, heads with many
// fields, clients that trickle or read slowly) and measure of it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "http_request.h"
#include "raw_client.h"
#include "slow_reader.h"

using namespace std::chrono_literals;

// The values of every Retry-After field in an answer's head, in order:
// an answer says once when to try again, or not at all.
inline std::vector<std::string> RetryAfters(const std::string& answer) {
  const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
  std::vector<std::string> values;
  for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    const size_t end = head.find("\r\n", at + 2);
    const std::string line = head.substr(at + 2, end == std::string::npos ? end : end - at - 2);
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (colon != std::string::npos && name == "retry-after")
      values.push_back(line.substr(line.find_first_not_of(' ', colon + 1)));
  }
  return values;
}
// The single Retry-After a refusal the client should try again carries.
inline const std::vector<std::string> kTryAgainLater = {"10"};

// The processes running Ghostscript for `service`: Ghostscripts of its
// own, and the children of its forked interpreters; with `working`, only
// those at work on a job, whose folder holds the job's input (others wait
// for a job in an empty one).
inline std::vector<pid_t> GhostscriptsOf(pid_t service, bool working = true) {
  struct Process {
    pid_t pid, parent;
    std::string name;
  };
  std::vector<Process> processes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    pid_t parent = 0;
    if (stat >> pid >> name >> state >> parent && state != "Z" &&
        pid.find_first_not_of("0123456789") == std::string::npos)
      processes.push_back({std::stoi(pid), parent, name});
  }
  std::vector<pid_t> zygotes, found;
  for (const Process& process : processes)
    if (process.parent == service && process.name.rfind("(conversion-zyg", 0) == 0)
      zygotes.push_back(process.pid);
  for (const Process& process : processes) {
    const bool own = process.parent == service && process.name == "(gs)";
    const bool forked = std::find(zygotes.begin(), zygotes.end(), process.parent) != zygotes.end();
    if (!own && !forked) continue;
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/" + std::to_string(process.pid) + "/cwd", error);
    if (!working || std::filesystem::exists(folder / "input.ps", error) ||
        std::filesystem::exists(folder / "input.pdf", error))
      found.push_back(process.pid);
  }
  return found;
}

// Whether `service` has a Ghostscript at work on a job now.
inline bool HasGhostscriptChild(pid_t service) { return !GhostscriptsOf(service).empty(); }

// Resident memory of a process, in KiB.
inline long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:" && status >> value) return value;
  }
  return -1;
}

// The bytes in the unnamed files `pid` holds open: the bodies the front is
// reading to disk.
inline uintmax_t BodyBytesOnDisk(pid_t pid) {
  uintmax_t bytes = 0;
  std::error_code error;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (auto entry = std::filesystem::directory_iterator(fds, error);
       entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::string target = std::filesystem::read_symlink(entry->path(), error).string();
    struct stat file;
    if (target.find("/#") != std::string::npos && target.ends_with(" (deleted)") &&
        ::stat(entry->path().c_str(), &file) == 0 && S_ISREG(file.st_mode))
      bytes += static_cast<uintmax_t>(file.st_size);
  }
  return bytes;
}

inline std::string Fields(int count, size_t valueSize = 1) {
  std::string fields;
  for (int i = 0; i < count; ++i)
    fields += "X-" + std::to_string(i) + ": " + std::string(valueSize, 'v') + "\r\n";
  return fields;
}

struct SlowCase {
  const char* what;
  std::string atOnce;    // sent at the start
  std::string trickled;  // then a byte a second
};

// Whether a client that sends `slow` a byte every `pause` is cut within `limit`.
inline bool CutWithin(int port, const SlowCase& slow, std::chrono::milliseconds pause,
                      std::chrono::milliseconds limit) {
  auto giveUp = std::chrono::steady_clock::now() + limit;
  RawClient client(port);
  client.Send(slow.atOnce);
  for (size_t i = 0; i < slow.trickled.size() && std::chrono::steady_clock::now() < giveUp &&
                     client.Send(slow.trickled.substr(i, 1));
       ++i) {
    client.Read(pause);
    if (client.closed()) return true;
  }
  if (!client.closed())
    client.Read(std::chrono::duration_cast<std::chrono::milliseconds>(
        giveUp - std::chrono::steady_clock::now()));
  return client.closed();
}

inline std::vector<SlowCase> SlowCases() {
  const std::string upload = UploadRequest(std::string(3000, '%'));
  const size_t head = upload.find("\r\n\r\n") + 4;
  return {
      {"nothing at all", "", ""},
      {"head", "", "GET / HTTP/1.1\r\nHost: localhost\r\n" + Fields(10) + "\r\n"},
      {"body", upload.substr(0, head), upload.substr(head)},
  };
}

// What the front's tests send to a service (raw uploads, heads with many
// fields, clients that trickle or read slowly) and measure of it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raw_client.h"

using namespace std::chrono_literals;

inline size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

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
    const bool forked =
        std::find(zygotes.begin(), zygotes.end(), process.parent) != zygotes.end();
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

// A client that asks for something large and takes its answer at its own
// pace, `bytes` at a time or never, through a small receive buffer so that
// the server soon waits for it.
class SlowReader {
 public:
  SlowReader(int port, const std::string& request) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
  }
  ~SlowReader() { ::close(fd_); }
  SlowReader(const SlowReader&) = delete;
  SlowReader& operator=(const SlowReader&) = delete;

  // Whether an answer has begun to come, left unread.
  bool Answered() const {
    pollfd readable{fd_, POLLIN, 0};
    return ::poll(&readable, 1, 0) == 1;
  }
  // The first bytes that came, left unread.
  std::string Peek() const {
    char bytes[512];
    ssize_t n = ::recv(fd_, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : "";
  }
  // Reads at most `most` bytes of what has come, waiting up to `wait`;
  // false at the end of the stream.
  bool Take(size_t most, std::chrono::milliseconds wait) {
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(wait.count())) != 1) return true;
    char bytes[64 << 10];
    ssize_t n = ::recv(fd_, bytes, std::min(most, sizeof bytes), 0);
    if (n <= 0) return false;
    taken_ += static_cast<size_t>(n);
    return true;
  }
  // Reads everything until the server closes (true) or `wait` passes.
  bool TakeAll(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!Take(64 << 10, 100ms)) return true;
    }
    return false;
  }
  size_t taken() const { return taken_; }

 private:
  int fd_ = -1;
  size_t taken_ = 0;
};

// A form upload of `postscript`, as raw bytes.
inline std::string UploadRequest(const std::string& postscript,
                                 const std::string& version = "1.0") {
  const std::string body = "--b\r\nContent-Disposition: form-data; name=\"inputfile\"\r\n\r\n" +
                           postscript + "\r\n--b--\r\n";
  return "POST /convert.cgi HTTP/" + version + "\r\nHost: localhost\r\n" +
         "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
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

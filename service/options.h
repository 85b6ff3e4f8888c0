// The service's command line.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 8377;
  std::string store;  // empty: a private folder made at start, removed at exit
  unsigned jobs = 0;  // 0: the number of cores
  std::chrono::seconds timeout{60};
  size_t maxUpload = 64u << 20;
  std::chrono::seconds keep{3600};
  int readyFd = -1;  // when set, "listening on HOST:PORT" goes there once listening
};

extern const char kUsage[];

// Reads the arguments; on --help, --version or an error, `message` is what
// to print and `status` the exit status.
struct ParsedOptions {
  std::optional<ServiceOptions> options;
  std::string message;
  int status = 0;
};
ParsedOptions ParseOptions(int argc, char** argv);

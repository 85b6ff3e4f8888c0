// What the service and its forked interpreter (the "zygote") say to each
// other. They share a SOCK_SEQPACKET socket pair, the zygote's end as its
// descriptor 3: every message is one packet of one of the structs below,
// descriptors ride along as SCM_RIGHTS, and both ends are built from this
// one header, so the structs are sent as they lie in memory.
//
//   zygote  -> service  Hello, once Ghostscript is initialised and warm
//                       (or could not be: ok false, why says what failed).
//   service -> zygote   JobRequest, with three descriptors: the write ends
//                       of the job's standard output and error pipes and
//                       one end of a report socket pair.
//   zygote  -> service  Forked, with the child's pidfd when ok.
//   child   -> report   ChildReport, when its run ended by itself.
//   zygote  -> report   Ended, once it has reaped the child; it then closes
//                       its end, so the report socket ends when both did.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zygote {

inline constexpr uint32_t kMagic = 0x5A59'4703;  // changes with any struct below
inline constexpr int kControlFd = 3;             // the zygote's end of the socket pair

enum class Task : uint8_t { kPdf, kThumbnail };

// What a job's files are called in its folder.
inline constexpr char kPdfInput[] = "input.ps";
inline constexpr char kThumbnailInput[] = "input.pdf";
inline constexpr std::string_view OutputName(Task task) {
  return task == Task::kPdf ? "output.pdf" : "output.png";
}

struct Hello {
  uint32_t magic = kMagic;
  uint8_t ok = 0;
  char why[256] = {};
  char warmedIn[1024] = {};  // the folder of the warm-up, removed since, for the logs
};

struct JobLimits {
  uint64_t cpuSeconds = 61;
  uint64_t memory = uint64_t{1} << 30;  // address space; 0: none (sanitized builds)
  uint64_t fileSize = uint64_t{64} << 20;
  // The sum of the job's files, its upload included; 0: none.
  uint64_t diskBytes = 0;
  uint32_t maxPages = 0;  // 0: any number
  // Whether the child makes a file system of its own for the job, bounded
  // by diskBytes, where the kernel lets it (else the service watches).
  uint8_t ownDisk = 1;
};

struct JobRequest {
  uint32_t magic = kMagic;
  Task task = Task::kPdf;
  JobLimits limits;
  char folder[1024] = {};  // absolute, the job's own, holding the input
  char input[64] = {};     // the file to run in it
};

struct Forked {
  uint32_t magic = kMagic;
  uint8_t ok = 0;
  int32_t error = 0;  // errno of what failed
  int32_t pid = 0;    // in the zygote's PID namespace, for the logs only
};

// How a child's run ended, as the child saw it.
enum class Verdict : uint8_t {
  kDone,             // Ghostscript ran to its end; exitCode says how
  kTooManyPages,     // the PDF has more than maxPages pages
  kTooMuchDisk,      // the job's files outgrew diskBytes
  kNoOutput,         // Ghostscript exited 0 but the output was not made or not copied out
  kIsolationFailed,  // the child could not confine itself, and ran nothing
};

struct ChildReport {
  uint32_t magic = kMagic;
  Verdict verdict = Verdict::kDone;
  uint8_t ownDisk = 0;   // the job ran on a file system of its own, bounded by diskBytes
  int32_t exitCode = 0;  // Ghostscript's, as a fresh gs would exit
  uint32_t pages = 0;    // of the PDF made, when known
  int32_t error = 0;     // errno when isolation failed
  char step[64] = {};    // which step of the isolation failed
};

struct Ended {
  uint32_t magic = kMagic;
  int32_t status = 0;  // as waitpid tells it
};

// Sends `bytes` as one packet with `fds` attached. False when the peer
// is gone or the packet could not be sent.
bool SendPacket(int socket, const void* bytes, size_t size, std::span<const int> fds = {});

// Receives one packet of exactly `size` bytes and at most `maxFds`
// descriptors (close-on-exec), which go to *fds. False at the end of
// the stream, on an error, after `timeoutMs` (-1: no limit), or for a
// packet of another size (its descriptors closed then).
bool ReceivePacket(int socket, void* bytes, size_t size, std::vector<int>* fds, size_t maxFds,
                   int timeoutMs = -1);

template <typename Message>
bool Send(int socket, const Message& message, std::span<const int> fds = {}) {
  return SendPacket(socket, &message, sizeof message, fds);
}

// A message of the type asked for with its magic number checked, or
// nullopt.
template <typename Message>
std::optional<Message> Receive(int socket, std::vector<int>* fds = nullptr, size_t maxFds = 0,
                               int timeoutMs = -1) {
  Message message;
  if (!ReceivePacket(socket, &message, sizeof message, fds, maxFds, timeoutMs)) return std::nullopt;
  if (message.magic != kMagic) return std::nullopt;
  return message;
}

// Copies `text` into a fixed field, cut to fit with its terminating NUL;
// false when it was cut.
template <size_t N>
bool Fill(char (&field)[N], std::string_view text) {
  const size_t n = text.size() < N ? text.size() : N - 1;
  text.copy(field, n);
  field[n] = '\0';
  return n == text.size();
}

template <size_t N>
std::string_view Text(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string_view(field, n);
}

}  // namespace zygote

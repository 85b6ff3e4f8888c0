// What the front decides from a request's head alone, before any of its
// body is read: whether its framing and size can be taken, where its
// target points, and how it is written into the log.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "defaults.h"
#include "reason.h"

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct HeadLimits {
  size_t maxFields = 100;
  size_t maxHeadBytes = 64 << 10;
  size_t maxBody = defaults::kMaxUpload;
};

// What the front decides from a head: taken, or refused before its body
// is read, for kTooManyFields, kHeadTooLong (431), kNoLength (411: a body
// without Content-Length, or a chunked one), kBadLength (400: a malformed
// Content-Length, or several that differ), kBodyTooLarge (413), kBadField
// (400: white space in a field's name, or two Host fields), kNoHost (400:
// an HTTP/1.1 request without Host), kMalformedHead (400: not HTTP/1's
// syntax, or a NUL) or kBadVersion (505: not HTTP/1).
struct HeadCheck {
  std::optional<Reason> refusal;  // nullopt: taken
  size_t bodyLength = 0;          // when taken
};

// The refusal with the limits its message names.
Problem HeadProblem(Reason refusal, const HeadLimits& limits);

// `requestLine` is the method, target and version as received.
HeadCheck CheckHead(std::string_view method, std::string_view requestLine,
                    const HeaderFields& fields, const HeadLimits& limits);

// A connection's first head as its bytes came, before the HTTP library
// parses it: the library cuts a field value at a NUL, and answers some
// malformed heads itself, without the service's headers.
struct RawHead {
  bool whole = false;  // its empty line has come, or it is already too long
  HeadCheck check;     // when whole
  std::string method;
  std::string target;
  HeaderFields fields;
};

// Whether `bytes`, what came of a connection so far, hold a whole head,
// are already longer than one may be, or hold a line ended by a bare CR,
// which no head may: what the gate waits for. Nothing of the head is read.
bool HeadIsWhole(std::string_view bytes, const HeadLimits& limits);

// Reads a head from the start of `bytes` (which may go on with a body).
// Lines end in CRLF or LF; values lose the white space around them.
RawHead ReadRawHead(std::string_view bytes, const HeadLimits& limits);

struct RequestTarget {
  std::string path;   // percent-decoded, without an absolute form's scheme and authority
  std::string query;  // raw, after '?'
};

// Splits an origin-form ("/x?q") or absolute-form ("http://host/x?q") target.
RequestTarget SplitTarget(std::string_view target);

// The text with control bytes, bytes above 126 and '\' written as \xNN, so
// that a log line holds one line whatever the client sent.
std::string EscapeForLog(std::string_view text);

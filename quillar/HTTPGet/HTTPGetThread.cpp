/*
 * Fetches one URL over HTTP with libcurl on a worker thread and puts the body in a file or a
 * string. Execute runs the transfer, and libcurl calls back on that same thread: header lines set
 * the status and length, the first body bytes trigger the checks on them, and the body is then
 * stored piece by piece with a progress call after each piece. Any callback can end the transfer
 * by its result, and cancelling and the idle limit work that way too. Succeeded is set only after
 * the last byte has been judged; in all other cases the target is abandoned.
 */
#include "HTTPGetThread.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// The body is handed on in chunks of at most this many bytes, each one
// followed by a progress notification. libcurl reads far more at a time.
constexpr size_t kChunkBytes = 1025;
constexpr long kReadBytes = 64L * 1024;

// Where a PDF reader looks for the signature.
constexpr std::string_view kPDFSignature = "%PDF-";
constexpr size_t kSignatureWindow = 1024;

// One deleter type serves both unique_ptr uses in Transfer; the overload is picked by the
// pointer's type.
struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The casts to unsigned char matter: tolower is undefined for a negative char, which header bytes
// above 127 can be.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// The back also loses CR and LF, because libcurl hands over header lines with their line ending: "
// 12\r\n" becomes "12".
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && std::string_view(" \t\r\n").find(text.back()) != std::string_view::npos)
    text.remove_suffix(1);
  return text;
}

// Decimal digits only, at most `maximum`.
std::optional<int64_t> ParseDecimal(std::string_view text, int64_t maximum) {
  // Eighteen digits stay below 10^18, which fits int64_t, so the loop needs no overflow check.
  // Leading zeros count towards the eighteen.
  if (text.empty() || text.size() > 18) return std::nullopt;  // no overflow
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > maximum) return std::nullopt;
  return value;
}

// A Content-Length value as a signed 32-bit number.
std::optional<int32_t> ParseContentLength(std::string_view text) {
  std::optional<int64_t> value = ParseDecimal(text, INT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

std::optional<uint16_t> ParsePort(std::string_view text) {
  std::optional<int64_t> value = ParseDecimal(text, 65535);
  if (!value || *value == 0) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

// The status code of a status line "HTTP/1.1 404 Not Found"; 0 when the
// line has none.
int StatusCodeOf(std::string_view line) {
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  // Takes three characters after the first space, "404" in the example. A shorter code such as
  // "20" is trimmed, parsed and then turned into 0 by the lower bound of 100.
  std::optional<int64_t> code = ParseDecimal(Trim(line.substr(space + 1, 3)), 999);
  return code && *code >= 100 ? static_cast<int>(*code) : 0;
}

// Progress handlers take 32-bit counts, so a body of 3000000000 bytes is reported as 2147483647
// rather than wrapping to a negative number.
int32_t Clamp32(int64_t value) { return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX)); }

void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// The signature has to start within the window, not end in it: offset 1023 passes, 1024 does not.
bool LooksLikePDF(std::string_view head) {
  size_t at = head.find(kPDFSignature);
  return at != std::string_view::npos && at < kSignatureWindow;
}

// The C callbacks that libcurl calls during a transfer. No C++ error may
// pass through libcurl, so each one reports failure by its result.
struct CurlCallbacks {
  static size_t Body(char* data, size_t size, size_t count, void* worker) {
    auto* self = static_cast<THTTPGetThread*>(worker);
    // Returning 0 for a chunk that was not empty differs from the count libcurl delivered, which
    // makes it stop the transfer.
    return self->TakeChunk(data, size * count) ? size * count : 0;
  }

  static size_t Header(char* data, size_t size, size_t count, void* worker) {
    static_cast<THTTPGetThread*>(worker)->NoteHeaderLine({data, size * count});
    return size * count;
  }

  // libcurl calls this also while no data flows, about once a second, so a silent server can still
  // be cancelled or timed out. A result other than 0 aborts the transfer. Movement is noted before
  // the idle time is measured, so fresh bytes restart the limit.
  static int Progress(void* worker, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* self = static_cast<THTTPGetThread*>(worker);
    auto now = std::chrono::steady_clock::now();
    if (dlnow + ulnow != self->bytesMoved_) {  // bytes went either way
      self->bytesMoved_ = dlnow + ulnow;
      self->lastActivity_ = now;
    }
    if (self->Terminated()) return 1;
    return now - self->lastActivity_ > self->limits_.idle ? 1 : 0;
  }
};

THTTPGetThread::THTTPGetThread(std::string AAcceptTypes, std::string AAgent, std::string AURL,
                               std::string AFileName, std::string AUserName, std::string APassword,
                               std::string APostQuery, std::string AReferer, bool ABinaryData,
                               bool AUseCache, TOnProgressEvent AProgressHandler, bool AToFile,
                               TransferChecks checks, TransferLimits limits,
                               std::shared_ptr<MessageQueue> queue)
    : TThread(std::move(queue)),
      FileName(std::move(AFileName)),
      ToFile(AToFile),
      AcceptTypes(std::move(AAcceptTypes)),
      Agent(std::move(AAgent)),
      URL(std::move(AURL)),
      UserName(std::move(AUserName)),
      Password(std::move(APassword)),
      PostQuery(std::move(APostQuery)),
      Referer(std::move(AReferer)),
      BinaryData(ABinaryData),
      UseCache(AUseCache),
      ProgressHandler(std::move(AProgressHandler)),
      checks_(checks),
      limits_(limits) {
  // The object deletes itself at the end of TThread::Run, so nobody else may delete it or use a
  // pointer to it after that.
  FreeOnTerminate = true;
  InitialiseCurlOnce();
}

URLParts THTTPGetThread::SplitURL(const std::string& URL) {
  std::string_view rest = URL;
  if (StartsWithNoCase(rest, "http://")) rest.remove_prefix(7);
  size_t slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  URLParts parts;
  parts.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));

  // A colon counts as a port separator only after any closing bracket. "[::1]" therefore has no
  // port, while "[::1]:8080" gives host "[::1]" and port 8080.
  size_t colon = host.rfind(':');
  size_t bracket = host.rfind(']');
  bool portGiven =
      colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  if (portGiven) {
    std::string_view digits = host.substr(colon + 1);
    std::optional<uint16_t> port = ParsePort(digits);
    // "host:" loses its colon and keeps the default port. Text that is no valid port, as in
    // "host:99999", stays part of the host.
    if (digits.empty() || port) {
      if (port) parts.port = *port;
      host = host.substr(0, colon);
    }
  }
  parts.host = std::string(host);
  return parts;
}

void THTTPGetThread::Execute() {
  // TThread::Run calls Execute outside its try block, so an error escaping from here would end the
  // whole program.
  try {
    Transfer();
  } catch (...) {
    Succeeded = false;
  }
  // Also reached after the early returns of Transfer, even when no target was opened.
  if (!Succeeded) target_.Abandon();
}

void THTTPGetThread::DoTerminate() {
  if (!Detached()) TThread::DoTerminate();
}

void THTTPGetThread::Transfer() {
  URLParts url = SplitURL(URL);
  if (Terminated()) return;

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return;
  CURL* c = curl.get();
  std::string address = "http://" + url.host;
  if (url.port != 80) {
    address += ':';
    address += std::to_string(url.port);
  }
  address += url.path;

  std::unique_ptr<curl_slist, CurlDeleter> headers;
  auto addHeader = [&](const std::string& line) {
    curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
    if (!extended) throw std::bad_alloc();
    // curl_slist_append returns the head of the list, which after the first call is the pointer
    // already held. Resetting without the release would free the list just extended. If the append
    // fails, the old list is still owned and gets freed.
    static_cast<void>(headers.release());  // now the start of `extended`
    headers.reset(extended);
  };
  // An empty value needs the ';' form, which sends the field with no value.
  addHeader(AcceptTypes.empty() ? "Accept;" : "Accept: " + AcceptTypes);
  // A field name with nothing after the colon removes the header that libcurl might add itself, so
  // a large POST does not wait for a "100 Continue".
  addHeader("Expect:");
  if (!UseCache) addHeader("Pragma: no-cache");
  if (!PostQuery.empty()) {
    addHeader(std::string("Content-Type: multipart/form-data; boundary=") + kFormBoundary);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes; PostQuery has to stay unchanged until the transfer ends.
    // The explicit size lets the body contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, PostQuery.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(PostQuery.size()));
  }
  if (!Agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, Agent.c_str());
  if (!Referer.empty()) curl_easy_setopt(c, CURLOPT_REFERER, Referer.c_str());
  if (!UserName.empty() || !Password.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, UserName.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, Password.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
  }
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // Keeps libcurl from using signals for its timeouts, which is not sound in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReadBytes);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlCallbacks::Body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &CurlCallbacks::Header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  // Progress calls are off by default; without this line the idle limit would never be looked at.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  // Has to be set before the transfer starts, as the first progress call already measures the idle
  // time from it.
  lastActivity_ = std::chrono::steady_clock::now();
  CURLcode code = curl_easy_perform(c);
  // A chunk that was refused makes curl report a write error.
  if (code != CURLE_OK || Terminated()) return;
  if (!bodyStarted_ && !BeginBody()) return;  // an empty body
  // Decides for bodies too short to fill the signature window; for longer ones Accepts has already
  // done so and this returns true.
  if (!HeadIsPDF()) return;

  bool complete = !contentLengthText_ || BytesRead == ContentLength;
  // An empty body is a valid file but counts as a failed string.
  Succeeded = complete && (ToFile || BytesRead != 0);
  if (ToFile && !target_.Close()) Succeeded = false;
}

void THTTPGetThread::NoteHeaderLine(std::string_view line) {
  lastActivity_ = std::chrono::steady_clock::now();
  if (StartsWithNoCase(line, "HTTP/")) {
    // A new answer begins (after a 401, say).
    StatusCode = StatusCodeOf(line);
    // Lengths of the earlier answer must not be compared with those of the new one, or the two
    // would look like a conflict.
    contentLengthText_.reset();
    conflictingLengths_ = false;
  } else if (StartsWithNoCase(line, "Content-Length:")) {
    std::string length(Trim(line.substr(15)));
    // Two different lengths leave the body's end unknown.
    if (contentLengthText_ && *contentLengthText_ != length) conflictingLengths_ = true;
    contentLengthText_ = std::move(length);
  }
}

// Runs once the answer's header is complete, before the first body byte.
bool THTTPGetThread::BeginBody() {
  // The header checks all come before the target is opened, so an answer refused for its status or
  // length never touches the file. Transfer calls this itself for an empty body, which is how an
  // empty file gets opened.
  bodyStarted_ = true;
  if (conflictingLengths_) return false;
  if (checks_.requirePDF && (StatusCode < 200 || StatusCode > 299)) return false;
  if (contentLengthText_) {
    std::optional<int32_t> length = ParseContentLength(*contentLengthText_);
    // A length that is not a plain number, or is above 2147483647, fails the transfer rather than
    // being ignored.
    if (!length) return false;
    ContentLength = *length;
  } else if (BinaryData) {
    return false;
  }
  if (!ToFile && checks_.maxStringSize != 0 &&
      static_cast<size_t>(ContentLength) > checks_.maxStringSize)
    return false;
  BytesRead = 0;
  if (ToFile) {
    if (!target_.Open(FileName)) return false;
  } else {
    Body.clear();
  }
  return true;
}

// Splits what libcurl delivers: 2500 bytes become pieces of 1025, 1025 and 450, with a stop check
// before each. BytesRead grows before the progress call, so the handler sees a count that includes
// the piece just stored.
bool THTTPGetThread::TakeChunk(const char* data, size_t size) {
  try {
    if (!bodyStarted_ && !BeginBody()) return false;
    lastActivity_ = std::chrono::steady_clock::now();
    while (size > 0) {
      if (Terminated()) return false;
      size_t chunk = std::min(size, kChunkBytes);
      if (!Accepts(data, chunk)) return false;
      if (ToFile) {
        if (!target_.Write(data, chunk)) return false;
      } else {
        Body.append(data, chunk);
      }
      BytesRead += static_cast<int64_t>(chunk);
      data += chunk;
      size -= chunk;
      if (ProgressHandler) RelayProgress(size > 0);
    }
    return true;
  } catch (...) {
    // An error of the progress handler, or exhausted memory, ends the
    // transfer as failed.
    return false;
  }
}

// The checks that can be decided as the body arrives.
bool THTTPGetThread::Accepts(const char* chunk, size_t size) {
  // Counts what really arrives, which also holds the limit for an answer that gave no length.
  if (!ToFile && checks_.maxStringSize != 0 &&
      static_cast<size_t>(BytesRead) + size > checks_.maxStringSize)
    return false;
  if (!checks_.requirePDF || headChecked_) return true;
  // A signature starting at offset 1023 ends at 1027, so 1028 bytes are collected. After a first
  // piece of 1025 the check is still open; the next piece adds 3 bytes and decides it. Pieces
  // stored until then are dropped by Execute if the check fails.
  size_t wanted = kSignatureWindow + kPDFSignature.size() - 1 - head_.size();
  head_.append(chunk, std::min(size, wanted));
  return head_.size() < kSignatureWindow + kPDFSignature.size() - 1 || HeadIsPDF();
}

// Decides the signature check, once for each transfer; at the end of the
// body at the latest.
bool THTTPGetThread::HeadIsPDF() {
  if (!checks_.requirePDF || headChecked_) return true;
  // Marked before the result is known, so later calls return true. That is sound because a false
  // result ends the transfer at once.
  headChecked_ = true;
  return LooksLikePDF(head_);
}

void THTTPGetThread::RelayProgress(bool moreInHand) {
  Synchronize(
      [this] {
        // Detached is asked on the main thread when the call runs, not when it is queued, so a
        // detach in between still silences the handler. The worker waits meanwhile, which keeps
        // BytesRead steady.
        if (!Detached()) ProgressHandler(this, ContentLength, Clamp32(BytesRead));
      },
      moreInHand);
}

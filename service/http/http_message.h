// A request and its answer as the service's pages see them, apart from the
// code that reads and writes HTTP on the wire.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reason.h"

class Budget;

// A request's body: text in memory, or the file the front wrote it to,
// mapped read-only, so that an upload is never copied into memory whole.
class RequestBody {
 public:
  RequestBody() = default;
  RequestBody(std::string text)
      : text_(std::make_shared<const std::string>(std::move(text))),
        data_(text_->data()),
        size_(text_->size()) {}
  RequestBody(const char* text) : RequestBody(std::string(text)) {}
  // The first `size` bytes of the file open at `fd`; nullopt when it cannot
  // be mapped. The descriptor may be closed afterwards.
  static std::optional<RequestBody> Map(int fd, size_t size);
  // `part`, which lies within this body, kept alive as long as it is
  // without a copy.
  RequestBody Part(std::string_view part) const;

  std::string_view view() const { return std::string_view(data_, size_); }
  operator std::string_view() const { return view(); }
  size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }

 private:
  std::shared_ptr<const std::string> text_;
  std::shared_ptr<const void> mapping_;
  const char* data_ = nullptr;
  size_t size_ = 0;
};

struct HttpRequest {
  std::string method;
  std::string path;   // the target's path, without an absolute form's authority or the query
  std::string query;  // after '?', if any
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  RequestBody body;  // read whole; only POST routes have one
  std::string peer;  // the client's IP address, as text
  // Whose share of the slots and budgets the request counts in: the peer's
  // address, or the client the trusted balancer forwarded (client_key.h).
  std::string client{};
  // When the body was whole: the request's time limit counts from here.
  std::chrono::steady_clock::time_point received{};
  // The connection's descriptor, only to notice a client that hung up. -1: none.
  int clientFd = -1;
  // What the handler's Admit took for the request (a queue place), kept
  // until the answer.
  std::shared_ptr<void> admission{};
  // Where the files an answer holds while it is sent are counted; nullptr:
  // nowhere.
  Budget* files = nullptr;
  // Where the answers held in memory are counted; nullptr: nowhere.
  Budget* memory = nullptr;

  // The first field of that name, compared without case; nullptr if none.
  const std::string* Header(std::string_view name) const;
};

// A body made while it is sent, its length not known before.
class ReplyStream {
 public:
  virtual ~ReplyStream() = default;
  // Up to `most` bytes of the body into `out`: how many, 0 at its end, or
  // -1 when it cannot go on (the answer is then cut short).
  virtual long Read(char* out, size_t most) = 0;
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
  std::string body;
  std::string filePath;  // when set, the body is this file's content, sent as it is read
  std::shared_ptr<ReplyStream> stream;  // when set, the body is what it makes
  std::shared_ptr<void> held;           // kept until the answer is sent (a file budget's hold)
  // Called once the whole answer has gone out, never for one cut short:
  // a download counts as fetched only then.
  std::function<void()> sent;

  void SetHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
};

// What answers the requests that the front has read whole. Called on the
// front's workers, several at once.
class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  virtual HttpReply Handle(const HttpRequest& request) = 0;
  // Called once a head is read, before its body (for a request without
  // one, once it is whole): an answer to give at once, on the event loop,
  // instead of reading the body (503 when too busy) or of waiting for a
  // worker (/healthz); nullopt to go on.
  // Called on the front's event loop, so it must not wait.
  virtual std::optional<HttpReply> Admit(HttpRequest&) { return std::nullopt; }
  // The answer for `problem`, which the front found itself (413 for an
  // upload over the limit, 503 when it is out of room), worded by the
  // handler.
  virtual HttpReply Refuse(const HttpRequest& request, const Problem& problem) = 0;
  // The answer when the file that an answer named (HttpReply::filePath) is
  // gone by the time it is sent.
  virtual HttpReply FileGone(const HttpRequest& request) {
    return Refuse(request, {Reason::kFileGone});
  }
};

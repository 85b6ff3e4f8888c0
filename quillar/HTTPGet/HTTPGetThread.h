// THTTPGetThread: the worker that carries out one transfer of THTTPGet.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Classes.h"
#include "TransferTarget.h"

using TOnProgressEvent = std::function<void(TObject* Sender, int32_t TotalSize, int32_t Readed)>;
using TOnDoneFileEvent =
    std::function<void(TObject* Sender, const std::string& FileName, int32_t FileSize)>;
using TOnDoneStringEvent = std::function<void(TObject* Sender, const std::string& Result)>;

// The multipart boundary of every POST: the body the caller gives is to be
// a form delimited by it.
inline constexpr char kFormBoundary[] = "913114112";

// What a transfer accepts besides the answers the outcome rules let pass.
struct TransferChecks {
  // Fail unless the status is 2xx and the body starts like a PDF.
  bool requirePDF = false;
  // A to-string body longer than this fails; 0: no limit.
  size_t maxStringSize = 0;
};

// Whether a body that begins with `head` is a PDF: readers look for the
// signature within its first 1024 bytes. `head` holds those bytes and the
// four after them, or the whole body when it is shorter.
bool LooksLikePDF(std::string_view head);

struct TransferLimits {
  std::chrono::milliseconds connect = std::chrono::seconds(30);
  // A transfer that receives nothing for this long fails.
  std::chrono::milliseconds idle = std::chrono::seconds(300);
};

struct URLParts {
  std::string host;
  uint16_t port = 80;
  std::string path;
};

class THTTPGetThread : public TThread {
 public:
  THTTPGetThread(std::string AcceptTypes, std::string Agent, std::string URL, std::string FileName,
                 std::string UserName, std::string Password, std::string PostQuery,
                 std::string Referer, bool BinaryData, bool UseCache,
                 TOnProgressEvent ProgressHandler, bool ToFile, TransferChecks checks,
                 TransferLimits limits, std::shared_ptr<MessageQueue> queue);

  // The host (with an optional ":port"), the port and the resource path.
  static URLParts SplitURL(const std::string& URL);

  // Main thread, while running: the transfer is to end as failed.
  void MarkFailed() { failedMark_ = true; }
  // Main thread: the transfer is to report to nobody any more.
  void Detach() {
    detached_ = true;
    Terminate();
  }
  bool Detached() const { return detached_; }

  // Read on the main thread in the end hand-off.
  bool Outcome() const { return Succeeded && !failedMark_; }
  // Puts a to-file result in place; false when that fails.
  bool Commit() { return target_.Commit(); }

  const std::string FileName;
  const bool ToFile;
  std::string Body;
  int32_t ContentLength = 0;
  int64_t BytesRead = 0;
  int StatusCode = 0;  // of the last answer; 0 before one arrived

 protected:
  void Execute() override;
  void DoTerminate() override;

 private:
  friend struct CurlCallbacks;

  void Transfer();
  bool BeginBody();
  bool TakeChunk(const char* data, size_t size);
  bool Accepts(const char* chunk, size_t size);
  bool HeadIsPDF();
  // `moreInHand`: the next chunk is already here.
  void RelayProgress(bool moreInHand);
  void NoteHeaderLine(std::string_view line);

  const std::string AcceptTypes, Agent, URL, UserName, Password, PostQuery, Referer;
  const bool BinaryData, UseCache;
  const TOnProgressEvent ProgressHandler;
  const TransferChecks checks_;
  const TransferLimits limits_;

  bool Succeeded = false;
  std::optional<std::string> contentLengthText_;
  bool conflictingLengths_ = false;
  std::string head_;  // the body's first bytes, while requirePDF decides
  bool headChecked_ = false;
  bool bodyStarted_ = false;
  std::chrono::steady_clock::time_point lastActivity_;
  int64_t bytesMoved_ = 0;
  TransferTarget target_;
  std::atomic<bool> failedMark_{false};
  std::atomic<bool> detached_{false};
};

// THTTPGet: one HTTP transfer at a time on a worker thread, delivering the
// answer's body as a file or as a string. Progress and completion events
// run on the main thread, when it looks at its message queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes.h"
#include "HTTPGetThread.h"
#include "MessageQueue.h"

// Made with an owner, it is destroyed with that owner (see TComponent).
class THTTPGet : public TComponent {
 public:
  THTTPGet(TComponent* AOwner, std::shared_ptr<MessageQueue> queue);
  // Cancels a running transfer and detaches it: it fires no event any more.
  ~THTTPGet() override;

  // Start a transfer; each does nothing while one is running.
  void DownloadToFile();
  void DownloadToString();
  // Stops a running transfer at its next check point; it ends as failed.
  void Cancel();

  std::string AcceptTypes = "*/*";
  std::string Agent = "Korvane HTTPGet";
  bool BinaryData = false;  // an answer without Content-Length fails
  std::string URL;
  bool UseCache = false;
  std::string FileName;  // empty: standard output
  std::string UserName;
  std::string Password;
  std::string PostQuery;  // non-empty makes the request a POST
  std::string Referer;
  bool WaitThread = false;  // DownloadToFile returns after the transfer
  // Off by default, where any answer's body is the data: a to-file
  // transfer then replaces the file with a 404 page, say.
  bool RequirePDF = false;   // fail unless the status is 2xx and the body a PDF
  size_t MaxStringSize = 0;  // a longer to-string body fails; 0: no limit

  TOnProgressEvent OnProgress;
  TOnDoneFileEvent OnDoneFile;
  TOnDoneStringEvent OnDoneString;
  TNotifyEvent OnError;

  bool LastResult = false;  // outcome of the last finished transfer
  // The status code of the last finished transfer's answer; 0 when none
  // arrived.
  int StatusCode() const { return statusCode_; }
  bool Busy() const { return Worker != nullptr; }

  // Time limits of later transfers. Tests shorten them.
  TransferLimits Limits;

 private:
  void Start(bool toFile);
  void TransferFinished(TObject* Sender);

  std::shared_ptr<MessageQueue> queue_;
  int statusCode_ = 0;
  THTTPGetThread* Worker = nullptr;  // frees itself
};

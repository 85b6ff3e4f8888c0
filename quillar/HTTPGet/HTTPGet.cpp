/*
 * Runs one transfer at a time on a worker thread and turns its end into one completion or error
 * event. Start hands the worker its own copies of the settings, so changing a field later affects
 * only the next transfer. A non-null Worker marks the component as busy, from Start until
 * TransferFinished has fired its event.
 */
#include "HTTPGet.h"

THTTPGet::THTTPGet(TComponent* AOwner, std::shared_ptr<MessageQueue> queue)
    : TComponent(AOwner), queue_(std::move(queue)) {}

THTTPGet::~THTTPGet() {
  if (Worker) {
    // The handler captures this component, so it must go before the worker is left to run on
    // alone.
    Worker->OnTerminate = nullptr;
    Worker->Detach();
    Worker = nullptr;
  }
}

void THTTPGet::DownloadToFile() {
  Start(true);
  while (WaitThread && Worker) {
    queue_->ProcessMessages();
    // A handler run just above may have ended the transfer; without this second look the loop
    // would sleep up to 100 ms for nothing.
    if (Worker) queue_->WaitForMessage(std::chrono::milliseconds(100));
  }
}

void THTTPGet::DownloadToString() {
  Start(false);
  if (WaitThread) queue_->ProcessMessages();
}

void THTTPGet::Cancel() {
  if (!Worker) return;
  Worker->Terminate();
  Worker->MarkFailed();
}

void THTTPGet::Start(bool toFile) {
  if (Worker) return;
  Worker = new THTTPGetThread(AcceptTypes, Agent, URL, FileName, UserName, Password, PostQuery,
                              Referer, BinaryData, UseCache, OnProgress, toFile,
                              TransferChecks{RequirePDF, MaxStringSize}, Limits, queue_);
  Worker->OnTerminate = [this](TObject* Sender) { TransferFinished(Sender); };
  Worker->Resume();
}

void THTTPGet::TransferFinished(TObject* Sender) {
  auto* worker = static_cast<THTTPGetThread*>(Sender);
  // The component is idle again once the event has returned, however it
  // returns.
  struct ClearWorker {
    THTTPGetThread*& worker;
    ~ClearWorker() { worker = nullptr; }
  } clear{Worker};

  bool succeeded = worker->Outcome();
  // Only a success that was not cancelled reaches Commit, so a failed transfer leaves an existing
  // regular file as it was.
  if (succeeded && worker->ToFile) succeeded = worker->Commit();
  LastResult = succeeded;
  statusCode_ = worker->StatusCode;
  if (!succeeded) {
    if (OnError) OnError(this);
  } else if (worker->ToFile) {
    // Without an announced length the bytes written are the file's size.
    int32_t size = static_cast<int32_t>(std::min<int64_t>(worker->BytesRead, INT32_MAX));
    if (OnDoneFile) OnDoneFile(this, worker->FileName, size);
  } else {
    if (OnDoneString) OnDoneString(this, worker->Body);
  }
}

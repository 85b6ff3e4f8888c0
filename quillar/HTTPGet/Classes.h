// The small object model the component is written against: objects that
// can be senders of events, components that own other components, and
// threads whose notifications run on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MessageQueue.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component is destroyed with its owner, if it has one. An owned
// component belongs to that owner: it may be deleted early by hand (it then
// leaves the owner's list), but never held by a unique_ptr, which would
// delete it a second time. One made without an owner is its creator's.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

 private:
  TComponent* owner_;
  std::vector<TComponent*> owned_;
};

// A thread created suspended. Resume starts Execute on a thread of its own;
// afterwards OnTerminate runs on the main thread while the thread waits,
// and with FreeOnTerminate set the object then deletes itself.
class TThread : public TObject {
 public:
  explicit TThread(std::shared_ptr<MessageQueue> queue) : queue_(std::move(queue)) {}

  void Resume();
  // The stop request; Execute looks at Terminated at its check points.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  bool FreeOnTerminate = false;
  TNotifyEvent OnTerminate;

 protected:
  virtual void Execute() = 0;
  // Hands OnTerminate to the main thread; a thread that is to report to
  // nobody any more may skip it.
  virtual void DoTerminate();
  // Runs method on the main thread and waits for it; rethrows its error.
  // `backAtOnce`: the thread calls again as soon as this one returns.
  void Synchronize(const std::function<void()>& method, bool backAtOnce = false) {
    queue_->Synchronize(method, backAtOnce);
  }

 private:
  void Run();

  std::shared_ptr<MessageQueue> queue_;
  std::atomic<bool> terminated_{false};
};

#include "Classes.h"

#include <algorithm>
#include <thread>

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_) owner_->owned_.push_back(this);
}

TComponent::~TComponent() {
  while (!owned_.empty()) delete owned_.back();  // each one unlinks itself
  if (owner_) {
    auto& siblings = owner_->owned_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TThread::Resume() {
  std::thread([this] { Run(); }).detach();
}

void TThread::Run() {
  Execute();
  try {
    DoTerminate();
  } catch (...) {
    // An error of the end handler has nobody to go to on this thread.
  }
  if (FreeOnTerminate) delete this;
}

void TThread::DoTerminate() {
  Synchronize([this] {
    if (OnTerminate) OnTerminate(this);
  });
}

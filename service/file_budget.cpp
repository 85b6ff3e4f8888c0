/*
 * Counts files in use against a limit without a lock: Take raises the shared count and a Hold
 * lowers it on release.
 */
#include "file_budget.h"

FileBudget::Hold& FileBudget::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = other.owner_;
    count_ = other.count_;
    other.owner_ = nullptr;
  }
  return *this;
}

void FileBudget::Hold::Release() {
  if (owner_) owner_->held_ -= count_;
  owner_ = nullptr;
}

FileBudget::Hold FileBudget::Take(size_t count) {
  size_t held = held_.load();
  do {
    if (held + count > most_) return {};
  } while (!held_.compare_exchange_weak(held, held + count));
  return Hold(this, count);
}

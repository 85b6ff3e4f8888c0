#include "budget.h"

Budget::Hold& Budget::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = other.owner_;
    count_ = other.count_;
    other.owner_ = nullptr;
  }
  return *this;
}

void Budget::Hold::Release() {
  if (owner_) owner_->held_ -= count_;
  owner_ = nullptr;
}

Budget::Hold Budget::Take(size_t count) {
  size_t held = held_.load();
  do {
    if (held + count > most_) return {};
  } while (!held_.compare_exchange_weak(held, held + count));
  return Hold(this, count);
}

Budget::Hold Budget::Charge(size_t count) {
  held_ += count;
  return Hold(this, count);
}

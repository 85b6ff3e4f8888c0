/*
 * Counts clients' holdings under one mutex, with ShareAdmits deciding who may take more. Take and
 * Charge record a count and return a Hold, whose Release takes the same count off again, so the
 * Budget must outlive its holds.
 */
#include "budget.h"

Budget::Hold& Budget::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = other.owner_;
    client_ = std::move(other.client_);
    count_ = other.count_;
    other.owner_ = nullptr;
  }
  return *this;
}

void Budget::Hold::Release() {
  if (!owner_) return;
  std::lock_guard lock(owner_->mutex_);
  owner_->shares_.Remove(client_, count_);
  owner_ = nullptr;
}

Budget::Hold Budget::Take(size_t count, std::string_view client) {
  std::lock_guard lock(mutex_);
  if (!ShareAdmits(shares_.For(client), count)) return {};
  shares_.Add(client, count);
  return Hold(this, client, count);
}

Budget::Hold Budget::Charge(size_t count, std::string_view client) {
  std::lock_guard lock(mutex_);
  shares_.Add(client, count);
  return Hold(this, client, count);
}

bool Budget::Spent(std::string_view client) const {
  std::lock_guard lock(mutex_);
  return !ShareAdmits(shares_.For(client), 1);
}

bool Budget::Full() const {
  std::lock_guard lock(mutex_);
  // Asks for one unit as a newcomer would, with othersWant set.
  return !ShareAdmits({shares_.size(), 0, shares_.counted(), true}, 1);
}

size_t Budget::held() const {
  std::lock_guard lock(mutex_);
  return shares_.held();
}

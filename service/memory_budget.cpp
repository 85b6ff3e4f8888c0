/*
 * Take adds bytes to the budget and a Hold gives them back once: Release clears the owner, and
 * moving hands it over.
 */
#include "memory_budget.h"

MemoryBudget::Hold& MemoryBudget::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = other.owner_;
    bytes_ = other.bytes_;
    other.owner_ = nullptr;
  }
  return *this;
}

void MemoryBudget::Hold::Release() {
  if (owner_) owner_->held_ -= bytes_;
  owner_ = nullptr;
}

MemoryBudget::Hold MemoryBudget::Take(size_t bytes) {
  held_ += bytes;
  return Hold(this, bytes);
}

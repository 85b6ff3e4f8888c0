// The start of a program's long output and its last bytes, where its
// final message stands, around kElision, each cut between characters:
// what the service keeps of a run's standard output and error, however
// much the run writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "utf8.h"

class KeptText {
 public:
  static constexpr size_t kHead = 64 << 10;
  static constexpr size_t kTail = 1 << 10;

  void Append(std::string& text, std::string_view more) {
    const size_t toHead = std::min(more.size(), kHead - std::min(text.size(), kHead));
    if (!cut_) text.append(more.substr(0, toHead));
    more.remove_prefix(toHead);
    if (more.empty()) return;
    if (!cut_) {
      cut_ = true;
      // A character the cut would split goes with the part left out.
      if (IsContinuation(more.front())) {
        while (!text.empty() && IsContinuation(text.back())) text.pop_back();
        if (!text.empty()) text.pop_back();
      }
      headSize_ = text.size();
      text += kElision;
    }
    text.append(more);
    const size_t keep = headSize_ + kElision.size() + kTail;
    if (text.size() > 2 * keep) text.erase(headSize_ + kElision.size(), text.size() - keep);
  }
  // Cuts what Append let grow beyond the tail, at a character's start.
  void Finish(std::string& text) const {
    if (!cut_) return;
    const size_t tail = headSize_ + kElision.size();
    const size_t keep = tail + kTail;
    if (text.size() > keep) text.erase(tail, text.size() - keep);
    size_t whole = tail;
    while (whole < text.size() && IsContinuation(text[whole])) ++whole;
    text.erase(tail, whole - tail);
  }

 private:
  static bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

  bool cut_ = false;
  size_t headSize_ = 0;
};

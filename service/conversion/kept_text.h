// The start of a program's long output and its last bytes, where its
// final message stands: what the service keeps of a run's standard output
// and error, however much the run writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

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
      headSize_ = text.size();
      text += kCut;
    }
    text.append(more);
    const size_t keep = headSize_ + kCut.size() + kTail;
    if (text.size() > 2 * keep) text.erase(headSize_ + kCut.size(), text.size() - keep);
  }
  // Cuts what Append let grow beyond the tail.
  void Finish(std::string& text) const {
    const size_t keep = headSize_ + kCut.size() + kTail;
    if (cut_ && text.size() > keep) text.erase(headSize_ + kCut.size(), text.size() - keep);
  }

 private:
  static constexpr std::string_view kCut = "\n...\n";
  bool cut_ = false;
  size_t headSize_ = 0;
};

// PostScript text held as a tree of fragments, so that a repeat costs the
// size of its body rather than count times that size. The text is expanded
// only while it is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "byte_sink.h"

struct Fragment {
  enum class Kind : uint8_t { Text, Concat, Repeat };

  Kind kind;
  uint32_t count = 0;   // Repeat: how often `first` is written
  uint64_t length = 0;  // expanded length in bytes, saturated at UINT64_MAX
  // Text: head, tail, then `second` if set. Views point into the source
  // text or into constant data, both of which outlive the fragments.
  std::string_view head, tail;
  // Concat: first then second. Repeat: first is the body.
  const Fragment* first = nullptr;
  const Fragment* second = nullptr;
};

// Owns the fragments of one run; nullptr stands for the empty text.
class FragmentArena {
 public:
  const Fragment* Text(std::string_view head, std::string_view tail = {},
                       const Fragment* then = nullptr);
  const Fragment* Concat(const Fragment* first, const Fragment* second);
  const Fragment* Repeat(uint32_t count, const Fragment* body);
  // Frees every fragment made so far for reuse; none of them may be used
  // again.
  void Clear();

 private:
  Fragment* Allocate(Fragment::Kind kind);

  static constexpr size_t kBlockSize = 4096;
  std::vector<std::unique_ptr<Fragment[]>> blocks_;
  size_t used_ = kBlockSize;  // in the last block
};

inline uint64_t LengthOf(const Fragment* fragment) { return fragment ? fragment->length : 0; }

// Writes the expanded text of `fragment` to `sink`, using memory bounded by
// the nesting depth of the tree, not by the length of the text.
void WriteExpanded(const Fragment* fragment, ByteSink& sink);
// The same into a gathering sink, whose writes need no call each.
void WriteExpanded(const Fragment* fragment, GatheringSink& sink);

/*
 * Builds text as a tree of shared, immutable pieces and later unrolls it into a sink. The arena's
 * makers drop empty parts, so a non-null fragment has a length of at least 1, on which the
 * division in WriteBlocks depends. Expand walks the tree with its own stack and hands a repeat
 * with a short body to WriteBlocks, which expands that body once through Expand and writes copies
 * in bulk. Pointers stay valid until Clear.
 */
#include "fragment.h"

#include <string>

#include "byte_sink.h"

namespace {

// A repeat whose body is at most this long is written as blocks of several
// bodies at once; longer bodies are written through their own structure.
constexpr uint64_t kBlockBytes = 1 << 20;

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The division finds an overflow before the product is formed; b is tested first because it is the
// divisor.
uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

template <typename Sink>
void Expand(const Fragment* fragment, Sink& sink);

template <typename Sink>
void WriteBlocks(const Fragment& repeat, Sink& sink) {
  StringSink body;
  Expand(repeat.first, body);
  // With a body of 300 bytes and a count of 10000, a block holds 1048576 / 300 = 3495 bodies; two
  // blocks are written, then the first 3010 bodies of the block as the rest.
  uint64_t perBlock = std::max<uint64_t>(1, kBlockBytes / body.text.size());
  perBlock = std::min<uint64_t>(perBlock, repeat.count);
  std::string block;
  block.reserve(perBlock * body.text.size());
  for (uint64_t i = 0; i < perBlock; ++i) block += body.text;
  for (uint64_t i = repeat.count / perBlock; i > 0; --i) sink.Write(block);
  uint64_t rest = repeat.count % perBlock;
  sink.Write(std::string_view(block).substr(0, rest * body.text.size()));
}

}  // namespace

Fragment* FragmentArena::Allocate(Fragment::Kind kind) {
  // used_ starts at kBlockSize, so the very first call makes a block here as well.
  if (used_ == kBlockSize) {
    blocks_.push_back(std::make_unique<Fragment[]>(kBlockSize));
    used_ = 0;
  }
  // Growing the vector moves only the owning pointers, so fragments handed out earlier keep their
  // addresses.
  Fragment* fragment = &blocks_.back()[used_++];
  *fragment = Fragment{};
  fragment->kind = kind;
  return fragment;
}

void FragmentArena::Clear() {
  // The first block is kept for the next round; its old contents do no harm, since Allocate resets
  // a slot before handing it out.
  if (blocks_.size() > 1) blocks_.resize(1);
  used_ = blocks_.empty() ? kBlockSize : 0;
}

const Fragment* FragmentArena::Text(std::string_view head, std::string_view tail,
                                    const Fragment* then) {
  if (head.empty() && tail.empty()) return then;
  Fragment* text = Allocate(Fragment::Kind::Text);
  text->head = head;
  text->tail = tail;
  text->second = then;
  text->length = SaturatingAdd(head.size() + tail.size(), LengthOf(then));
  return text;
}

const Fragment* FragmentArena::Concat(const Fragment* first, const Fragment* second) {
  if (!first) return second;
  if (!second) return first;
  Fragment* concat = Allocate(Fragment::Kind::Concat);
  concat->first = first;
  concat->second = second;
  concat->length = SaturatingAdd(first->length, second->length);
  return concat;
}

const Fragment* FragmentArena::Repeat(uint32_t count, const Fragment* body) {
  if (count == 0 || !body) return nullptr;
  if (count == 1) return body;
  Fragment* repeat = Allocate(Fragment::Kind::Repeat);
  repeat->count = count;
  repeat->first = body;
  repeat->length = SaturatingMultiply(count, body->length);
  return repeat;
}

namespace {

// With a final Sink, each write is inlined.
template <typename Sink>
void Expand(const Fragment* fragment, Sink& sink) {
  struct Pending {
    const Fragment* fragment;
    uint32_t remaining;
  };
  std::vector<Pending> pending;
  if (fragment) pending.push_back({fragment, 1});
  while (!pending.empty()) {
    const Fragment& next = *pending.back().fragment;
    // The entry goes before its last round, so finished parents take no stack space. `next` refers
    // to the fragment itself and survives the pop.
    if (--pending.back().remaining == 0) pending.pop_back();
    switch (next.kind) {
      case Fragment::Kind::Text: {
        // A list of statements is a chain of texts: followed here rather
        // than through the stack.
        const Fragment* text = &next;
        for (;;) {
          sink.Write(text->head);
          if (!text->tail.empty()) sink.Write(text->tail);
          text = text->second;
          if (!text || text->kind != Fragment::Kind::Text) break;
        }
        if (text) pending.push_back({text, 1});
        break;
      }
      case Fragment::Kind::Concat:
        // Pushed in reverse, since the last entry pushed is expanded first.
        pending.push_back({next.second, 1});
        pending.push_back({next.first, 1});
        break;
      case Fragment::Kind::Repeat:
        // A saturated length is far above the limit, so it takes the other branch.
        if (next.first->length <= kBlockBytes) {
          WriteBlocks(next, sink);
        } else {
          pending.push_back({next.first, next.count});
        }
        break;
    }
  }
}

}  // namespace

void WriteExpanded(const Fragment* fragment, ByteSink& sink) { Expand(fragment, sink); }

void WriteExpanded(const Fragment* fragment, GatheringSink& sink) { Expand(fragment, sink); }

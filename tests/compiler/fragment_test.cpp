// Streaming expansion must write exactly the bytes of a plain expansion.
#include "fragment.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "byte_sink.h"

namespace {

std::string Expand(const Fragment* fragment) {
  StringSink sink;
  WriteExpanded(fragment, sink);
  return sink.text;
}

// Builds a random tree together with its plain expansion.
const Fragment* RandomTree(FragmentArena& arena, std::mt19937& random, int depth,
                           std::string& plain) {
  static const std::string kWords[] = {"1 draw ", "90 turn ", "x"};
  // Depth 0 forces a text leaf and so ends the recursion. A tree of depth 4 has at most 16 leaves.
  int kind = depth == 0 ? 0 : static_cast<int>(random() % 3);
  if (kind == 0) {
    const std::string& word = kWords[random() % 3];
    plain += word;
    return arena.Text(word);
  }
  if (kind == 1) {
    // The left side needs its own statement. Both calls draw from random and append to plain, and
    // the order in which function arguments are evaluated is unspecified, so nesting both could
    // put the right side's text first.
    const Fragment* first = RandomTree(arena, random, depth - 1, plain);
    return arena.Concat(first, RandomTree(arena, random, depth - 1, plain));
  }
  uint32_t counts[] = {0, 1, 2, 7, 1000, 40000};
  uint32_t count = counts[random() % 6];
  // The body is expanded into its own string, because plain already holds the text before it,
  // which must not be repeated.
  std::string body;
  const Fragment* tree = RandomTree(arena, random, depth - 1, body);
  // A body of 27 bytes times 40000 is 1080000, above 1048576, so the count becomes 3. This must
  // happen before both the loop and arena.Repeat, which have to use the same count.
  if (body.size() * count > (1u << 20)) count = 3;  // keep the plain text small
  for (uint32_t i = 0; i < count; ++i) plain += body;
  return arena.Repeat(count, tree);
}

TEST(Fragment, StreamingMatchesPlainExpansion) {
  // A fixed seed gives the same trees on each run, so a reported trial number can be reproduced.
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    FragmentArena arena;
    std::string plain;
    const Fragment* tree = RandomTree(arena, random, 4, plain);
    ASSERT_EQ(LengthOf(tree), plain.size());
    ASSERT_EQ(Expand(tree), plain) << "trial " << trial;
  }
}

TEST(Fragment, BodiesAroundTheBlockSizeExpandExactly) {
  for (size_t bodySize :
       {size_t{1}, size_t{3}, size_t{1048575}, size_t{1048576}, size_t{1048577}, size_t{2500000}}) {
    FragmentArena arena;
    std::string body(bodySize, 'a');
    // Marks the end of each copy, so bytes lost or doubled at a seam change the text.
    body.back() = 'z';
    const Fragment* repeat = arena.Repeat(5, arena.Text(body));
    std::string expected;
    for (int i = 0; i < 5; ++i) expected += body;
    EXPECT_EQ(Expand(repeat), expected) << bodySize;
  }
}

TEST(Fragment, LengthSaturatesInsteadOfOverflowing) {
  FragmentArena arena;
  const Fragment* tree = arena.Text("12345678");
  // The second round already passes the 64-bit range: 8 * 2147483647 squared is about 3.7e19,
  // against a maximum of 1.8e19. The later rounds check that a saturated length stays there.
  for (int i = 0; i < 4; ++i) tree = arena.Repeat(2147483647, tree);
  EXPECT_EQ(LengthOf(tree), UINT64_MAX);
  EXPECT_EQ(arena.Repeat(2147483647, nullptr), nullptr);
  EXPECT_EQ(LengthOf(arena.Repeat(0, tree)), 0u);
}

}  // namespace

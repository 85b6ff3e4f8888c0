// The plural rule of a catalog, as its header's Plural-Forms line writes
// it: "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 ? 1 : 2);". The
// expression is C's, over the count n, with ?:, ||, &&, the comparisons,
// + - * / %, ! and parentheses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class PluralRule {
 public:
  // English's and German's: one form for 1, another for every other count.
  PluralRule();
  // The rule of a Plural-Forms value; nullopt when it does not parse.
  static std::optional<PluralRule> Parse(std::string_view forms);

  size_t Forms() const { return forms_; }
  // The form a count takes; Forms() or more when the expression says so.
  uint64_t FormOf(uint64_t n) const;

 private:
  enum class Op : uint8_t {
    kNumber,
    kN,
    kNot,
    kMul,
    kDiv,
    kMod,
    kAdd,
    kSub,
    kLess,
    kLessEqual,
    kGreater,
    kGreaterEqual,
    kEqual,
    kNotEqual,
    kAnd,
    kOr,
    kChoice,
  };
  struct Node {
    Op op;
    uint64_t value = 0;
    int32_t a = -1, b = -1, c = -1;  // operands, as indexes into nodes_
  };
  class Parser;

  uint64_t Evaluate(int32_t node, uint64_t n) const;

  std::vector<Node> nodes_;
  int32_t root_ = -1;
  size_t forms_ = 2;
};

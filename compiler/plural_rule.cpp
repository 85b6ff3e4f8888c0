/*
 * Turns a Plural-Forms value into an expression tree and evaluates that tree for a count. Parse
 * cuts out the two values, checks the number of forms and hands the expression to the nested
 * Parser, which appends nodes to the rule's vector and passes their indexes around, -1 standing
 * for failure. Operands are appended before the node that uses them, so the root comes last and
 * Evaluate, started there by FormOf, descends only to smaller indexes.
 */
#include "plural_rule.h"

#include <string>

// Recursive descent by C's precedence, from ?: down to the primaries.
class PluralRule::Parser {
 public:
  Parser(std::string_view text, std::vector<Node>& nodes) : text_(text), nodes_(nodes) {}

  // The whole text as one expression, or -1.
  int32_t Whole() {
    int32_t node = Choice(0);
    Skip();
    // Text left over fails the rule as well: in "n 1" the n is a complete expression, but at_
    // stops at the 1.
    return failed_ || at_ != text_.size() ? -1 : node;
  }

 private:
  // Deeper nesting than any real rule has ends the parse.
  static constexpr int kDeepest = 64;

  void Skip() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n'))
      ++at_;
  }
  bool Take(std::string_view token) {
    Skip();
    if (text_.substr(at_, token.size()) != token) return false;
    at_ += token.size();
    return true;
  }
  int32_t Add(Op op, int32_t a = -1, int32_t b = -1, int32_t c = -1, uint64_t value = 0) {
    // A failed operand arrives as -1 and fails the operator above it. failed_ is never cleared, so
    // one error anywhere rejects the whole text. Operand c is not checked here; Choice does that
    // for its last branch.
    if (failed_ || (op != Op::kNumber && op != Op::kN && (a < 0 || (op != Op::kNot && b < 0)))) {
      failed_ = true;
      return -1;
    }
    nodes_.push_back({op, value, a, b, c});
    return static_cast<int32_t>(nodes_.size() - 1);
  }

  int32_t Choice(int depth) {
    if (depth > kDeepest) {
      failed_ = true;
      return -1;
    }
    int32_t condition = Or(depth);
    if (!Take("?")) return condition;
    int32_t yes = Choice(depth + 1);
    if (!Take(":")) failed_ = true;
    // Recursing here groups chains to the right: "n==1 ? 0 : n==2 ? 1 : 2" reads as n==1 ? 0 :
    // (n==2 ? 1 : 2). Each link of such a chain uses up one level of depth.
    int32_t no = Choice(depth + 1);
    if (no < 0) failed_ = true;
    return Add(Op::kChoice, condition, yes, no);
  }
  int32_t Or(int depth) {
    int32_t left = And(depth);
    while (!failed_ && Take("||")) left = Add(Op::kOr, left, And(depth));
    return left;
  }
  int32_t And(int depth) {
    int32_t left = Equality(depth);
    while (!failed_ && Take("&&")) left = Add(Op::kAnd, left, Equality(depth));
    return left;
  }
  int32_t Equality(int depth) {
    int32_t left = Relation(depth);
    for (;;) {
      if (Take("=="))
        left = Add(Op::kEqual, left, Relation(depth));
      else if (Take("!="))
        left = Add(Op::kNotEqual, left, Relation(depth));
      else
        return left;
    }
  }
  int32_t Relation(int depth) {
    int32_t left = Sum(depth);
    for (;;) {
      // The longer operators are tried first. If "<" came before "<=", the "=" would be left for
      // Sum, which finds no operand there and fails.
      if (Take("<="))
        left = Add(Op::kLessEqual, left, Sum(depth));
      else if (Take(">="))
        left = Add(Op::kGreaterEqual, left, Sum(depth));
      else if (Take("<"))
        left = Add(Op::kLess, left, Sum(depth));
      else if (Take(">"))
        left = Add(Op::kGreater, left, Sum(depth));
      else
        return left;
    }
  }
  int32_t Sum(int depth) {
    // Folding each result into left groups equal operators to the left: 7-2-1 becomes (7-2)-1,
    // which is 4, not 6.
    int32_t left = Product(depth);
    for (;;) {
      if (Take("+"))
        left = Add(Op::kAdd, left, Product(depth));
      else if (Take("-"))
        left = Add(Op::kSub, left, Product(depth));
      else
        return left;
    }
  }
  int32_t Product(int depth) {
    int32_t left = Unary(depth);
    for (;;) {
      if (Take("*"))
        left = Add(Op::kMul, left, Unary(depth));
      else if (Take("/"))
        left = Add(Op::kDiv, left, Unary(depth));
      else if (Take("%"))
        left = Add(Op::kMod, left, Unary(depth));
      else
        return left;
    }
  }
  int32_t Unary(int depth) {
    if (depth > kDeepest) {
      failed_ = true;
      return -1;
    }
    // "!=" is no negation.
    Skip();
    if (text_.substr(at_, 1) == "!" && text_.substr(at_, 2) != "!=") {
      ++at_;
      return Add(Op::kNot, Unary(depth + 1));
    }
    return Primary(depth);
  }
  int32_t Primary(int depth) {
    if (Take("(")) {
      int32_t inner = Choice(depth + 1);
      if (!Take(")")) failed_ = true;
      return failed_ ? -1 : inner;
    }
    if (Take("n")) return Add(Op::kN);
    Skip();
    size_t start = at_;
    uint64_t value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      // The bound is the largest value that still has room for one more digit up to 9, so
      // 18446744073709551609 is the greatest literal accepted. After a failure the digits are
      // still consumed, but the wrapped value is discarded.
      if (value > (UINT64_MAX - 9) / 10) failed_ = true;
      value = value * 10 + static_cast<uint64_t>(text_[at_++] - '0');
    }
    if (at_ == start) failed_ = true;
    return Add(Op::kNumber, -1, -1, -1, value);
  }

  std::string_view text_;
  std::vector<Node>& nodes_;
  size_t at_ = 0;
  bool failed_ = false;
};

// Node 0 is n, node 1 the number 1, and node 2, the root, compares them: a count of 1 gives form
// 0, a count of 5 gives form 1.
PluralRule::PluralRule() : nodes_{{Op::kN}, {Op::kNumber, 1}, {Op::kNotEqual, 0, 0, 1}}, root_(2) {}

std::optional<PluralRule> PluralRule::Parse(std::string_view forms) {
  // The text after "key =" up to the next ';', the key standing on its own
  // ("plural" is also the end of "nplurals").
  auto value = [&](std::string_view key) -> std::optional<std::string_view> {
    for (size_t at = forms.find(key); at != std::string_view::npos; at = forms.find(key, at + 1)) {
      if (at > 0 && forms[at - 1] != ' ' && forms[at - 1] != ';') continue;
      size_t equals = at + key.size();
      while (equals < forms.size() && forms[equals] == ' ') ++equals;
      if (equals >= forms.size() || forms[equals] != '=') continue;
      size_t end = forms.find(';', equals);
      if (end == std::string_view::npos) end = forms.size();
      return forms.substr(equals + 1, end - equals - 1);
    }
    return std::nullopt;
  };
  std::optional<std::string_view> count = value("nplurals");
  std::optional<std::string_view> expression = value("plural");
  if (!count || !expression) return std::nullopt;
  while (!count->empty() && count->front() == ' ') count->remove_prefix(1);
  while (!count->empty() && count->back() == ' ') count->remove_suffix(1);
  // At most two digits, so the number of forms lies between 1 and 99; zero is turned away below.
  if (count->empty() || count->size() > 2) return std::nullopt;
  size_t forms_count = 0;
  for (char c : *count) {
    if (c < '0' || c > '9') return std::nullopt;
    forms_count = forms_count * 10 + static_cast<size_t>(c - '0');
  }
  if (forms_count == 0) return std::nullopt;
  PluralRule rule;
  rule.nodes_.clear();
  rule.forms_ = forms_count;
  rule.root_ = Parser(*expression, rule.nodes_).Whole();
  if (rule.root_ < 0) return std::nullopt;
  return rule;
}

uint64_t PluralRule::FormOf(uint64_t n) const { return Evaluate(root_, n); }

uint64_t PluralRule::Evaluate(int32_t index, uint64_t n) const {
  const Node& node = nodes_[static_cast<size_t>(index)];
  // The operands are evaluated on call, so &&, || and ?: run only the side they need, as in C.
  auto a = [&] { return Evaluate(node.a, n); };
  auto b = [&] { return Evaluate(node.b, n); };
  switch (node.op) {
    case Op::kNumber:
      return node.value;
    case Op::kN:
      return n;
    case Op::kNot:
      return !a();
    case Op::kMul:
      return a() * b();
    // A division by zero, which no real rule has, gives 0.
    case Op::kDiv: {
      uint64_t d = b();
      return d == 0 ? 0 : a() / d;
    }
    case Op::kMod: {
      uint64_t d = b();
      return d == 0 ? 0 : a() % d;
    }
    case Op::kAdd:
      return a() + b();
    case Op::kSub:
      // Unsigned arithmetic wraps: for n = 1, n-2 is 18446744073709551615, so n-2<5 is false.
      return a() - b();
    case Op::kLess:
      return a() < b();
    case Op::kLessEqual:
      return a() <= b();
    case Op::kGreater:
      return a() > b();
    case Op::kGreaterEqual:
      return a() >= b();
    case Op::kEqual:
      return a() == b();
    case Op::kNotEqual:
      return a() != b();
    case Op::kAnd:
      return a() && b();
    case Op::kOr:
      return a() || b();
    case Op::kChoice:
      return a() ? b() : Evaluate(node.c, n);
  }
  return 0;
}

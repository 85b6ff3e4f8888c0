/*
 * Builds the step tree of a turtle program and walks it to produce line segments. StepArena makes
 * the nodes, folding turns, colours and widths together as it goes, so that a stretch without
 * lines is a single Effect however often it repeats. Walk then runs through the tree with its own
 * stack instead of recursion, updating the caller's turtle and passing lines to the sink. Steps
 * live in the arena, so a tree must be walked before Clear is called.
 */
#include "turtle_steps.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

namespace {

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
  // Dividing first finds the overflow without causing it; b is tested for zero to keep the
  // division valid.
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// Far beyond any page, yet small enough that no sum of lengths within the
// line limit leaves the range of a double.
constexpr double kLargest = 1e30;

// sin and cos of whole degrees, exact at the multiples of 90.
double SinDegrees(int32_t degrees) {
  // std::sin of pi is not quite 0, so without these cases a vertical or horizontal line would
  // drift slightly sideways.
  switch (degrees) {
    case 0:
    case 180:
      return 0;
    case 90:
      return 1;
    case 270:
      return -1;
    default:
      return std::sin(degrees * (std::numbers::pi / 180));
  }
}

double CosDegrees(int32_t degrees) { return SinDegrees((degrees + 90) % 360); }

}  // namespace

Step* StepArena::Allocate(Step::Kind kind) {
  // A full last block and an arena without blocks look the same here, because used_ starts at
  // kBlockSize. Blocks never move, so earlier pointers stay valid.
  if (used_ == kBlockSize) {
    blocks_.push_back(std::make_unique<Step[]>(kBlockSize));
    used_ = 0;
  }
  Step* step = &blocks_.back()[used_++];
  *step = Step{};
  step->kind = kind;
  return step;
}

void StepArena::Clear() {
  // The first block is kept for the next statement; pointers from before now refer to steps that
  // will be overwritten.
  if (blocks_.size() > 1) blocks_.resize(1);
  used_ = blocks_.empty() ? kBlockSize : 0;
}

const Step* StepArena::Draw(double length) {
  Step* draw = Allocate(Step::Kind::Draw);
  draw->length = length;
  draw->lines = 1;
  return draw;
}

const Step* StepArena::Effect(int32_t turn, Colour colour, double width) {
  Step* effect = Allocate(Step::Kind::Effect);
  effect->turn = turn;
  effect->colour = colour;
  effect->width = width;
  return effect;
}

const Step* StepArena::Turn(int32_t degrees) { return Effect(degrees, Colour::None, -1); }

const Step* StepArena::SetColour(Colour colour) { return Effect(0, colour, -1); }

const Step* StepArena::SetWidth(double width) { return Effect(0, Colour::None, width); }

// Two effects in a row are one; so a sequence never holds two side by side,
// and walking it costs at most twice the lines it draws.
const Step* StepArena::Sequence(const Step* first, const Step* second) {
  if (!first) return second;
  if (!second) return first;
  auto isEffect = [](const Step* step) { return step->kind == Step::Kind::Effect; };
  // The later colour and width win, and turns add up: 300 and 90 give 30.
  auto join = [this](const Step* a, const Step* b) {
    return Effect((a->turn + b->turn) % 360, b->colour != Colour::None ? b->colour : a->colour,
                  b->width >= 0 ? b->width : a->width);
  };
  if (isEffect(first) && isEffect(second)) return join(first, second);
  // The recursion goes one level deep at most, as what follows the leading effect of an existing
  // sequence does not itself start with one that could be joined.
  if (isEffect(first) && second->kind == Step::Kind::Sequence && isEffect(second->first))
    return Sequence(join(first, second->first), second->second);
  Step* sequence = Allocate(Step::Kind::Sequence);
  sequence->first = first;
  sequence->second = second;
  sequence->lines = SaturatingAdd(first->lines, second->lines);
  return sequence;
}

const Step* StepArena::Repeat(uint32_t count, const Step* body) {
  if (count == 0 || !body) return nullptr;
  if (count == 1) return body;
  // A body without lines is always one Effect, since Sequence joins two of them. Only its turn
  // depends on the count: 7 degrees 1000 times is 7 * 280 = 1960, which leaves 160.
  if (body->lines == 0) {
    int64_t turn = static_cast<int64_t>(body->turn) * (count % 360) % 360;
    return Effect(static_cast<int32_t>(turn), body->colour, body->width);
  }
  Step* repeat = Allocate(Step::Kind::Repeat);
  repeat->count = count;
  repeat->first = body;
  repeat->lines = SaturatingMultiply(count, body->lines);
  return repeat;
}

bool Walk(const Step* step, Turtle& turtle, SegmentSink& sink) {
  struct Pending {
    const Step* step;
    uint32_t remaining;
  };
  std::vector<Pending> pending;
  if (step) pending.push_back({step, 1});
  while (!pending.empty()) {
    const Step& next = *pending.back().step;
    // The entry goes before its children are pushed, so a chain through `second` does not deepen
    // the stack. Repeat never makes a count of 0, which would wrap around here.
    if (--pending.back().remaining == 0) pending.pop_back();
    switch (next.kind) {
      case Step::Kind::Draw: {
        Segment line{turtle.x, turtle.y, 0, 0, turtle.colour, turtle.width};
        // Sine goes with x because the heading is clockwise from up: at 90 degrees, a length of
        // 100 leads from (300, 400) to (400, 400).
        turtle.x += SinDegrees(turtle.heading) * next.length;
        turtle.y += CosDegrees(turtle.heading) * next.length;
        line.x2 = turtle.x;
        line.y2 = turtle.y;
        // The turtle has already moved when the sink refuses the line.
        if (!sink.Line(line)) return false;
        break;
      }
      case Step::Kind::Effect:
        turtle.heading = (turtle.heading + next.turn) % 360;
        if (next.colour != Colour::None) turtle.colour = next.colour;
        if (next.width >= 0) turtle.width = next.width;
        break;
      case Step::Kind::Sequence:
        // The second step is pushed first so that the first comes off the stack before it.
        pending.push_back({next.second, 1});
        pending.push_back({next.first, 1});
        break;
      case Step::Kind::Repeat:
        pending.push_back({next.first, next.count});
        break;
    }
  }
  return true;
}

double Magnitude(std::string_view digits) {
  // Digits that are all zeros leave an empty view; from_chars then fails and value stays 0.
  std::string_view significant =
      digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (significant.size() > 30) return kLargest;
  double value = 0;
  std::from_chars(significant.data(), significant.data() + significant.size(), value);
  return std::min(value, kLargest);
}

int32_t Degrees(std::string_view digits) {
  int32_t degrees = 0;
  // Reducing at every digit keeps the number below 3600 however long the text is: 725 goes 7, 72,
  // 5.
  for (char digit : digits) degrees = (degrees * 10 + (digit - '0')) % 360;
  return degrees;
}

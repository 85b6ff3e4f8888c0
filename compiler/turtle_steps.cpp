/*
 * Builds a program's statements into a tree of steps and walks it, sending lines and other effects
 * to a sink. Each step knows how many lines it draws; one that draws none also carries its whole
 * effect on heading, colour and width. Walk can then apply such a step at once, however often it
 * repeats, unless the sink wants each statement listed. StepArena owns the steps, and its Clear
 * ends the life of them all, so a tree must be walked before that.
 */
#include "turtle_steps.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

namespace {

// Line counts stop at the maximum rather than wrap round: a count wrapped to 0 would make Walk
// take a stretch that draws for one that does not.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// Far beyond any page, yet small enough that no sum of lengths within the
// line limit leaves the range of a double.
constexpr double kLargest = 1e30;

// sin and cos of whole degrees, exact at the multiples of 90.
double SinDegrees(int32_t degrees) {
  // std::sin of pi is not quite 0, so without these cases a line straight up or across would drift
  // sideways a little.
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

// A turn of `degrees` made `times` times, reduced to 0 to 359.
int32_t TimesTurn(int32_t degrees, uint32_t times) {
  // 360 equal turns of whole degrees lead back to the start, so only the rest of `times` counts: 5
  // turns of 90 give 450, which is 90.
  return static_cast<int32_t>(static_cast<int64_t>(degrees) * (times % 360) % 360);
}

}  // namespace

Step* StepArena::Allocate(Step::Kind kind) {
  if (used_ == kBlockSize) {
    // Each block is an allocation of its own, so steps handed out earlier stay where they are when
    // another is added.
    blocks_.push_back(std::make_unique<Step[]>(kBlockSize));
    used_ = 0;
  }
  Step* step = &blocks_.back()[used_++];
  *step = Step{};
  step->kind = kind;
  return step;
}

void StepArena::Clear() {
  // One block is kept for the next statement; Allocate resets each step it hands out again. With
  // no block, used_ is set to full, so that the next Allocate makes one.
  if (blocks_.size() > 1) blocks_.resize(1);
  used_ = blocks_.empty() ? kBlockSize : 0;
}

const Step* StepArena::Draw(double length, const StatementPlace& place) {
  Step* draw = Allocate(Step::Kind::Draw);
  draw->length = length;
  draw->lines = 1;
  draw->place = place;
  return draw;
}

// A turn of 0, Colour::None and a negative width each mean no change. Width 0 is a real pen width
// and cannot serve for that.
const Step* StepArena::Effect(int32_t turn, Colour colour, double width,
                              const StatementPlace& place) {
  Step* effect = Allocate(Step::Kind::Effect);
  effect->turn = turn;
  effect->colour = colour;
  effect->width = width;
  effect->place = place;
  return effect;
}

const Step* StepArena::Turn(int32_t degrees, const StatementPlace& place) {
  return Effect(degrees, Colour::None, -1, place);
}

const Step* StepArena::SetColour(Colour colour, const StatementPlace& place) {
  return Effect(0, colour, -1, place);
}

const Step* StepArena::SetWidth(double width, const StatementPlace& place) {
  return Effect(0, Colour::None, width, place);
}

// Two stretches that draw no line, one after the other, as one.
const Step* StepArena::Joined(const Step* first, const Step* second) {
  Step* joined = Allocate(Step::Kind::Sequence);
  joined->first = first;
  joined->second = second;
  // Turns add up, 300 and 90 giving 30, while for colour and width the later setting wins. The two
  // parts are kept as well, for a walk that lists each statement.
  joined->turn = (first->turn + second->turn) % 360;
  joined->colour = second->colour != Colour::None ? second->colour : first->colour;
  joined->width = second->width >= 0 ? second->width : first->width;
  return joined;
}

// Stretches that draw no line are joined; so a sequence never holds two
// side by side, and walking it costs at most twice the lines it draws.
const Step* StepArena::Sequence(const Step* first, const Step* second) {
  // Null is an empty stretch, such as a repeat of 0 times.
  if (!first) return second;
  if (!second) return first;
  if (first->lines == 0 && second->lines == 0) return Joined(first, second);
  // The parser joins from the back, so `second` may already begin with a stretch without lines: RE
  // 90 before (STIFT 2, VW 10) becomes ((RE 90, STIFT 2), VW 10).
  if (first->lines == 0 && second->kind == Step::Kind::Sequence && second->first->lines == 0)
    return Sequence(Joined(first, second->first), second->second);
  Step* sequence = Allocate(Step::Kind::Sequence);
  sequence->first = first;
  sequence->second = second;
  sequence->lines = SaturatingAdd(first->lines, second->lines);
  return sequence;
}

const Step* StepArena::Repeat(uint32_t count, const Step* body) {
  // Walk counts runs down before testing for 0, so a count of 0 must never reach it.
  if (count == 0 || !body) return nullptr;
  if (count == 1) return body;
  Step* repeat = Allocate(Step::Kind::Repeat);
  repeat->count = count;
  repeat->first = body;
  repeat->lines = SaturatingMultiply(count, body->lines);
  // Setting a colour or width again changes nothing; only the turn depends on the count.
  if (body->lines == 0) {
    repeat->turn = TimesTurn(body->turn, count);
    repeat->colour = body->colour;
    repeat->width = body->width;
  }
  return repeat;
}

namespace {

// The effect of `times` runs of a step that draws no line.
void Apply(const Step& effect, uint32_t times, Turtle& turtle) {
  turtle.heading = (turtle.heading + TimesTurn(effect.turn, times)) % 360;
  if (effect.colour != Colour::None) turtle.colour = effect.colour;
  if (effect.width >= 0) turtle.width = effect.width;
}

}  // namespace

bool Walk(const Step* step, Turtle& turtle, StepSink& sink) {
  struct Pending {
    const Step* step;
    uint32_t remaining;
  };
  // A stack of its own in place of recursion, so deeply nested repeats do not use up the call
  // stack.
  std::vector<Pending> pending;
  if (step) pending.push_back({step, 1});
  while (!pending.empty()) {
    const Step& next = *pending.back().step;
    // Asked anew at each step: once the list is cut in the middle of a repeat, the runs still left
    // are applied in one go.
    if (next.lines == 0 && !sink.Lists()) {
      Apply(next, pending.back().remaining, turtle);
      pending.pop_back();
      continue;
    }
    // Popped as its last run begins, so a long chain of sequences does not pile up. `next` refers
    // to the step in the arena, not to this entry, and outlives the pop.
    if (--pending.back().remaining == 0) pending.pop_back();
    switch (next.kind) {
      case Step::Kind::Draw: {
        Segment line{turtle.x, turtle.y, 0, 0, turtle.colour, turtle.width};
        // Heading 0 points up and 90 to the right, hence the sine for x and the cosine for y.
        line.x2 = turtle.x + SinDegrees(turtle.heading) * next.length;
        line.y2 = turtle.y + CosDegrees(turtle.heading) * next.length;
        // The turtle moves only once the sink has taken the line, so after a refusal it still
        // stands at the end of the last one drawn.
        if (!sink.Line(line, next.place)) return false;
        turtle.x = line.x2;
        turtle.y = line.y2;
        break;
      }
      case Step::Kind::Effect: {
        Turtle after = turtle;
        Apply(next, 1, after);
        if (!sink.Statement(next, after)) return false;
        turtle = after;
        break;
      }
      case Step::Kind::Sequence:
        // The second part goes in first, so that the first comes out on top.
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
  // Leading zeros would spoil the length test below. Nothing is left of "000", and the value stays
  // 0.
  std::string_view significant =
      digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (significant.size() > 30) return kLargest;
  double value = 0;
  std::from_chars(significant.data(), significant.data() + significant.size(), value);
  return std::min(value, kLargest);
}

int32_t Degrees(std::string_view digits) {
  int32_t degrees = 0;
  // Reduced at each digit, so a number of any length fits: "450" goes 4, 45, 90.
  for (char digit : digits) degrees = (degrees * 10 + (digit - '0')) % 360;
  return degrees;
}

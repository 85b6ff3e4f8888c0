// A turtle program as a tree of steps for drawing it. Every stretch that
// draws no line also knows its effect as a whole, so that a repeat costs
// the lines it draws, not its count, unless its statements are wanted one
// by one.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The five colours by their index; the PostScript's components of 255 act
// as full intensity.
enum class Colour : int8_t { None = -1, Blau, Rot, Gruen, Gelb, Schwarz };

// Where a statement begins in the source: its LINE and COLUMN, from 1, and
// its number among the program's statements that draw or turn or set a
// colour or a pen, from 0 in source order.
struct StatementPlace {
  uint64_t number = 0;
  uint64_t line = 0;
  uint64_t column = 0;
};

struct Step {
  enum class Kind : uint8_t { Draw, Effect, Sequence, Repeat };

  Kind kind;
  uint64_t lines = 0;  // how many the step draws, saturated at UINT64_MAX
  // Draw: the length.
  double length = 0;
  // A step that draws no line, any kind: its effect as a whole; the turn
  // in degrees, 0 to 359, then the colour and the pen width set last, if
  // any (a negative width: none). An Effect is one RE, FARBE or STIFT.
  int32_t turn = 0;
  Colour colour = Colour::None;
  double width = -1;
  // Sequence: first then second. Repeat: first `count` times.
  uint32_t count = 0;
  const Step* first = nullptr;
  const Step* second = nullptr;
  // Draw and Effect: the statement.
  StatementPlace place;
};

// Owns the steps of one statement; nullptr stands for a step that does
// nothing.
class StepArena {
 public:
  const Step* Draw(double length, const StatementPlace& place);
  const Step* Turn(int32_t degrees, const StatementPlace& place);  // 0 to 359
  const Step* SetColour(Colour colour, const StatementPlace& place);
  const Step* SetWidth(double width, const StatementPlace& place);
  const Step* Sequence(const Step* first, const Step* second);
  const Step* Repeat(uint32_t count, const Step* body);
  // Frees every step made so far for reuse.
  void Clear();

 private:
  Step* Allocate(Step::Kind kind);
  const Step* Effect(int32_t turn, Colour colour, double width, const StatementPlace& place);
  const Step* Joined(const Step* first, const Step* second);

  static constexpr size_t kBlockSize = 1024;
  std::vector<std::unique_ptr<Step[]>> blocks_;
  size_t used_ = kBlockSize;  // in the last block
};

// A line from (x1, y1) to (x2, y2) in PostScript's coordinates.
struct Segment {
  double x1, y1, x2, y2;
  Colour colour;
  double width;
};

// The turtle as the PostScript prologue sets it up: at (300, 400), heading
// up the page, black, with PostScript's pen width of 1.
struct Turtle {
  double x = 300;
  double y = 400;
  int32_t heading = 0;  // degrees clockwise from up, 0 to 359
  Colour colour = Colour::Schwarz;
  double width = 1;
};

// Hears what a walk does. A false answer stops the walk before the line or
// the statement it was told of: the turtle stays where it was.
class StepSink {
 public:
  virtual bool Line(const Segment& segment, const StatementPlace& place) = 0;
  // Whether the statements that draw no line are wanted one by one; while
  // they are not, each stretch of them takes one step.
  virtual bool Lists() const = 0;
  // One such statement, `effect`, leaving the turtle as `after`.
  virtual bool Statement(const Step& effect, const Turtle& after) = 0;

 protected:
  ~StepSink() = default;
};

// Moves the turtle through `step`, telling `sink`; false once the sink has
// stopped it. Memory is bounded by the nesting of the tree.
bool Walk(const Step* step, Turtle& turtle, StepSink& sink);

// The value of a NUMBER's digits as a length or a width, and as a turn
// reduced to 0 to 359 degrees.
double Magnitude(std::string_view digits);
int32_t Degrees(std::string_view digits);

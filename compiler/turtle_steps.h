// A turtle program as a tree of steps for drawing it, with every stretch
// that draws no line folded into one step: a repeat costs the lines it
// draws, not its count.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The five colours by their index; the PostScript's components of 255 act
// as full intensity.
enum class Colour : int8_t { None = -1, Blau, Rot, Gruen, Gelb, Schwarz };

struct Step {
  enum class Kind : uint8_t { Draw, Effect, Sequence, Repeat };

  Kind kind;
  uint64_t lines = 0;  // how many the step draws, saturated at UINT64_MAX
  // Draw: the length.
  double length = 0;
  // Effect: the turn in degrees, 0 to 359, then the colour and the pen
  // width set last, if any (a negative width: none).
  int32_t turn = 0;
  Colour colour = Colour::None;
  double width = -1;
  // Sequence: first then second. Repeat: first `count` times.
  uint32_t count = 0;
  const Step* first = nullptr;
  const Step* second = nullptr;
};

// Owns the steps of one statement; nullptr stands for a step that does
// nothing.
class StepArena {
 public:
  const Step* Draw(double length);
  const Step* Turn(int32_t degrees);  // 0 to 359
  const Step* SetColour(Colour colour);
  const Step* SetWidth(double width);
  const Step* Sequence(const Step* first, const Step* second);
  const Step* Repeat(uint32_t count, const Step* body);
  // Frees every step made so far for reuse.
  void Clear();

 private:
  Step* Allocate(Step::Kind kind);
  const Step* Effect(int32_t turn, Colour colour, double width);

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

class SegmentSink {
 public:
  // False once no further lines are wanted.
  virtual bool Line(const Segment& segment) = 0;

 protected:
  ~SegmentSink() = default;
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

// Moves the turtle through `step`, handing each line to `sink` until the
// sink wants no more; false then. Memory is bounded by the nesting of the
// tree.
bool Walk(const Step* step, Turtle& turtle, SegmentSink& sink);

// The value of a NUMBER's digits as a length or a width, and as a turn
// reduced to 0 to 359 degrees.
double Magnitude(std::string_view digits);
int32_t Degrees(std::string_view digits);

// The statements a drawing ran, one by one, for a page that steps through
// it: the metadata's data-statements, the places of the statements that
// ran ("LINE:COLUMN", separated by blanks), numbered from 0 in the order
// they first ran; and data-steps, one entry for each statement run, in
// order and separated by blanks: the statement's number, then what it did.
//   7          a VW: it drew the next <line>
//   7h90       a RE: the heading after it, 0 to 359
//   7c#ff0000  a FARBE: the colour of the lines after it
//   7w2.5      a STIFT: the stroke-width of the lines after it
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "turtle_steps.h"

class StepList {
 public:
  // At most `most` entries; a run that goes on beyond them leaves the list
  // cut.
  explicit StepList(uint64_t most) : most_(most) {}

  // One statement to list, and what listing it adds to the text.
  struct Entry {
    StatementPlace place;
    bool known;      // in data-statements already
    uint64_t index;  // its number there
    std::string what;
    size_t size;
  };

  // False once a statement that ran could not be listed: no more are.
  bool Lists() const { return !cut_; }
  bool cut() const { return cut_; }

  // The entry of a line drawn by the statement at `place`; nullopt when
  // the list takes no more.
  std::optional<Entry> LineEntry(const StatementPlace& place) const;
  // The entry of `effect`, an RE, FARBE or STIFT, leaving the turtle as
  // `after`.
  std::optional<Entry> EffectEntry(const Step& effect, const Turtle& after) const;
  // A statement ran: listed by its entry, or, for want of one, the list is
  // cut.
  void Add(const std::optional<Entry>& entry);

  std::string_view places() const { return places_; }
  std::string_view steps() const { return steps_; }

 private:
  std::optional<Entry> EntryOf(const StatementPlace& place, std::string what) const;

  uint64_t most_;
  uint64_t entries_ = 0;
  bool cut_ = false;
  // The statements listed, by their numbers in the source, in the order
  // they first ran: a program runs each statement first after those before
  // it, so the order is rising and a statement's place in it is its number
  // in the list.
  std::vector<uint64_t> listed_;
  std::string places_;
  std::string steps_;
};

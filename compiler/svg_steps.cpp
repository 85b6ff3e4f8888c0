/*
 * Builds the two lists of the metadata as text, in two stages: EntryOf works out an entry and its
 * size without changing anything, and Add appends it. The caller can thus weigh the size against
 * its limit first. That size must match, byte for byte, what Add then appends.
 */
#include "svg_steps.h"

#include <algorithm>
#include <charconv>

#include "svg_writer.h"

namespace {

size_t Digits(uint64_t value) {
  size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

void AppendDecimal(std::string& to, uint64_t value) {
  char digits[20];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  to.append(digits, static_cast<size_t>(end - digits));
}

}  // namespace

std::optional<StepList::Entry> StepList::EntryOf(const StatementPlace& place,
                                                 std::string what) const {
  if (cut_ || entries_ == most_) return std::nullopt;
  // The listed numbers rise, so one not listed yet lands at the end, and its index is the next
  // free one.
  auto listed = std::lower_bound(listed_.begin(), listed_.end(), place.number);
  Entry entry{place, listed != listed_.end() && *listed == place.number,
              static_cast<uint64_t>(listed - listed_.begin()), std::move(what), 0};
  // Counts the blank before the entry too: a later "7h90" takes 1 + 1 + 3 = 5 bytes.
  entry.size = (steps_.empty() ? 0 : 1) + Digits(entry.index) + entry.what.size();
  if (!entry.known)
    entry.size += (places_.empty() ? 0 : 1) + Digits(place.line) + 1 + Digits(place.column);
  return entry;
}

std::optional<StepList::Entry> StepList::LineEntry(const StatementPlace& place) const {
  return EntryOf(place, "");
}

std::optional<StepList::Entry> StepList::EffectEntry(const Step& effect,
                                                     const Turtle& after) const {
  std::string what;
  if (effect.colour != Colour::None) {
    what = "c";
    what += ColourValue(effect.colour);
  } else if (effect.width >= 0) {
    what = "w" + NumberText(StrokeWidth(effect.width));
  } else {
    // Only a turn is left, even one of 0 degrees.
    what = "h" + std::to_string(after.heading);
  }
  return EntryOf(effect.place, std::move(what));
}

void StepList::Add(const std::optional<Entry>& entry) {
  if (!entry) {
    cut_ = true;
    return;
  }
  if (!entry->known) {
    listed_.push_back(entry->place.number);
    if (!places_.empty()) places_ += ' ';
    AppendDecimal(places_, entry->place.line);
    places_ += ':';
    AppendDecimal(places_, entry->place.column);
  }
  if (!steps_.empty()) steps_ += ' ';
  AppendDecimal(steps_, entry->index);
  steps_ += entry->what;
  ++entries_;
}

#include "svg_steps.h"

#include "svg_writer.h"

std::optional<StepList::Entry> StepList::EntryOf(const StatementPlace& place, bool draws,
                                                 std::string_view what) const {
  if (cut_ || (!draws && effects_ == mostEffects_)) return std::nullopt;
  Entry entry{place.number, draws, "", steps_.empty() ? "" : " "};
  auto listed = listed_.find(place.number);
  uint64_t number = listed_.size();
  if (listed != listed_.end()) {
    number = listed->second;
  } else {
    if (!places_.empty()) entry.place = " ";
    entry.place += std::to_string(place.line) + ":" + std::to_string(place.column);
  }
  entry.step += std::to_string(number);
  entry.step += what;
  return entry;
}

std::optional<StepList::Entry> StepList::LineEntry(const StatementPlace& place) const {
  return EntryOf(place, true, "");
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
    what = "h" + std::to_string(after.heading);
  }
  return EntryOf(effect.place, false, what);
}

void StepList::Add(const std::optional<Entry>& listed) {
  if (!listed) {
    cut_ = true;
    return;
  }
  const Entry& entry = *listed;
  if (!entry.place.empty()) {
    uint64_t number = listed_.size();
    listed_.emplace(entry.statement, number);
    places_ += entry.place;
  }
  steps_ += entry.step;
  if (!entry.draws) ++effects_;
}

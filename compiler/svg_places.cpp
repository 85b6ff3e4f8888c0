/*
 * Turns a keyword's offset into a line and column by counting on from the keyword before it, so
 * calls must come in source order.
 */
#include "svg_places.h"

#include "source_text.h"

StatementPlace StatementPlaces::Next(std::string_view keyword) {
  size_t target = static_cast<size_t>(keyword.data() - text_.data());
  for (size_t i = offset_; i < target; ++i) {
    char c = text_[i];
    if (c == '\r' || c == '\n') {
      ++place_.line;
      place_.column = 1;
      // Skips the LF of a CR LF, so that the pair is one line end.
      if (c == '\r' && i + 1 < target && text_[i + 1] == '\n') ++i;
    } else {
      ++place_.column;
    }
  }
  offset_ = target;
  if (file_ && offset_ - forgotten_ >= kForgetStep) {
    file_->Forget(text_.substr(forgotten_, offset_ - forgotten_));
    forgotten_ = offset_;
  }
  place_.number = statements_++;
  return place_;
}

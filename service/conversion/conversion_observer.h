// Hears of each conversion as it ends, for whoever counts them (the
// metrics), so that the converter needs to know nothing of how they are
// counted or shown.
#pragma once

#include "conversion_result.h"

class ConversionObserver {
 public:
  virtual ~ConversionObserver() = default;
  // Called once for each conversion asked for, with why it made no PDF
  // (nullopt: it did); on the thread that asked, several at once.
  virtual void Converted(const ConversionTimes& times, std::optional<Reason> failure) = 0;
};

// Hears what the front does with each connection, for whoever counts it
// (the metrics), so that the front needs to know nothing of how it is
// counted or shown.
#pragma once

#include <string_view>

#include "reason.h"

// Called on the front's event loop and its workers, several at once.
class FrontObserver {
 public:
  virtual ~FrontObserver() = default;
  // A request to `target`, as it was received, was answered with `status`.
  virtual void Answered(std::string_view target, int status) = 0;
  // A connection was refused before a request was answered: kPerPeer,
  // kSlowClient, kTooManyFields and kHeadTooLong, and kRefusedByLibrary
  // for the heads the HTTP library answers itself (above its memory,
  // malformed, an unknown version) without saying why.
  virtual void Refused(Reason reason) = 0;
};

// Hears what the front does with each connection, for whoever counts it
// (the metrics), so that the front needs to know nothing of how it is
// counted or shown.
#pragma once

#include <cstddef>
#include <string_view>

// Connections refused before a request was answered. The HTTP library
// answers some heads itself (above its memory, malformed, an unknown
// version) without saying why: those are kByLibrary.
enum class ConnectionRefusal { kPerPeer, kSlow, kHeadTooLarge, kByLibrary };
constexpr size_t kRefusals = 4;

// Called on the front's event loop and its workers, several at once.
class FrontObserver {
 public:
  virtual ~FrontObserver() = default;
  // A request to `target`, as it was received, was answered with `status`.
  virtual void Answered(std::string_view target, int status) = 0;
  virtual void Refused(ConnectionRefusal kind) = 0;
};

/*
 * Supplies the clock that reads system time and the fixed text for each ClassFault.
 */
#include "class_store.h"

namespace {

class SystemClock : public ClassClock {
 public:
  ClassTime Now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

const ClassClock& WallClock() {
  // Made on the first call, which C++ guards against concurrent callers, and kept until the
  // program exits, so callers may hold the reference.
  static const SystemClock clock;
  return clock;
}

const char* ClassFaultName(ClassFault fault) {
  // With no default case, a compiler that checks switches can point out an enumerator added
  // without a name. The return after the switch serves values outside the enumeration.
  switch (fault) {
    case ClassFault::kNone:
      return "none";
    case ClassFault::kUnknown:
      return "unknown_class";
    case ClassFault::kClosed:
      return "class_closed";
    case ClassFault::kDeleted:
      return "class_deleted";
    case ClassFault::kExpired:
      return "class_expired";
    case ClassFault::kWrongToken:
      return "wrong_token";
    case ClassFault::kTooSoon:
      return "too_soon";
    case ClassFault::kFull:
      return "class_full";
    case ClassFault::kTooManyClasses:
      return "too_many_classes";
    case ClassFault::kBadTitle:
      return "bad_title";
    case ClassFault::kBadTask:
      return "bad_task";
    case ClassFault::kBadName:
      return "bad_name";
    case ClassFault::kBadPupilKey:
      return "bad_pupil_key";
    case ClassFault::kCodeTooLarge:
      return "code_too_large";
    case ClassFault::kBadCode:
      return "bad_code";
    case ClassFault::kBadDrawing:
      return "bad_drawing";
  }
  return "unknown";
}

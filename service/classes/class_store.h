// Where a class's drawings are kept: the classes a teacher makes, the
// latest hand-in of each pupil, and what is left of a class that went, so
// that it is told apart from an id nobody made. The routes see only this
// interface; a test gives them a fake, the program one of the SQL engines.
// Every operation is keyed by the class's id, and a teacher's operations
// check the token against that class alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using ClassTime = std::chrono::system_clock::time_point;

// The time the store goes by: the wall clock, or a test's.
class ClassClock {
 public:
  virtual ~ClassClock() = default;
  virtual ClassTime Now() const = 0;
};
const ClassClock& WallClock();

struct ClassLimits {
  unsigned handins = 500;             // pupils with a hand-in, per class
  size_t codeBytes = 64 * 1024;       // a hand-in's code, and a class's starting code
  size_t drawingBytes = 1024 * 1024;  // a hand-in's SVG or mistake
  unsigned nameChars = 40;            // a pupil's name, in characters
  unsigned titleChars = 80;
  unsigned taskChars = 2000;
  std::chrono::seconds handinGap{5};          // between two hand-ins of one pupil key
  std::chrono::seconds keep{14 * 24 * 3600};  // from a class's making to its expiry
  unsigned classesPerHour = 10;               // new classes per client key
};

// Why an operation did not happen. Failures of the database itself are
// thrown as SqlError instead: the routes answer those as unavailable.
enum class ClassFault {
  kNone,
  kUnknown,         // no such class, or it went so long ago that nothing of it is left
  kClosed,          // the teacher closed it: no hand-ins until it is reopened
  kDeleted,         // the teacher deleted it
  kExpired,         // older than the keeping time: gone with its hand-ins
  kWrongToken,      // not the teacher's token of this class
  kTooSoon,         // this pupil key handed in less than the gap ago
  kFull,            // the class has hand-ins of as many pupils as it may
  kTooManyClasses,  // this client made as many classes as it may in an hour
  kBadTitle,        // empty, too long, or not text
  kBadTask,         // too long, or not text
  kBadName,         // empty, too long, or holding control characters or not text
  kBadPupilKey,     // not 16 to 64 letters, digits, '-' or '_'
  kCodeTooLarge,    // more than codeBytes
  kBadCode,         // not UTF-8, or holding a NUL
  kBadDrawing,      // the SVG or the mistake: more than drawingBytes, or not text
};
// A stable name for logs, metrics and a JSON answer's error code: "too_soon".
const char* ClassFaultName(ClassFault fault);

// What an operation gives: a value, or why there is none.
template <typename T>
struct Found {
  ClassFault fault = ClassFault::kNone;
  std::chrono::seconds retryAfter{0};  // for kTooSoon and kTooManyClasses
  T value{};
  explicit operator bool() const { return fault == ClassFault::kNone; }
};

struct NewClass {
  std::string title;
  std::string task;       // may be empty
  std::string startCode;  // may be empty
  std::string client;     // the client key of whoever makes it, for the hourly limit
};

struct ClassInfo {
  std::string id;        // 20 characters, for links
  std::string joinCode;  // 6 characters, unique among the classes not gone
  std::string title;
  std::string task;
  std::string startCode;
  ClassTime made;
  ClassTime expires;
  bool open = true;
  unsigned pupils = 0;                  // with a hand-in
  std::optional<ClassTime> lastHandIn;  // of any pupil
};

struct MadeClass {
  ClassInfo info;
  std::string teacherToken;  // 32 hex digits; the store keeps only its hash
};

struct NewHandIn {
  std::string classId;
  std::string pupilKey;  // made by the pupil's page; the same key replaces its hand-in
  std::string name;
  std::string code;
  std::string svg;      // the compiled drawing, or empty when
  std::string mistake;  // the code does not compile: what is wrong
};

struct HandInReceipt {
  unsigned count = 0;  // hand-ins of this pupil key so far, this one included
  ClassTime at;
};

struct HandedIn {
  std::string pupilKey;
  std::string name;
  std::string code;
  std::string svg;
  std::string mistake;
  unsigned count = 0;
  ClassTime first;  // the first hand-in of this pupil key
  ClassTime at;     // the latest, the one kept
};

// The operations are safe to call from several threads at once.
class ClassStore {
 public:
  virtual ~ClassStore() = default;

  // A new open class with a new id, join code and teacher token.
  virtual Found<MadeClass> Make(const NewClass& wanted) = 0;
  // What pupils see of a class: by its id, or by its join code as typed
  // (any case, spaces and dashes ignored). A closed class is found, not
  // open; a gone one is not found, and says why.
  virtual Found<ClassInfo> Class(std::string_view id) = 0;
  virtual Found<ClassInfo> Join(std::string_view code) = 0;
  // Keeps a pupil's hand-in in place of that pupil key's earlier one.
  virtual Found<HandInReceipt> HandIn(const NewHandIn& handIn) = 0;
  // The latest hand-in of each pupil, by name, then by the first hand-in;
  // with `since`, only those handed in after it.
  virtual Found<std::vector<HandedIn>> HandIns(std::string_view classId, std::string_view token,
                                               std::optional<ClassTime> since = std::nullopt) = 0;
  // Closes or reopens the class for hand-ins.
  virtual ClassFault SetOpen(std::string_view classId, std::string_view token, bool open) = 0;
  // Deletes the class and its hand-ins now.
  virtual ClassFault Delete(std::string_view classId, std::string_view token) = 0;
  // Deletes the classes past their keeping time with their hand-ins, each
  // in a transaction of its own, and forgets what is older than the limits
  // need. Gives how many classes it deleted.
  virtual unsigned Expire() = 0;
  virtual unsigned OpenClasses() = 0;
};

// Why a request is refused or a job fails, as one name the layers share:
// the front, the converter, the store and the pages name a reason, with
// the typed values its message needs, and never word it. The app alone
// words it, from one table of a row for each (app/reason_table.cpp): its
// status, title, message, Retry-After, /readyz words and metrics label.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

enum class Reason {
  // A head refused before its body is read.
  kTooManyFields,
  kHeadTooLong,
  kNoLength,
  kBadLength,
  kBodyTooLarge,
  kBadField,
  kNoHost,
  kMalformedHead,
  kBadVersion,
  // A connection past --max-per-peer, answered 503 with Retry-After.
  kPerPeer,
  // Connections closed unanswered.
  kSlowClient,
  kRefusedByLibrary,
  // The front's own trouble.
  kNoRoomForUpload,
  kUploadNotWritable,
  kUploadCut,
  kStoppedMidUpload,
  kOutOfMemory,
  kHandlerFailed,
  kNoWorker,
  kFileGone,
  kNoFileLeft,
  kNoMemoryLeft,
  // What a request to the pages lacks.
  kBadHost,
  kNoUploadField,
  kNoFileChosen,
  kNoSourceField,
  kEmptySource,
  kPreviewTooLong,
  kNoPreviewSource,
  kNoPreviews,
  kZipIds,
  kZipMissing,
  kZipTooLarge,
  kJoinedTooLarge,
  kBadResolution,
  kLinkExpired,
  kPageNotFound,
  // A conversion refused, or its run stopped, for the service's sake.
  kQueueFull,
  kDraining,
  kNoSlotInTime,
  kTooBusyToFinish,
  kOutOfDisk,
  kStoreNotWritable,
  kStoreOutOfDisk,
  kStoreFull,
  kAbandoned,
  kNoWorkFolder,
  kSourceNotStored,
  kPdfNotStored,
  kGhostscriptNotStarted,
  kIsolationFailed,
  kCompilerNotStarted,
  kStopped,
  // A conversion that failed on the file.
  kTimedOut,
  kProcessorTime,
  kPdfTooLarge,
  kTooManyPages,
  kTooMuchDisk,
  kPostScriptTooLarge,
  kGhostscriptSignal,
  kCompilerSignal,
  kPostScriptError,
  kUnknownPostScriptError,
  kUnknownPostScriptErrorIn,
  kGhostscriptReported,
  kGhostscriptExit,
  kCompilerExit,
  kCompileError,
  kNoPostScriptMade,
  kNoCompletePdf,
  // An upload that is plainly no PostScript.
  kPngImage,
  kJpegImage,
  kGifImage,
  kTiffImage,
  kRiffFile,
  kZipArchive,
  kGzipArchive,
  kBzip2Archive,
  kXzArchive,
  kSevenZipArchive,
  kProgram,
  kBinaryFile,
  kTextFile,
  // Told by /readyz alone.
  kGhostscriptDoesNotRun,
  kWorkFolderNotWritable,
  // A preview not drawn.
  kPreviewBusy,
  kPreviewTooSlow,
  kSvgTooLarge,
  kNoDrawing,
  kCodeNotStored,
  // A class's routes.
  kCrossSite,
  kClassesUnavailable,
  kClassUnknown,
  kClassClosed,
  kClassDeleted,
  kClassExpired,
  kNotTheTeacher,
  kHandInTooSoon,
  kClassFull,
  kTooManyClasses,
  kTooManyWrongCodes,
  kBadClassTitle,
  kBadClassTask,
  kBadPupilName,
  kBadPupilKey,
  kHandInTooLarge,
  kBadHandInCode,
  kDrawingTooLarge,
  kNothingHandedIn,
};
inline constexpr size_t kReasons = static_cast<size_t>(Reason::kNothingHandedIn) + 1;

// The typed values a reason's message is formatted with, each written the
// way its kind is: a count as a number, a size as "64 MB", seconds as
// "60 seconds" or "2 minutes", and text (a name, a list) as it is.
struct Count {
  uint64_t value = 0;
  friend bool operator==(const Count&, const Count&) = default;
};
struct Bytes {
  uint64_t value = 0;
  friend bool operator==(const Bytes&, const Bytes&) = default;
};
using Argument = std::variant<Count, Bytes, std::chrono::seconds, std::string>;

// A reason with its message's arguments, in the order the message
// numbers them ({1}, {2}).
struct Problem {
  Reason reason = Reason::kHandlerFailed;
  std::vector<Argument> arguments{};
  friend bool operator==(const Problem&, const Problem&) = default;
};

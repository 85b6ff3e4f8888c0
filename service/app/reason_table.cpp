/*
 * Turns the reason for a refusal or failure into what an answer says about it: a status, a waiting
 * time, a title and a message in the reader's language. A Problem brings its Reason and the
 * arguments for the message's placeholders. The Reason is the index into one constant table, whose
 * order is checked while compiling; the row's English message is translated first and filled in
 * after. PostScript errors go through a second table, searched by the error's name, and fall back
 * to a row of the first. Both tables are constants, so no set-up or lock comes before a lookup.
 */
#include "reason_table.h"

#include <algorithm>
#include <array>

#include "message.h"
#include "words.h"

namespace {

// Titles and labels that several rows share.
constexpr const char* kBadRequest = N_("Bad request");
// The title of both rows about the request's head, which also share the status 431 and the label
// they are counted under; only their reasons and codes differ.
constexpr const char* kTooLargeHead = N_("Request header fields too large");
// Both rows fill the same two placeholders, so a Problem of either reason brings the number of
// fields first and the size second, whichever of the two limits was passed.
constexpr const char* kHeadMessage = N_("The request's head may hold at most {1} fields and {2}.");
// Said whatever ran short: connections from one address, open files, memory for answers, places in
// the queue or job slots. The message tells them apart.
constexpr const char* kBusy = N_("The service is busy");
// Shared by an upload that finds no room and a conversion that meets a full work folder; only the
// second is counted among the conversions.
constexpr const char* kOutOfDiskTitle = N_("The service is out of disk space");
// A title, so it has no full stop. The message of kSourceNotStored is the same sentence with one,
// which makes it a separate text to translate.
constexpr const char* kCannotStoreUpload = N_("The service cannot store the upload");
// For an upload that came as the instance stopped and for a draining instance. kNoWorker and
// kStopped are about stopping too, but have titles of their own.
constexpr const char* kStopping = N_("The service is stopping");
// The cause is the service, not the file: the rows under this title are 503 and ask for another
// try, while those under kFailed are 422 and do not.
constexpr const char* kCannotConvert = N_("The service cannot convert now");
constexpr const char* kFailed = N_("The conversion failed");
// The rows under this title also share the status 422, the label kFileBegins and the count
// "not_postscript", so another kind of file differs only in its reason, code and message.
constexpr const char* kNotPostScript = N_("This is not a PostScript file");
constexpr const char* kNotFound = N_("Page not found");
// Shared by kPageNotFound and kFileGone, which have different titles.
constexpr const char* kNothingHere = N_("There is nothing here.");
constexpr const char* kGhostscriptSaid = N_("Ghostscript said:");
// For the rows about the turtle compiler's own run: its mistakes, exit status or signal, and
// PostScript that is too large or was not written. A drawing that compiles and then fails in
// Ghostscript gets kGhostscriptSaid.
constexpr const char* kCompilerSaid = N_("The compiler said:");
constexpr const char* kFileBegins = N_("What the file begins with:");
// For deleted and expired classes alike, both 410: the class did exist. A code that belongs to no
// class is kClassUnknown, a 404.
constexpr const char* kClassGone = N_("This class is gone");
// One title over several statuses: 400 for a bad name, key or text, 413 for code that is too long,
// and 422 for a drawing too large to keep.
constexpr const char* kNotHandedIn = N_("Not handed in");
// Both rows with this title take their waiting time from an argument, so a Problem made for them
// must carry it as seconds.
constexpr const char* kWait = N_("Wait a moment");

using enum Reason;
using enum Counted;

// Retry-After, in seconds: a preview is asked for again at once, a
// conversion once the queue or the store has had time to move.
constexpr int kSoon = 1;
// In the table each 503 has kSoon or kLater and each 429 has kRetryAfterArgument; the other rows
// have 0. A new row should keep to this, since RetryAfterOf() looks at this column and not at the
// status.
constexpr int kLater = 10;

// One row for each Reason, in the order of the enum, because RowOf() uses the reason as the index:
// a new reason goes to the same place in both. The cells are positional: after the reason come its
// code, the HTTP status, the waiting time, the title and the message. The last two say where the
// reason is counted and under which label; several reasons may share one, as the three counted as
// "busy" do, and kNowhere goes with no label. Rows with status 0 have neither title nor message,
// as they answer no request.
constexpr ReasonRow kRows[] = {
    {kTooManyFields, "too_many_fields", 431, 0, kTooLargeHead, kHeadMessage, "", "", kConnections,
     "head_too_large"},
    {kHeadTooLong, "head_too_long", 431, 0, kTooLargeHead, kHeadMessage, "", "", kConnections,
     "head_too_large"},
    {kNoLength, "length_required", 411, 0, N_("Length required"),
     N_("The upload must carry a Content-Length."), "", "", kNowhere, ""},
    {kBadLength, "bad_length", 400, 0, kBadRequest,
     N_("The Content-Length must be one decimal number."), "", "", kNowhere, ""},
    {kBodyTooLarge, "upload_too_large", 413, 0, N_("Upload too large"),
     N_("Uploads may hold at most {1}."), "", "", kNowhere, ""},
    {kBadField, "bad_field", 400, 0, kBadRequest,
     N_("A field name holds white space, or the Host field is given twice."), "", "", kNowhere, ""},
    {kNoHost, "no_host", 400, 0, kBadRequest, N_("An HTTP/1.1 request must carry a Host field."),
     "", "", kNowhere, ""},
    {kMalformedHead, "malformed_head", 400, 0, kBadRequest,
     N_("The request's head is not well-formed HTTP."), "", "", kNowhere, ""},
    {kBadVersion, "http_version", 505, 0, N_("HTTP version not supported"),
     N_("The service speaks HTTP/1.0 and HTTP/1.1."), "", "", kNowhere, ""},

    // A class behind one address asks again, as the page does after a 503.
    {kPerPeer, "per_peer", 503, kSoon, kBusy,
     N_("Too many connections come from your address at once; try again in a moment."), "", "",
     kConnections, "per_peer"},
    {kSlowClient, "slow", 0, 0, "", "", "", "", kConnections, "slow"},
    {kRefusedByLibrary, "library", 0, 0, "", "", "", "", kConnections, "library"},

    {kNoRoomForUpload, "no_room_for_upload", 503, kLater, kOutOfDiskTitle,
     N_("There is no room for the upload now; try again later."), "", "", kNowhere, ""},
    {kUploadNotWritable, "upload_not_writable", 503, kLater, kCannotStoreUpload,
     N_("The upload cannot be written now; try again later."), "", "", kNowhere, ""},
    {kUploadCut, "upload_cut", 503, kLater, kCannotStoreUpload,
     N_("The upload could not be written whole; try again later."), "", "", kNowhere, ""},
    {kStoppedMidUpload, "stopped_mid_upload", 503, kLater, kStopping,
     N_("The upload came as this instance stopped; send it again in a moment."), "", "", kNowhere,
     ""},
    {kOutOfMemory, "out_of_memory", 503, kLater, N_("Out of memory"),
     N_("The service could not answer now."), "", "", kNowhere, ""},
    {kHandlerFailed, "internal_error", 500, 0, N_("Internal error"),
     N_("The service could not answer."), "", "", kNowhere, ""},
    {kNoWorker, "no_worker", 503, kLater, N_("Stopping"), N_("The service is stopping."), "", "",
     kNowhere, ""},
    {kFileGone, "file_gone", 404, 0, N_("Error 404"), kNothingHere, "", "", kNowhere, ""},
    {kNoFileLeft, "no_file_left", 503, kLater, kBusy,
     N_("Too many files are being sent or received now; try again in a moment."), "",
     "too many files are being sent or received", kNowhere, ""},
    {kNoMemoryLeft, "no_memory_left", 503, kLater, kBusy,
     N_("Too many answers are waiting for their clients to take them; try again in a moment."), "",
     "the answers being sent hold the whole memory budget", kNowhere, ""},

    {kBadHost, "bad_host", 400, 0, kBadRequest, N_("The Host field is missing or malformed."), "",
     "", kNowhere, ""},
    {kNoUploadField, "no_upload_field", 400, 0, kBadRequest,
     N_("Expected a multipart form with the PostScript file in the field inputfile."), "", "",
     kNowhere, ""},
    {kNoFileChosen, "no_file_chosen", 400, 0, N_("Choose a PostScript file first"),
     N_("The form arrived without a file. Pick one with the file chooser, or drop it on the "
        "page."),
     "", "", kNowhere, ""},
    {kNoSourceField, "no_source_field", 400, 0, kBadRequest,
     N_("Expected a form with the turtle code in the field source."), "", "", kNowhere, ""},
    {kEmptySource, "empty_source", 400, 0, N_("Write some turtle code first"),
     N_("The text area was empty. Write a drawing or pick an example."), "", "", kNowhere, ""},
    {kPreviewTooLong, "preview_too_long", 413, 0, "",
     N_("The code is too long to preview: at most {1}."), "", "", kNowhere, ""},
    {kNoPreviewSource, "no_preview_source", 400, 0, "",
     N_("Expected the turtle code in the field source."), "", "", kNowhere, ""},
    {kNoPreviews, "no_previews", 503, kSoon, "", N_("This service draws no previews."), "", "",
     kNowhere, ""},
    {kZipIds, "zip_ids", 400, 0, kBadRequest, N_("Name 1 to {1} PDFs, each as id=ID."), "", "",
     kNowhere, ""},
    {kZipMissing, "zip_missing", 404, 0, N_("Not every PDF is here"),
     N_("These PDFs are gone or on another instance: {1}. Download the others one by one."), "", "",
     kNowhere, ""},
    {kZipTooLarge, "zip_too_large", 413, 0, N_("Too much for one zip"),
     N_("A zip may hold at most {1}; download the PDFs one by one."), "", "", kNowhere, ""},
    {kJoinedTooLarge, "joined_too_large", 413, 0, N_("Too much for one PDF"),
     N_("One PDF may join at most {1} of PDFs; join fewer files at a time."), "", "", kNowhere, ""},
    {kBadResolution, "bad_resolution", 400, 0, kBadRequest,
     N_("A PNG is made at one of these resolutions: {1} dpi."), "", "", kNowhere, ""},
    {kLinkExpired, "link_expired", 404, 0, N_("This link has expired"),
     N_("The PDF is gone, or the link was never made. Links last {1} after the conversion; "
        "convert the file again for a new one."),
     "", "", kNowhere, ""},
    {kPageNotFound, "not_found", 404, 0, kNotFound, kNothingHere, "", "", kNowhere, ""},

    {kQueueFull, "busy", 503, kLater, kBusy,
     N_("Too many conversions are waiting; try again later."), "", "", kConversions, "busy"},
    {kDraining, "draining", 503, kLater, kStopping,
     N_("This instance takes no more conversions; try again in a moment."), "", "draining",
     kNowhere, ""},
    {kNoSlotInTime, "no_slot_in_time", 503, kLater, kBusy,
     N_("No job slot came free within {1}; try again later."), "", "", kConversions, "busy"},
    {kTooBusyToFinish, "too_busy_to_finish", 503, kLater, kBusy,
     N_("The service was too busy to finish the conversion within {1}; try again later."), "", "",
     kConversions, "busy"},
    {kOutOfDisk, "out_of_disk", 503, kLater, kOutOfDiskTitle,
     N_("The service is out of disk space."), "", "the work folder is out of disk space",
     kConversions, "out_of_disk"},
    {kStoreNotWritable, "store_not_writable", 503, kLater, kCannotConvert,
     N_("The service cannot keep PDFs now: the store is not writable."), "",
     "the store is not writable", kConversions, "unavailable"},
    {kStoreOutOfDisk, "store_out_of_disk", 503, kLater, kCannotConvert,
     N_("The service cannot keep PDFs now: the store is out of disk space."), "",
     "the store is out of disk space", kConversions, "unavailable"},
    {kStoreFull, "store_full", 503, kLater, kCannotConvert,
     N_("The service cannot keep PDFs now: the store is full to its quota."), "",
     "the store is full to its quota", kConversions, "unavailable"},
    // Nobody reads this one; the log shows it.
    {kAbandoned, "abandoned", 503, kLater, N_("The request was given up"),
     N_("The client hung up; the conversion was stopped."), "", "", kConversions, "abandoned"},
    {kNoWorkFolder, "no_work_folder", 503, kLater, kCannotConvert,
     N_("The service cannot make a work folder."), "", "", kConversions, "unavailable"},
    {kSourceNotStored, "upload_not_stored", 503, kLater, kCannotConvert,
     N_("The service cannot store the upload."), "", "", kConversions, "unavailable"},
    {kPdfNotStored, "pdf_not_stored", 503, kLater, kCannotConvert,
     N_("The service cannot store the PDF."), "", "", kConversions, "unavailable"},
    {kGhostscriptNotStarted, "ghostscript_not_started", 503, kLater, kCannotConvert,
     N_("The service cannot start Ghostscript."), "", "", kConversions, "unavailable"},
    // A child of the forked interpreter could not shut itself in before it
    // read the upload, so it ran nothing.
    {kIsolationFailed, "isolation_failed", 503, kLater, kCannotConvert,
     N_("The service cannot confine the conversion now."), "", "", kConversions, "unavailable"},
    {kCompilerNotStarted, "compiler_not_started", 503, kLater, kCannotConvert,
     N_("The service cannot start the turtle compiler."), "", "", kConversions, "unavailable"},
    {kStopped, "stopped", 503, kLater, kCannotConvert,
     N_("The service is stopping; try again in a moment."), "", "", kConversions, "unavailable"},

    {kTimedOut, "timed_out", 422, 0, kFailed,
     N_("The conversion took longer than {1} and was stopped."), kGhostscriptSaid, "", kConversions,
     "failed"},
    {kProcessorTime, "processor_time", 422, 0, kFailed,
     N_("The conversion used too much processor time."), kGhostscriptSaid, "", kConversions,
     "failed"},
    {kPdfTooLarge, "pdf_too_large", 422, 0, kFailed, N_("The PDF would be larger than {1}."),
     kGhostscriptSaid, "", kConversions, "failed"},
    {kTooManyPages, "too_many_pages", 422, 0, kFailed, N_("The drawing makes more than {1} pages."),
     kGhostscriptSaid, "", kConversions, "failed"},
    {kTooMuchDisk, "too_much_disk", 422, 0, kFailed,
     N_("The drawing writes more than {1} of files."), kGhostscriptSaid, "", kConversions,
     "failed"},
    {kPostScriptTooLarge, "postscript_too_large", 422, 0, kFailed,
     N_("The drawing's PostScript would be larger than {1}."), kCompilerSaid, "", kConversions,
     "failed"},
    {kGhostscriptSignal, "ghostscript_signal", 422, 0, kFailed,
     N_("The conversion was stopped (signal {1})."), kGhostscriptSaid, "", kConversions, "failed"},
    {kCompilerSignal, "compiler_signal", 422, 0, kFailed,
     N_("The compiler was stopped (signal {1})."), kCompilerSaid, "", kConversions, "failed"},
    // Its message is the error's own, below.
    {kPostScriptError, "postscript_error", 422, 0, kFailed, "", kGhostscriptSaid, "", kConversions,
     "failed"},
    {kUnknownPostScriptError, "unknown_postscript_error", 422, 0, kFailed,
     N_("Ghostscript stopped with the error {1}"), kGhostscriptSaid, "", kConversions, "failed"},
    {kUnknownPostScriptErrorIn, "unknown_postscript_error_in", 422, 0, kFailed,
     N_("Ghostscript stopped with the error {1} in {2}"), kGhostscriptSaid, "", kConversions,
     "failed"},
    {kGhostscriptReported, "ghostscript_error", 422, 0, kFailed,
     N_("Ghostscript reported an error."), kGhostscriptSaid, "", kConversions, "failed"},
    {kGhostscriptExit, "ghostscript_exit", 422, 0, kFailed,
     N_("Ghostscript failed with exit status {1}."), kGhostscriptSaid, "", kConversions, "failed"},
    {kCompilerExit, "compiler_exit", 422, 0, kFailed,
     N_("The compiler failed with exit status {1}."), kCompilerSaid, "", kConversions, "failed"},
    {kCompileError, "compile_error", 422, 0, N_("The turtle code has an error"),
     N_("The drawing has an error."), kCompilerSaid, "", kConversions, "compile_error"},
    {kNoPostScriptMade, "no_postscript", 422, 0, kFailed,
     N_("The compiler wrote no PostScript for the drawing."), kCompilerSaid, "", kConversions,
     "failed"},
    {kNoCompletePdf, "no_complete_pdf", 422, 0, kFailed,
     N_("Ghostscript produced no complete PDF."), kGhostscriptSaid, "", kConversions, "failed"},

    {kPngImage, "png_image", 422, 0, kNotPostScript, N_("This is a PNG image, not PostScript."),
     kFileBegins, "", kConversions, "not_postscript"},
    {kJpegImage, "jpeg_image", 422, 0, kNotPostScript, N_("This is a JPEG image, not PostScript."),
     kFileBegins, "", kConversions, "not_postscript"},
    {kGifImage, "gif_image", 422, 0, kNotPostScript, N_("This is a GIF image, not PostScript."),
     kFileBegins, "", kConversions, "not_postscript"},
    {kTiffImage, "tiff_image", 422, 0, kNotPostScript, N_("This is a TIFF image, not PostScript."),
     kFileBegins, "", kConversions, "not_postscript"},
    {kRiffFile, "riff_file", 422, 0, kNotPostScript,
     N_("This is a RIFF file (such as a WebP image), not PostScript."), kFileBegins, "",
     kConversions, "not_postscript"},
    {kZipArchive, "zip_archive", 422, 0, kNotPostScript,
     N_("This is a ZIP archive (or an office document), not PostScript."), kFileBegins, "",
     kConversions, "not_postscript"},
    {kGzipArchive, "gzip_archive", 422, 0, kNotPostScript,
     N_("This is a gzip archive, not PostScript."), kFileBegins, "", kConversions,
     "not_postscript"},
    {kBzip2Archive, "bzip2_archive", 422, 0, kNotPostScript,
     N_("This is a bzip2 archive, not PostScript."), kFileBegins, "", kConversions,
     "not_postscript"},
    {kXzArchive, "xz_archive", 422, 0, kNotPostScript, N_("This is an xz archive, not PostScript."),
     kFileBegins, "", kConversions, "not_postscript"},
    {kSevenZipArchive, "seven_zip_archive", 422, 0, kNotPostScript,
     N_("This is a 7-Zip archive, not PostScript."), kFileBegins, "", kConversions,
     "not_postscript"},
    {kProgram, "program", 422, 0, kNotPostScript, N_("This is a program, not PostScript."),
     kFileBegins, "", kConversions, "not_postscript"},
    {kBinaryFile, "binary_file", 422, 0, kNotPostScript,
     N_("This is a binary file, not PostScript."), kFileBegins, "", kConversions, "not_postscript"},
    {kTextFile, "text_file", 422, 0, kNotPostScript,
     N_("This is a text file, not PostScript: PostScript files begin with %!"), kFileBegins, "",
     kConversions, "not_postscript"},

    {kGhostscriptDoesNotRun, "no_ghostscript", 0, 0, "", "", "", "Ghostscript does not run",
     kNowhere, ""},
    {kWorkFolderNotWritable, "work_folder_not_writable", 0, 0, "", "", "",
     "the work folder is not writable", kNowhere, ""},

    {kPreviewBusy, "preview_busy", 503, kSoon, "",
     N_("Too many previews are being drawn; try again."), "", "", kNowhere, ""},
    {kPreviewTooSlow, "preview_too_slow", 422, 0, "", N_("The drawing took too long to preview."),
     "", "", kNowhere, ""},
    {kSvgTooLarge, "svg_too_large", 422, 0, "", N_("The drawing's SVG grew too large."), "", "",
     kNowhere, ""},
    {kNoDrawing, "no_drawing", 422, 0, "", N_("The compiler wrote no drawing."), "", "", kNowhere,
     ""},
    {kCodeNotStored, "code_not_stored", 503, kLater, "", N_("The service cannot store the code."),
     "", "", kNowhere, ""},

    {kCrossSite, "cross_site", 403, 0, N_("Sent from another site"),
     N_("This request came from a page of another site. Use the page of this service."), "", "",
     kNowhere, ""},
    {kClassesUnavailable, "classes_unavailable", 503, kLater, N_("The classes cannot be reached"),
     N_("The classes cannot be reached now; try again in a moment."), "", "", kNowhere, ""},
    {kClassUnknown, "unknown_class", 404, 0, N_("No class has this code"),
     N_("There is no class with this code or link. Check the code, or ask your teacher for the "
        "link."),
     "", "", kNowhere, ""},
    {kClassClosed, "class_closed", 409, 0, N_("This class is closed"),
     N_("Your teacher has closed the class: it takes no hand-ins now. Your drawing stays in My "
        "drawings."),
     "", "", kNowhere, ""},
    {kClassDeleted, "class_deleted", 410, 0, kClassGone,
     N_("The teacher deleted this class with all its drawings."), "", "", kNowhere, ""},
    {kClassExpired, "class_expired", 410, 0, kClassGone,
     N_("A class is kept for {1}; this one is over and gone with all its drawings."), "", "",
     kNowhere, ""},
    {kNotTheTeacher, "not_the_teacher", 403, 0, N_("This is not the teacher's link"),
     N_("Only the teacher's link of this class may do this. Open the link you kept when you made "
        "the class."),
     "", "", kNowhere, ""},
    {kHandInTooSoon, "too_soon", 429, kRetryAfterArgument, kWait,
     N_("You handed in just now. Hand in again in {1}."), "", "", kNowhere, ""},
    {kClassFull, "class_full", 409, 0, N_("This class is full"),
     N_("{1} pupils have handed in to this class, as many as a class may have."), "", "", kNowhere,
     ""},
    {kTooManyClasses, "too_many_classes", 429, kRetryAfterArgument, N_("Too many new classes"),
     N_("Only {1} classes an hour may be made from here. Try again in {2}."), "", "", kNowhere, ""},
    {kTooManyWrongCodes, "too_many_wrong_codes", 429, kRetryAfterArgument, kWait,
     N_("Too many wrong codes were typed here. Wait {1}, then type the code again carefully."), "",
     "", kNowhere, ""},
    {kBadClassTitle, "bad_title", 400, 0, kBadRequest,
     N_("Give the class a title of at most {1} characters."), "", "", kNowhere, ""},
    {kBadClassTask, "bad_task", 400, 0, kBadRequest, N_("A task may have at most {1} characters."),
     "", "", kNowhere, ""},
    {kBadPupilName, "bad_name", 400, 0, kNotHandedIn,
     N_("Write your first name or a nickname, at most {1} characters."), "", "", kNowhere, ""},
    {kBadPupilKey, "bad_pupil_key", 400, 0, kNotHandedIn,
     N_("The page sent no pupil key. Load the page again, then hand in."), "", "", kNowhere, ""},
    {kHandInTooLarge, "code_too_large", 413, 0, kNotHandedIn,
     N_("The code is too long to hand in: at most {1}."), "", "", kNowhere, ""},
    {kBadHandInCode, "bad_code", 400, 0, kNotHandedIn,
     N_("The code must be text without NUL characters."), "", "", kNowhere, ""},
    {kDrawingTooLarge, "drawing_too_large", 422, 0, kNotHandedIn,
     N_("The drawing is too large to keep for the class."), "", "", kNowhere, ""},
    {kNothingHandedIn, "nothing_handed_in", 409, 0, N_("Nothing handed in yet"),
     N_("Nobody has handed in to this class yet, so there is nothing to download."), "", "",
     kNowhere, ""},
};

// Tests both the number and the order, as neither is enough alone. With three reasons and rows for
// only the first two, the loop finds nothing wrong and the size tells; with three rows of which
// two are for the same reason, the size is right and the loop tells.
constexpr bool OneRowForEachReasonInItsOrder() {
  if (std::size(kRows) != kReasons) return false;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    // Row i must be for the reason of value i. If the rows of reasons 3 and 4 were swapped, the
    // test would fail at i = 3.
    if (static_cast<size_t>(kRows[i].reason) != i) return false;
  }
  return true;
}
// A row that is missing, doubled or out of place stops the build here. RowOf() relies on it: it
// neither searches nor compares the reason of the row it returns, so a shifted table would give
// each later reason its neighbour's status and message.
static_assert(OneRowForEachReasonInItsOrder());

// The message of kPostScriptError for each error Ghostscript names, and
// its form when the error names what it was in.
struct PostScriptError {
  // Compared whole and with its case, so it must be spelled as Ghostscript spells it: "VMerror",
  // not "vmerror".
  std::string_view name;
  // Has no placeholder, as it is used when the error's name is the only argument.
  const char* plain;
  // A whole sentence of its own rather than `plain` with an ending added, so that a translation
  // can put {1} where its grammar wants it.
  const char* plainIn;  // {1}: what it was in
};

// The order carries no meaning for the lookup, which goes from the top and takes the first equal
// name; a name given twice would leave its second entry unused. An error added here needs no
// change elsewhere in these functions, as the list of names below takes its size and contents from
// this table.
constexpr PostScriptError kPostScriptErrors[] = {
    {"undefined", N_("The file uses an operator that is not defined"),
     N_("The file uses an operator that is not defined: {1}")},
    {"syntaxerror", N_("The file has a syntax error"), N_("The file has a syntax error: {1}")},
    {"typecheck", N_("An operator was given an operand of the wrong type"),
     N_("An operator was given an operand of the wrong type: {1}")},
    {"rangecheck", N_("An operator was given a value out of its range"),
     N_("An operator was given a value out of its range: {1}")},
    {"stackunderflow", N_("An operator found too few operands on the stack"),
     N_("An operator found too few operands on the stack: {1}")},
    {"stackoverflow", N_("The file puts too many values on the stack"),
     N_("The file puts too many values on the stack: {1}")},
    {"dictstackoverflow", N_("The file begins too many dictionaries"),
     N_("The file begins too many dictionaries: {1}")},
    {"dictstackunderflow", N_("The file ends more dictionaries than it began"),
     N_("The file ends more dictionaries than it began: {1}")},
    {"execstackoverflow", N_("The file nests procedures too deeply"),
     N_("The file nests procedures too deeply: {1}")},
    {"VMerror", N_("The conversion ran out of memory"),
     N_("The conversion ran out of memory: {1}")},
    {"limitcheck", N_("The file goes beyond one of Ghostscript's limits"),
     N_("The file goes beyond one of Ghostscript's limits: {1}")},
    {"invalidaccess", N_("The file uses something it may not access"),
     N_("The file uses something it may not access: {1}")},
    {"invalidfileaccess", N_("The file tries to use a file it may not access"),
     N_("The file tries to use a file it may not access: {1}")},
    {"undefinedfilename", N_("The file names a file that does not exist"),
     N_("The file names a file that does not exist: {1}")},
    {"ioerror", N_("Ghostscript could not read or write a file"),
     N_("Ghostscript could not read or write a file: {1}")},
    {"undefinedresult", N_("A calculation in the file has no result"),
     N_("A calculation in the file has no result: {1}")},
    {"unmatchedmark", N_("The file lacks a mark that an operator expects"),
     N_("The file lacks a mark that an operator expects: {1}")},
    {"nocurrentpoint", N_("The file draws from a current point it never set"),
     N_("The file draws from a current point it never set: {1}")},
    {"invalidfont", N_("The file uses a damaged or unknown font"),
     N_("The file uses a damaged or unknown font: {1}")},
    {"invalidrestore", N_("The file restores a state it may not restore"),
     N_("The file restores a state it may not restore: {1}")},
    {"invalidexit", N_("The file uses exit outside a loop"),
     N_("The file uses exit outside a loop: {1}")},
    {"undefinedresource", N_("The file uses a resource that does not exist"),
     N_("The file uses a resource that does not exist: {1}")},
    {"unregistered", N_("Ghostscript met an internal error"),
     N_("Ghostscript met an internal error: {1}")},
    {"interrupt", N_("The conversion was interrupted"), N_("The conversion was interrupted: {1}")},
    {"timeout", N_("The conversion took too long"), N_("The conversion took too long: {1}")},
};

// The names alone, copied out while compiling: a span of string_view needs them side by side, and
// in kPostScriptErrors the two sentences lie between one name and the next. The array lives as
// long as the program, so the span that WordedPostScriptErrors() returns stays valid, and the
// views in it point at string literals.
constexpr std::array<std::string_view, std::size(kPostScriptErrors)> kPostScriptErrorNames = [] {
  std::array<std::string_view, std::size(kPostScriptErrors)> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = kPostScriptErrors[i].name;
  return names;
}();

// kPostScriptError's message: the error's plain words, with what it was
// in when that is given; an error without words of its own is named.
std::string PostScriptErrorMessage(std::span<const Argument> arguments, const Wording& say) {
  // The first argument is the error's name. The pointer is null when there is no argument or the
  // first is not a string; then no entry matches and the general message below is used. It points
  // into the caller's arguments, so nothing is copied.
  const std::string* name = arguments.empty() ? nullptr : std::get_if<std::string>(&arguments[0]);
  for (const PostScriptError& error : kPostScriptErrors) {
    // The null test comes first, since the comparison reads through the pointer.
    if (!name || error.name != *name) continue;
    // One argument means that only the name is known, so the sentence without a placeholder is
    // chosen.
    if (arguments.size() < 2) return say(error.plain);
    // The name has served to find the sentence and is dropped, so that {1} stands for what the
    // error was in. With the arguments "undefined" and "foo", subspan(1) holds just "foo", and the
    // message is "The file uses an operator that is not defined: foo".
    return say.Format(say.Translate(error.plainIn), arguments.subspan(1));
  }
  // An error missing from the table still gets a sentence, from one of two ordinary rows. The
  // choice follows the number of arguments, because only the message of kUnknownPostScriptErrorIn
  // has a {2} to fill.
  const Reason unknown = arguments.size() < 2 ? kUnknownPostScriptError : kUnknownPostScriptErrorIn;
  // Here the arguments are passed whole, unlike above, since {1} is the name itself: "somename"
  // and "foo" give "Ghostscript stopped with the error somename in foo". Only the message is taken
  // from the fallback row; the problem's reason stays kPostScriptError, and with it the title,
  // status and count.
  return say.Format(say.Translate(RowOf(unknown).message), arguments);
}

}  // namespace

// Takes constant time and checks no range: `reason` must be one of the enumerators that have a
// row. The reference is to constant data that lasts as long as the program, so callers may keep
// it.
const ReasonRow& RowOf(Reason reason) { return kRows[static_cast<size_t>(reason)]; }

// The whole table, including the rows with status 0 that make no answer. The position of a row in
// the span is the value of its reason.
std::span<const ReasonRow> ReasonRows() { return kRows; }

// The arguments must fit the placeholders of the reason's message in number and order, as {1} is
// the first of them. For kTooManyClasses that is the number of classes, then the wait.
std::string MessageOf(const Problem& problem, const Wording& say) {
  // This reason has many sentences, chosen by its first argument, so the single message of a row
  // cannot serve it.
  if (problem.reason == kPostScriptError) return PostScriptErrorMessage(problem.arguments, say);
  // Translation comes before the filling in, as the catalogs know the sentence with its
  // placeholders: "Uploads may hold at most {1}." can be looked up, but not the same sentence with
  // a size already in it. It also lets a translation order the placeholders its own way.
  return say.Format(say.Translate(RowOf(problem.reason).message), problem.arguments);
}

// The errors that have sentences of their own, in the table's order; any other name gets the
// general message.
std::span<const std::string_view> WordedPostScriptErrors() { return kPostScriptErrorNames; }

// Gives the seconds to wait before asking again, or 0 when the reason sets no wait. A full queue
// gives 10 from its row; a hand-in that came too soon, with 42 seconds among its arguments, gives
// 42.
long long RetryAfterOf(const Problem& problem) {
  const int seconds = RowOf(problem.reason).retryAfter;
  // A fixed time, 0 included, is returned before the arguments are looked at. So a duration that
  // is only part of the message is not taken for the wait: kNoSlotInTime tells how long the
  // conversion waited for a slot, yet gives kLater.
  if (seconds != kRetryAfterArgument) return seconds;
  // The wait is found by its type, not its place: it is {1} for kHandInTooSoon but {2} for
  // kTooManyClasses, after a number. The first argument in seconds wins, so a reason of this kind
  // must not put another duration before its wait.
  for (const Argument& argument : problem.arguments) {
    // At least 1, so that a wait that has just run down to 0, or below it, still gives a time and
    // does not look like a reason without one. The type is spelled out for std::max because
    // count() need not return long long.
    if (const auto* wait = std::get_if<std::chrono::seconds>(&argument))
      return std::max<long long>(1, wait->count());
  }
  // Reached when the row expects the wait among the arguments and none of them is in seconds; the
  // result is then the same as for a row without a wait.
  return 0;
}

// The HTML of the service's pages, put together from the pieces below: a
// page is Layout() around the sections it needs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compiler_output.h"
#include "defaults.h"
#include "message.h"
#include "text.h"
#include "words.h"

// The titles and headings of the pages put together from the pieces below.
inline constexpr const char* kHomeTitle = N_("PostScript and turtle drawings to PDF");
inline constexpr const char* kResultTitle = N_("Your PDF is ready");
inline constexpr const char* kUnnamedFile =
    N_("Your file");  // the heading of an upload without a name
inline constexpr const char* kDrawingHeading = N_("Your turtle drawing");

// The most PDFs one zip takes, and how large they may be together, in
// uploads' worth: a batch comes in as many zips as it needs.
inline constexpr size_t kMostZipped = 20;
inline constexpr size_t kZipUploads = 4;
// The most PDFs one joined PDF for printing takes.
inline constexpr size_t kMostJoined = 100;
// The resolutions a PDF's first page is rendered at as a PNG.
inline constexpr unsigned kPngResolutions[] = {96, 150, 300};
// The most bytes of a drawing's name, which its files are saved under.
inline constexpr size_t kMostDrawingName = 80;

// What a person is told before uploading.
struct Limits {
  size_t maxUpload = 0;
  std::chrono::seconds keep{0};
};

// Something that went wrong, for a person; its title is the page's.
struct Notice {
  std::string title;
  std::string message;
  std::string detail;       // the raw text behind it; may be empty
  std::string detailLabel;  // who said it, e.g. "Ghostscript said:"
  // The turtle code's mistakes, each "Line 2, column 1: …", shown above
  // the detail.
  std::vector<std::string> mistakes = {};
};

struct ReadyPdf {
  std::string heading;       // names what was converted
  std::string link;          // absolute; the page's first /tgetfile/ address
  std::string thumbnail;     // the preview's address, or empty without one
  std::string downloadName;  // what the PDF is saved as, or empty
  std::chrono::system_clock::time_point deadline;
  unsigned pages = 0;  // 0 when not known
};

struct Example {
  std::string_view name;
  std::string_view source;
};

// The built-in turtle examples, by name.
const std::vector<Example>& Examples();
// What an example is called in the language of `say` (its file's name
// when the catalogs have no name for it).
std::string ExampleName(const Example& example, const Wording& say);
// The one the text area starts with.
const Example* DefaultExample();
const Example* FindExample(std::string_view name);

// The turtle panel's form as it is filled in.
struct TurtleForm {
  std::string_view source;
  std::string_view example;    // the chosen example's name, or empty
  std::string_view name = {};  // the drawing's, its files' name; empty: the language's "drawing"
  std::string_view paper = defaults::kPaper;
};

// The page's <title> and <h1 id="title"> are both `title`; `head` goes into
// the head before the playground's stylesheet and script. The page is in
// the language of `say`, with a switch to the others, and carries its
// script's words in it. Each piece below speaks that language too.
std::string Layout(std::string_view title, std::string_view sections, std::string_view head = "",
                   const Wording& say = EnglishWording());
std::string UploadPanel(const Limits& limits, const Wording& say = EnglishWording());
std::string TurtlePanel(const TurtleForm& form, const Wording& say = EnglishWording());
// The tags that load the editor component served under /codemirror/.
std::string EditorHead();
// The tags that load what the playground uses from installed packages:
// the editor component in `codeMirror` and the QR code generator in
// `qrCode`, each where it is there to be read.
std::string PlaygroundHead(const std::string& codeMirror, const std::string& qrCode);
// Where the QR code generator is served, and the one file of it served.
inline constexpr std::string_view kQrCodePath = "/qrcode/";
inline constexpr std::string_view kQrCodeScript = "qrcode.js";
std::string ResultSection(const ReadyPdf& pdf, std::chrono::system_clock::time_point now,
                          const Wording& say = EnglishWording());
std::string NoticeSection(const Notice& notice);
// What a mistake in the code is, where it is and how to fix it, as the
// page's script says it too: "Line 2, column 1: MESSAGE. HINT".
std::string MistakeText(const Diagnostic& diagnostic, const Wording& say = EnglishWording());
std::string BackLink(const Wording& say = EnglishWording());

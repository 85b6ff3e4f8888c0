// The HTML of the service's pages, put together from the pieces below: a
// page is Layout() around the sections it needs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "defaults.h"
#include "message.h"
#include "text.h"

// The titles and headings of the pages put together from the pieces below.
inline constexpr const char* kHomeTitle = N_("PostScript and turtle drawings to PDF");
inline constexpr const char* kResultTitle = N_("Your PDF is ready");
inline constexpr const char* kUnnamedFile =
    N_("Your file");  // the heading of an upload without a name
inline constexpr const char* kDrawingHeading = N_("Your turtle drawing");

// The most PDFs one zip takes, and so the most files the page converts
// in one go.
inline constexpr size_t kMostZipped = 20;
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
// The one the text area starts with.
const Example* DefaultExample();
const Example* FindExample(std::string_view name);

// The turtle panel's form as it is filled in.
struct TurtleForm {
  std::string_view source;
  std::string_view example;           // the chosen example's name, or empty
  std::string_view name = "drawing";  // the drawing's, which its files are saved under
  std::string_view paper = defaults::kPaper;
};

// The page's <title> and <h1 id="title"> are both `title`; `head` goes into
// the head before the playground's stylesheet and script.
std::string Layout(std::string_view title, std::string_view sections, std::string_view head = "");
std::string UploadPanel(const Limits& limits);
std::string TurtlePanel(const TurtleForm& form);
// The tags that load the editor component served under /codemirror/.
std::string EditorHead();
std::string ResultSection(const ReadyPdf& pdf, std::chrono::system_clock::time_point now);
std::string NoticeSection(const Notice& notice);
std::string BackLink();

// The HTML of the service's pages, put together from the pieces below: a
// page is Layout() around the sections it needs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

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
  std::string_view paper = "a4";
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

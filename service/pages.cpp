/*
 * Builds the service's web pages as HTML strings. Layout writes the whole document around
 * fragments that are already HTML, and the panel, result and notice functions make such fragments.
 * Text handed in for display is escaped at the point where a fragment takes it up, so Layout
 * inserts its sections unchanged and a second escaping would show the markup as text. The example
 * drawings are picked out of the assets once and then shared by the menu and the lookups.
 */
#include "pages.h"

#include <algorithm>
#include <ctime>

#include "assets.h"
#include "html.h"

namespace {

// An asset at "/examples/star.turtle" becomes the example "star": both parts are cut off its path.
constexpr std::string_view kExamplePrefix = "/examples/";
constexpr std::string_view kExampleSuffix = ".turtle";
constexpr std::string_view kPreferredExample = "star";

// The text has to fit in 40 bytes with its closing zero, as strftime leaves the buffer unspecified
// otherwise. The longest format used here gives 20 characters, such as "2030-01-02T03:04:05Z".
std::string Utc(std::chrono::system_clock::time_point when, const char* format) {
  std::time_t time = std::chrono::system_clock::to_time_t(when);
  std::tm parts;
  ::gmtime_r(&time, &parts);
  char text[40];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

// `selected` is the name of the example in the text area, or empty for other code, which adds a
// selected "your own" entry in front. A name that matches no example marks no entry. The form is a
// plain GET, so choosing "star" loads /?example=star#turtle without any script.
std::string ExampleMenu(std::string_view selected) {
  // Code of one's own, once the text area holds something else.
  std::string options = selected.empty() ? "<option value=\"\" selected>your own</option>" : "";
  for (const Example& example : Examples()) {
    // The escaped name is only for output; the comparison with `selected` uses the raw one, as
    // both must be in the same form to match.
    std::string name = HtmlEscape(example.name);
    options += "<option value=\"" + name + "\"" + (example.name == selected ? " selected" : "") +
               ">" + name + "</option>";
  }
  return "<form class=\"examples\" method=\"get\" action=\"/#turtle\">\n"
         "<label for=\"example\">Example</label>\n"
         "<select id=\"example\" name=\"example\">" +
         options +
         "</select>\n"
         "<button type=\"submit\" class=\"secondary no-script\">Load</button>\n"
         "</form>\n";
}

// Both arguments go into the markup unescaped, so they must be plain literals like those the two
// panels pass. The id has to be unique on the page because the label refers to it. The bar starts
// hidden and at 0 of 100.
std::string ProgressBar(std::string_view id, std::string_view label) {
  const std::string name(id);
  return "<div class=\"progress\" hidden><label for=\"" + name + "\">" + std::string(label) +
         "</label> <progress id=\"" + name + "\" max=\"100\" value=\"0\"></progress></div>\n";
}

}  // namespace

// The list is built on the first call, which C++ guarantees happens once even with several
// threads, and is const from then on. Pointers to its elements therefore stay valid, which
// FindExample and DefaultExample rely on.
const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = [] {
    std::vector<Example> found;
    for (const Asset& asset : Assets()) {
      std::string_view path = asset.path;
      if (path.substr(0, kExamplePrefix.size()) != kExamplePrefix) continue;
      path.remove_prefix(kExamplePrefix.size());
      // The ending is cut off by its length without being compared, so each asset under the prefix
      // must end in it.
      path.remove_suffix(kExampleSuffix.size());
      found.push_back({path, asset.content});
    }
    return found;
  }();
  return examples;
}

// Compares names exactly, case included, and returns null for an unknown one, so a name from a
// request can be passed as it came.
const Example* FindExample(std::string_view name) {
  for (const Example& example : Examples()) {
    if (example.name == name) return &example;
  }
  return nullptr;
}

// Falls back to the first example in asset order when the preferred one is absent; the result is
// null only when there are no examples at all.
const Example* DefaultExample() {
  const Example* preferred = FindExample(kPreferredExample);
  if (preferred) return preferred;
  return Examples().empty() ? nullptr : &Examples().front();
}

// The title is plain text and is escaped here, for both the title element and the h1. That h1 has
// the id "title", which NoticeSection names as its label.
std::string Layout(std::string_view title, std::string_view sections) {
  const std::string heading = HtmlEscape(title);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         heading +
         " · turtle2pdf</title>\n"
         "<link rel=\"stylesheet\" href=\"/static/style.css\">\n"
         "<link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">\n"
         "<script src=\"/static/app.js\" defer></script>\n"
         "</head>\n<body>\n"
         "<header class=\"site\"><a class=\"home\" href=\"/\">turtle2pdf</a></header>\n"
         "<main>\n<h1 id=\"title\">" +
         heading + "</h1>\n" + std::string(sections) +
         "</main>\n"
         "</body>\n</html>\n";
}

// The limits shown come from the caller. The `accept` list only guides the browser's file chooser,
// so other files can still arrive. It is an ordinary multipart form that posts the field
// "inputfile" and needs no script to work.
std::string UploadPanel(const Limits& limits) {
  return "<section class=\"panel\" id=\"upload\" aria-labelledby=\"upload-title\">\n"
         "<h2 id=\"upload-title\">Convert a PostScript file</h2>\n"
         "<p class=\"limits\">Files up to " +
         FormatBytes(limits.maxUpload) + ". Each PDF is kept for " + FormatDuration(limits.keep) +
         ", then deleted.</p>\n"
         "<form class=\"upload\" method=\"post\" action=\"/convert.cgi?preview\" "
         "enctype=\"multipart/form-data\">\n"
         "<div class=\"drop-zone\">\n"
         "<label for=\"inputfile\">PostScript file</label>\n"
         "<input type=\"file\" id=\"inputfile\" name=\"inputfile\" required "
         "accept=\".ps,.eps,.pdf,application/postscript,application/pdf\">\n"
         "<p class=\"hint needs-script\">Or drop the file anywhere on this page.</p>\n"
         "</div>\n"
         "<button type=\"submit\">Convert</button>\n" +
         ProgressBar("upload-progress", "Uploading") + "</form>\n</section>\n";
}

// The line break after the textarea's opening tag matters: HTML drops one directly there, so
// source that begins with an empty line keeps it. `example` only selects the menu entry and is not
// checked against `source`.
std::string TurtlePanel(std::string_view source, std::string_view example) {
  return "<section class=\"panel\" id=\"turtle\" aria-labelledby=\"turtle-title\">\n"
         "<h2 id=\"turtle-title\">Draw with turtle code</h2>\n"
         "<p>Write a drawing in the turtle language, or start from an example.</p>\n" +
         ExampleMenu(example) +
         "<form class=\"turtle\" method=\"post\" action=\"/turtle\" "
         "enctype=\"multipart/form-data\">\n"
         "<label for=\"source\">Turtle code</label>\n"
         "<textarea id=\"source\" name=\"source\" rows=\"10\" spellcheck=\"false\" "
         "autocapitalize=\"off\" required>\n" +
         HtmlEscape(source) +
         "</textarea>\n"
         "<button type=\"submit\">Draw</button>\n" +
         ProgressBar("turtle-progress", "Sending") + "</form>\n</section>\n";
}

// `now` is passed in, so the time left is counted from the caller's clock reading.
std::string ResultSection(const ReadyPdf& pdf, std::chrono::system_clock::time_point now) {
  const std::string link = HtmlEscape(pdf.link);
  const std::string name = HtmlEscape(pdf.downloadName);
  // Part seconds are dropped, so 90.9 seconds left count as 90. A deadline already past gives a
  // negative number, which is raised to 0 before it is formatted.
  auto left = std::chrono::duration_cast<std::chrono::seconds>(pdf.deadline - now);
  std::string section =
      "<section class=\"result\" aria-labelledby=\"result-title\">\n"
      "<h2 id=\"result-title\">" +
      HtmlEscape(pdf.heading) +
      "</h2>\n"
      "<p class=\"actions\"><a class=\"button\" href=\"" +
      link + "\"" + (name.empty() ? "" : " download=\"" + name + "\"") +
      ">Download PDF</a></p>\n"
      "<p>" +
      (name.empty() ? "" : "It saves as <strong>" + name + "</strong>. ") +
      "The link works until <time datetime=\"" + Utc(pdf.deadline, "%Y-%m-%dT%H:%M:%SZ") + "\">" +
      Utc(pdf.deadline, "%H:%M UTC") + "</time>, " +
      FormatDuration(std::max(left, std::chrono::seconds(0))) + " from now.</p>\n";
  // A count of 0 means unknown and leaves the text empty, which the branches below test; 1 gives
  // "1 page" and 3 gives "3 pages".
  const std::string pages =
      pdf.pages == 0 ? "" : std::to_string(pdf.pages) + (pdf.pages == 1 ? " page" : " pages");
  // With a thumbnail the page count joins its caption; without one it gets a paragraph of its own,
  // and with neither nothing is added.
  if (!pdf.thumbnail.empty()) {
    const std::string png = HtmlEscape(pdf.thumbnail);
    section += "<figure class=\"preview\"><a href=\"" + png + "\" class=\"enlarge\"><img src=\"" +
               png +
               "\" width=\"800\" height=\"1131\" alt=\"The first page of the PDF\"></a>\n"
               "<figcaption>" +
               (pages.empty() ? "" : "The PDF has " + pages + ". ") + "<a href=\"" + png +
               "\">Open the first page at full size</a></figcaption></figure>\n";
  } else if (!pages.empty()) {
    section += "<p class=\"pages\">The PDF has " + pages + ".</p>\n";
  }
  return section +
         "<p class=\"actions\"><a class=\"button secondary\" href=\"/\">Convert another</a></p>\n"
         "</section>\n";
}

// The section is labelled by the element "title", which Layout writes, so it belongs inside a
// Layout page.
std::string NoticeSection(const Notice& notice) {
  std::string section =
      "<section class=\"notice\" role=\"alert\" aria-labelledby=\"title\">\n"
      "<p>" +
      HtmlEscape(notice.message) + "</p>\n";
  // The label appears only together with a detail. The pre element keeps the detail's line breaks,
  // as program output needs.
  if (!notice.detail.empty())
    section += "<p class=\"detail-label\">" + HtmlEscape(notice.detailLabel) +
               "</p>\n"
               "<pre class=\"detail\">" +
               HtmlEscape(notice.detail) + "</pre>\n";
  return section + "</section>\n";
}

std::string BackLink() {
  return "<p class=\"actions\"><a class=\"button secondary\" href=\"/\">Back to the form</a></p>\n";
}

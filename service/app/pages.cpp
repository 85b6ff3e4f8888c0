#include "pages.h"

#include <algorithm>

#include "assets.h"
#include "html.h"
#include "text.h"
#include "utf8.h"

namespace {

constexpr std::string_view kExamplePrefix = "/examples/";
constexpr std::string_view kExampleSuffix = ".turtle";
constexpr std::string_view kPreferredExample = "star";

std::string ExampleMenu(std::string_view selected) {
  // Code of one's own, once the text area holds something else.
  std::string options = selected.empty() ? "<option value=\"\" selected>your own</option>" : "";
  for (const Example& example : Examples()) {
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

std::string ProgressBar(std::string_view id, std::string_view label) {
  const std::string name(id);
  return "<div class=\"progress\" hidden><label for=\"" + name + "\">" + std::string(label) +
         "</label> <progress id=\"" + name + "\" max=\"100\" value=\"0\"></progress></div>\n";
}

// The examples with their drawings; a link loads one into the form.
std::string Gallery() {
  std::string items;
  for (const Example& example : Examples()) {
    const std::string name = HtmlEscape(example.name);
    items += "<li><a href=\"/?example=" + name + "#turtle\" data-example=\"" + name +
             "\"><img src=\"/examples/" + name + ".png\" alt=\"\" width=\"105\" height=\"105\">" +
             name + "</a></li>\n";
  }
  return "<h3 id=\"gallery-title\">Examples</h3>\n"
         "<ul class=\"gallery\" aria-labelledby=\"gallery-title\">\n" +
         items + "</ul>\n";
}

}  // namespace

const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = [] {
    std::vector<Example> found;
    for (const Asset& asset : Assets()) {
      std::string_view path = asset.path;
      if (path.substr(0, kExamplePrefix.size()) != kExamplePrefix ||
          path.substr(path.size() - std::min(path.size(), kExampleSuffix.size())) != kExampleSuffix)
        continue;
      path.remove_prefix(kExamplePrefix.size());
      path.remove_suffix(kExampleSuffix.size());
      found.push_back({path, asset.content});
    }
    return found;
  }();
  return examples;
}

const Example* FindExample(std::string_view name) {
  for (const Example& example : Examples()) {
    if (example.name == name) return &example;
  }
  return nullptr;
}

const Example* DefaultExample() {
  const Example* preferred = FindExample(kPreferredExample);
  if (preferred) return preferred;
  return Examples().empty() ? nullptr : &Examples().front();
}

std::string Layout(std::string_view title, std::string_view sections, std::string_view head) {
  const std::string heading = HtmlEscape(title);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1, "
         "interactive-widget=resizes-content\">\n"
         "<meta name=\"color-scheme\" content=\"light dark\">\n"
         "<title>" +
         heading +
         " · turtle2pdf</title>\n"
         "<link rel=\"stylesheet\" href=\"/static/style.css\">\n"
         "<link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">\n"
         "<script type=\"module\" src=\"/static/app.js\"></script>\n" +
         std::string(head) +
         "<link rel=\"stylesheet\" href=\"/static/playground.css\">\n"
         "<script src=\"/static/playground.js\" defer></script>\n"
         "</head>\n<body>\n"
         "<header class=\"site\"><a class=\"home\" href=\"/\">turtle2pdf</a></header>\n"
         "<main>\n<h1 id=\"title\">" +
         heading + "</h1>\n" + std::string(sections) +
         "</main>\n"
         "</body>\n</html>\n";
}

std::string UploadPanel(const Limits& limits) {
  return "<section class=\"panel\" id=\"upload\" aria-labelledby=\"upload-title\">\n"
         "<h2 id=\"upload-title\">Convert PostScript files</h2>\n"
         "<p class=\"limits\">Files up to " +
         FormatBytes(limits.maxUpload) + ". Each PDF is kept for " + FormatDuration(limits.keep) +
         ", then deleted.</p>\n"
         "<form class=\"upload\" method=\"post\" action=\"/convert.cgi?preview\" "
         "enctype=\"multipart/form-data\" data-max-upload=\"" +
         std::to_string(limits.maxUpload) + "\" data-most-files=\"" + std::to_string(kMostZipped) +
         "\">\n"
         "<div class=\"drop-zone\">\n"
         "<label for=\"inputfile\">PostScript files</label>\n"
         "<input type=\"file\" id=\"inputfile\" name=\"inputfile\" required multiple "
         "accept=\".ps,.eps,.pdf,application/postscript,application/pdf\">\n"
         "<p class=\"hint needs-script\">Or drop files anywhere on this page: up to " +
         std::to_string(kMostZipped) +
         " at once, each converted on its own.</p>\n"
         "</div>\n"
         "<div class=\"controls\">\n"
         "<button type=\"submit\">Convert</button>\n"
         "<button type=\"button\" class=\"secondary cancel\" hidden>Cancel</button>\n"
         "<p class=\"upload-status\" role=\"status\"></p>\n"
         "</div>\n" +
         ProgressBar("upload-progress", "Uploading") +
         "<ol class=\"batch\" aria-label=\"The files you chose\" hidden></ol>\n"
         "<p class=\"batch-actions\" hidden><button type=\"button\">Download all as one "
         "zip</button></p>\n"
         "</form>\n</section>\n";
}

std::string EditorHead() {
  return "<link rel=\"stylesheet\" href=\"/codemirror/lib/codemirror.css\">\n"
         "<script src=\"/codemirror/lib/codemirror.js\" defer></script>\n"
         "<script src=\"/codemirror/addon/mode/simple.js\" defer></script>\n";
}

namespace {

// The code put back into the text area: at most kMostEchoed bytes once
// escaped, whatever came, so that no page grows with what was sent.
constexpr size_t kMostEchoed = 64 << 10;

struct Echo {
  std::string escaped;
  bool cut = false;
};

Echo EchoOf(std::string_view source) {
  std::string_view kept = ShortenedUtf8(source, kMostEchoed);
  std::string escaped = HtmlEscape(kept);
  while (escaped.size() > kMostEchoed) {
    kept = ShortenedUtf8(kept, kept.size() * kMostEchoed / escaped.size());
    escaped = HtmlEscape(kept);
  }
  return {std::move(escaped), kept.size() < source.size()};
}

// The form that posts the drawing: its name and its code, put back as
// they came.
std::string TurtleEditor(const TurtleForm& form) {
  const Echo echo = EchoOf(form.source);
  return "<form class=\"turtle\" method=\"post\" action=\"/turtle\" "
         "enctype=\"multipart/form-data\">\n"
         "<label for=\"drawing-name\">Name of the drawing</label>\n"
         "<input type=\"text\" id=\"drawing-name\" name=\"name\" value=\"" +
         HtmlEscape(form.name) + "\" maxlength=\"" + std::to_string(kMostDrawingName) +
         "\" autocomplete=\"off\" spellcheck=\"false\">\n"
         "<label for=\"source\" id=\"source-label\">Turtle code</label>\n"
         "<textarea id=\"source\" name=\"source\" rows=\"10\" spellcheck=\"false\" "
         "autocapitalize=\"off\" required>\n" +
         echo.escaped + "</textarea>\n" +
         (echo.cut ? "<p class=\"note\">The code was longer than " + FormatBytes(kMostEchoed) +
                         "; only its start is shown here.</p>\n"
                   : "") +
         "<div id=\"source-error\" class=\"source-error\" hidden></div>\n"
         "<button type=\"submit\" class=\"no-script\">Draw</button>\n" +
         ProgressBar("turtle-progress", "Sending") + "</form>\n";
}

// The language in short, on the page of `paper`.
std::string Reference(std::string_view paper) {
  const std::string page =
      paper == "letter" ? "US letter, 612 × 792 points" : "A4, 595 × 842 points";
  return "<details class=\"reference\" open>\n"
         "<summary>The turtle language</summary>\n"
         "<dl>\n"
         "<dt><code>VW 100</code></dt><dd>forward 100 points, drawing a line</dd>\n"
         "<dt><code>RE 90</code></dt><dd>turn right by 90 degrees; turn left: "
         "<code>RE 270</code></dd>\n"
         "<dt><code>WH 4 [ VW 100 RE 90 ]</code></dt><dd>repeat what is in the brackets 4 "
         "times</dd>\n"
         "<dt><code>FARBE blau</code></dt><dd>the colour of the lines after it: "
         "<code>rot</code>, <code>blau</code>, <code>gruen</code>, <code>gelb</code> or "
         "<code>schwarz</code></dd>\n"
         "<dt><code>STIFT 3</code></dt><dd>the pen width in points</dd>\n"
         "</dl>\n"
         "<p>Keywords are upper case. Numbers are whole and not negative: <code>10</code>, "
         "not <code>10.5</code> or <code>-10</code>. The page is " +
         page +
         "; the turtle starts 300 points from the left and 400 from the bottom, facing "
         "up, with a black pen 1 point wide.</p>\n"
         "</details>\n";
}

// Where the script draws the preview, with what to do with it.
std::string DrawingSide() {
  return "<div class=\"drawing needs-script\">\n"
         "<h3 id=\"drawing-title\">The drawing</h3>\n"
         "<div class=\"turtle-actions\" role=\"group\" aria-label=\"Keep the drawing\">\n"
         "<button type=\"button\" id=\"download-pdf\">PDF</button>\n"
         "<button type=\"button\" id=\"download-png\" class=\"secondary\">PNG</button>\n"
         "<button type=\"button\" id=\"download-svg\" class=\"secondary\">SVG</button>\n"
         "<button type=\"button\" id=\"share\" class=\"secondary\">Share</button>\n"
         "<button type=\"button\" id=\"enlarge\" class=\"secondary\">Larger view</button>\n"
         "</div>\n"
         "<div class=\"sheet\" id=\"sheet\"></div>\n"
         "<p class=\"off-page\" id=\"off-page\" hidden>Part of the drawing leaves the page: "
         "the PDF cuts it off at the page's edge.</p>\n"
         "<p class=\"drawing-status\" id=\"drawing-status\"></p>\n"
         "<div class=\"animation\" role=\"group\" aria-label=\"Watch the turtle\">\n"
         "<button type=\"button\" id=\"play\" class=\"secondary\">Play</button>\n"
         "<button type=\"button\" id=\"pause\" class=\"secondary\">Pause</button>\n"
         "<button type=\"button\" id=\"step\" class=\"secondary\">Step</button>\n"
         "<label for=\"speed\">Speed</label>\n"
         "<input type=\"range\" id=\"speed\" min=\"1\" max=\"5\" value=\"3\">\n"
         "</div>\n"
         "<div class=\"share-box\" id=\"share-box\" hidden>\n"
         "<label for=\"share-link\">Link to this drawing</label>\n"
         "<input type=\"text\" id=\"share-link\" readonly>\n"
         "</div>\n"
         "<p class=\"announce\" id=\"announce\" role=\"status\" aria-live=\"polite\"></p>\n"
         "</div>\n";
}

// The drawing on its whole page, opened over the panel.
std::string LargeView() {
  return "<dialog id=\"large-view\" aria-labelledby=\"large-title\">\n"
         "<h3 id=\"large-title\">The drawing on its page</h3>\n"
         "<div class=\"large-sheet\" id=\"large-sheet\"></div>\n"
         "<p class=\"off-page\" id=\"large-off-page\" hidden>Part of the drawing leaves the "
         "page.</p>\n"
         "<form method=\"dialog\"><button type=\"submit\">Close</button></form>\n"
         "</dialog>\n";
}

}  // namespace

std::string TurtlePanel(const TurtleForm& form) {
  return "<section class=\"panel playground\" id=\"turtle\" aria-labelledby=\"turtle-title\">\n"
         "<h2 id=\"turtle-title\">Draw with turtle code</h2>\n"
         "<p>Write a drawing in the turtle language, or start from an example.<span "
         "class=\"needs-script\"> The drawing follows as you type.</span></p>\n" +
         ExampleMenu(form.example) + "<div class=\"play-area\">\n<div class=\"editor-side\">\n" +
         TurtleEditor(form) + Reference(form.paper) + "</div>\n" + DrawingSide() + "</div>\n" +
         LargeView() + Gallery() + "</section>\n";
}

std::string ResultSection(const ReadyPdf& pdf, std::chrono::system_clock::time_point now) {
  const std::string link = HtmlEscape(pdf.link);
  const std::string name = HtmlEscape(pdf.downloadName);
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
      "The link works until <time datetime=\"" + FormatUtc(pdf.deadline) + "\">" +
      FormatUtc(pdf.deadline, UtcForm::kClock) + "</time>, " +
      FormatDuration(std::max(left, std::chrono::seconds(0))) + " from now.</p>\n";
  const std::string pages =
      pdf.pages == 0 ? "" : std::to_string(pdf.pages) + (pdf.pages == 1 ? " page" : " pages");
  if (!pdf.thumbnail.empty()) {
    const std::string png = HtmlEscape(pdf.thumbnail);
    if (!name.empty() && name.size() > 4)
      section += "<p class=\"actions\"><a class=\"button secondary\" href=\"" + png +
                 "\" download=\"" + name.substr(0, name.size() - 4) +
                 ".png\">Download PNG</a></p>\n";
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

std::string NoticeSection(const Notice& notice) {
  std::string section =
      "<section class=\"notice\" role=\"alert\" aria-labelledby=\"title\">\n"
      "<p>" +
      HtmlEscape(notice.message) + "</p>\n";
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

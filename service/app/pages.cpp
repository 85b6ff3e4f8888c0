/*
 * Builds the service's HTML pages by joining strings. Layout is the frame; the panels and sections
 * it takes come from the other functions and must be HTML already. Plain text is escaped where it
 * enters the markup, through Html, HtmlSentence or HtmlEscape, and wording goes through `say`,
 * which translates the English marked by N_. TurtlePanel puts the playground together from an
 * editor, a drawing side, a reference and the examples found among the assets. The forms are plain
 * ones that a browser can send itself; classes such as needs-script and no-script mark what
 * depends on a script.
 */
#include "pages.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "assets.h"
#include "html.h"
#include "page_words.h"
#include "text.h"
#include "utf8.h"
#include "words.h"

namespace {

constexpr std::string_view kExamplePrefix = "/examples/";
constexpr std::string_view kExampleSuffix = ".turtle";
constexpr std::string_view kPreferredExample = "star";

// The languages the switch offers, each named in its own.
constexpr std::pair<std::string_view, std::string_view> kLanguageNames[] = {
    {"de", "Deutsch"},
    {"en", "English"},
};

std::string Html(const std::string& text) { return HtmlEscape(text); }

// A translated sentence as HTML: its text escaped, its places filled with
// `fragments`, which are HTML already.
std::string HtmlSentence(const Wording& say, const char* english,
                         std::initializer_list<std::string> fragments) {
  // The sentence is escaped before its places are filled, never after, or the tags in the
  // fragments would show as text. {1} holds no character that escaping changes, so the places
  // survive it.
  const std::vector<Argument> arguments(fragments.begin(), fragments.end());
  return FormatMessage(HtmlEscape(say.Translate(english)), arguments);
}

// The names the examples are shown under, by their files' names.
constexpr std::pair<std::string_view, const char*> kExampleNames[] = {
    {"colours", N_("colours")}, {"rosette", N_("rosette")}, {"spiral", N_("spiral")},
    {"square", N_("square")},   {"star", N_("star")},
};

// `selected` is an example's name, or empty for code of one's own. A name that no example bears
// marks no option, and the browser then shows the first one, "your own". Without a script the form
// asks for /?example=NAME by GET, and the #turtle in its action leads to the panel of that id.
std::string ExampleMenu(std::string_view selected, const Wording& say) {
  // Code of one's own: what the menu says once the code is no example's.
  std::string options = "<option value=\"\"" + std::string(selected.empty() ? " selected" : "") +
                        ">" + Html(say(N_("your own"))) + "</option>";
  for (const Example& example : Examples()) {
    options += "<option value=\"" + HtmlEscape(example.name) + "\"" +
               (example.name == selected ? " selected" : "") + ">" +
               Html(ExampleName(example, say)) + "</option>";
  }
  return "<form class=\"examples\" method=\"get\" action=\"/#turtle\">\n"
         "<label for=\"example\">" +
         Html(say(N_("Example"))) +
         "</label>\n"
         "<select id=\"example\" name=\"example\">" +
         options +
         "</select>\n"
         "<button type=\"submit\" class=\"secondary no-script\">" +
         Html(say(N_("Load"))) +
         "</button>\n"
         "</form>\n";
}

// Starts hidden, at 0 of 100. `id` goes into the markup unescaped and must be plain; `label` is
// escaped here, so callers pass text and not HTML.
std::string ProgressBar(std::string_view id, std::string_view label) {
  const std::string name(id);
  return "<div class=\"progress\" hidden><label for=\"" + name + "\">" + HtmlEscape(label) +
         "</label> <progress id=\"" + name + "\" max=\"100\" value=\"0\"></progress></div>\n";
}

// The examples with their drawings; a link loads one into the form.
std::string Gallery(const Wording& say) {
  std::string items;
  for (const Example& example : Examples()) {
    const std::string name = HtmlEscape(example.name);
    // The link works by itself, and data-example offers a script the same name without taking the
    // address apart. The image has an empty alt because the name follows as text, and a screen
    // reader would otherwise say it twice.
    items += "<li><a href=\"/?example=" + name + "#turtle\" data-example=\"" + name +
             "\"><img src=\"/examples/" + name + ".png\" alt=\"\" width=\"105\" height=\"105\">" +
             Html(ExampleName(example, say)) + "</a></li>\n";
  }
  return "<h3 id=\"gallery-title\">" + Html(say(N_("Examples"))) +
         "</h3>\n"
         "<ul class=\"gallery\" aria-labelledby=\"gallery-title\">\n" +
         items + "</ul>\n";
}

// The switch between the languages, each named in its own; the page's is
// marked current. A link sets the lang cookie and comes back; the page's
// script does the same in place.
std::string LanguageSwitch(const Wording& say) {
  std::string links;
  for (const auto& [language, name] : kLanguageNames) {
    // An entry of the table is shown only if a catalog speaks it, so a new language needs both.
    if (!say.words().Speaks(language)) continue;
    const std::string code(language);
    links += "<a href=\"/language?lang=" + code + "\" hreflang=\"" + code + "\" lang=\"" + code +
             "\"" + (say.language() == language ? " aria-current=\"true\"" : "") + ">" +
             HtmlEscape(name) + "</a>";
  }
  return "<nav class=\"languages\" aria-label=\"" + Html(say(N_("Language"))) + "\">" + links +
         "</nav>";
}

}  // namespace

// The table's names are marked with N_ for the translators and looked up by `say` here. An example
// without a row shows its file's name untranslated, so a new file works before the table knows it.
std::string ExampleName(const Example& example, const Wording& say) {
  for (const auto& [file, name] : kExampleNames) {
    if (file == example.name) return say(name);
  }
  return std::string(example.name);
}

// Filtered from the assets once, at the first call; C++ makes other threads wait until that is
// done. The vector does not change afterwards, so the pointers that FindExample and DefaultExample
// give out stay valid until the program ends.
const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = [] {
    std::vector<Example> found;
    for (const Asset& asset : Assets()) {
      std::string_view path = asset.path;
      if (path.substr(0, kExamplePrefix.size()) != kExamplePrefix ||
          path.substr(path.size() - std::min(path.size(), kExampleSuffix.size())) != kExampleSuffix)
        continue;
      // /examples/star.turtle loses 10 characters in front and 7 at the end, leaving star. The
      // test above has to come first, as both cuts are undefined on a shorter path.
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

// nullptr only when there are no examples at all; without "star" the first in the assets' order
// stands in, so callers must still check.
const Example* DefaultExample() {
  const Example* preferred = FindExample(kPreferredExample);
  if (preferred) return preferred;
  return Examples().empty() ? nullptr : &Examples().front();
}

// `title` is text and escaped here; `sections` and `head` are HTML and go in unchanged. `head`
// stands before playground.css, so that the service's rules override CodeMirror's of equal weight,
// and before playground.js: deferred scripts and modules run in document order after parsing, so
// the editor is loaded by then. For the same reason the words may come after the scripts that read
// them.
std::string Layout(std::string_view title, std::string_view sections, std::string_view head,
                   const Wording& say) {
  const std::string heading = HtmlEscape(title);
  return "<!DOCTYPE html>\n<html lang=\"" + say.language() +
         "\">\n<head>\n<meta charset=\"utf-8\">\n"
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
         "<link rel=\"stylesheet\" href=\"/static/playground-views.css\">\n"
         "<script type=\"module\" src=\"/static/playground.js\"></script>\n" +
         PageWordsElement(say) +
         "</head>\n<body>\n"
         "<header class=\"site\"><a class=\"home\" href=\"/\">turtle2pdf</a>" +
         LanguageSwitch(say) +
         "</header>\n"
         "<main>\n<h1 id=\"title\">" +
         heading + "</h1>\n" + std::string(sections) +
         "</main>\n"
         "</body>\n</html>\n";
}

// The form posts to /convert.cgi by itself; its data attributes hand the limits to a script as
// plain numbers, while the sentence above it gives the same maxUpload in readable form.
// data-zip-bytes is kZipUploads times maxUpload, so it grows with that limit. The progress bar,
// the batch list and its buttons start hidden.
std::string UploadPanel(const Limits& limits, const Wording& say) {
  return "<section class=\"panel\" id=\"upload\" aria-labelledby=\"upload-title\">\n"
         "<h2 id=\"upload-title\">" +
         Html(say(N_("Convert PostScript files"))) +
         "</h2>\n"
         "<p class=\"limits\">" +
         Html(say(N_("Files up to {1}. Each PDF is kept for {2}, then deleted."),
                  {Bytes{limits.maxUpload}, limits.keep})) +
         "</p>\n"
         "<form class=\"upload\" method=\"post\" action=\"/convert.cgi?preview\" "
         "enctype=\"multipart/form-data\" data-max-upload=\"" +
         std::to_string(limits.maxUpload) + "\" data-most-files=\"" + std::to_string(kMostZipped) +
         "\" data-most-joined=\"" + std::to_string(kMostJoined) + "\" data-zip-bytes=\"" +
         std::to_string(kZipUploads * limits.maxUpload) +
         "\">\n"
         "<div class=\"drop-zone\">\n"
         "<label for=\"inputfile\">" +
         Html(say(N_("PostScript files"))) +
         "</label>\n"
         "<input type=\"file\" id=\"inputfile\" name=\"inputfile\" required multiple "
         "accept=\".ps,.eps,.pdf,application/postscript,application/pdf\">\n"
         "<p class=\"hint needs-script\">" +
         Html(say(N_("Or drop files anywhere on this page, as many as you like: each is "
                     "converted on its own."))) +
         "</p>\n"
         "</div>\n"
         "<div class=\"controls\">\n"
         "<button type=\"submit\">" +
         Html(say(N_("Convert"))) +
         "</button>\n"
         "<button type=\"button\" class=\"secondary cancel\" hidden>" +
         Html(say(N_("Cancel"))) +
         "</button>\n"
         "<p class=\"upload-status\" role=\"status\"></p>\n"
         "</div>\n" +
         ProgressBar("upload-progress", say(N_("Uploading"))) +
         "<ol class=\"batch\" aria-label=\"" + Html(say(N_("The files you chose"))) +
         "\" hidden></ol>\n"
         "<p class=\"batch-actions\" hidden><button type=\"button\" class=\"download-all\">" +
         Html(say(N_("Download all"))) +
         "</button> <button type=\"button\" class=\"secondary join-all\">" +
         Html(say(N_("One PDF for printing"))) +
         "</button></p>\n"
         "</form>\n</section>\n";
}

// simple.js adds to the CodeMirror that codemirror.js defines, so it has to come second; `defer`
// keeps that order and lets the page show before either has loaded.
std::string EditorHead() {
  return "<link rel=\"stylesheet\" href=\"/codemirror/lib/codemirror.css\">\n"
         "<script src=\"/codemirror/lib/codemirror.js\" defer></script>\n"
         "<script src=\"/codemirror/addon/mode/simple.js\" defer></script>\n";
}

// Looks at the disk on each call, so a library installed or removed later shows in the next page
// built. An unreadable file leaves its tags out instead of sending the browser after something it
// cannot get. One file, lib/codemirror.js, stands for the whole CodeMirror directory.
std::string PlaygroundHead(const std::string& codeMirror, const std::string& qrCode) {
  const auto readable = [](const std::string& dir, std::string_view file) {
    return ::access((dir + "/" + std::string(file)).c_str(), R_OK) == 0;
  };
  std::string head;
  if (readable(codeMirror, "lib/codemirror.js")) head += EditorHead();
  if (readable(qrCode, kQrCodeScript))
    head += "<script src=\"" + std::string(kQrCodePath) + std::string(kQrCodeScript) +
            "\" defer></script>\n";
  return head;
}

namespace {

// The code put back into the text area: at most kMostEchoed bytes once
// escaped, whatever came, so that no page grows with what was sent.
constexpr size_t kMostEchoed = 64 << 10;

struct Echo {
  std::string escaped;
  bool cut = false;
};

// Cuts the raw source first, so that escaping does not work through all that was sent. `cut`
// compares raw sizes: it says that source was dropped, not that escaping made it longer.
Echo EchoOf(std::string_view source) {
  std::string_view kept = ShortenedUtf8(source, kMostEchoed);
  std::string escaped = HtmlEscape(kept);
  // Escaping can lengthen the text, so the raw part shrinks in proportion until it fits. 65,536
  // ampersands escape to 327,680 bytes; 65,536 × 65,536 / 327,680 leaves 13,107 of them, 65,535
  // bytes escaped. While the loop runs, the target is below the present size, so it ends; special
  // characters crowded at the start may take more rounds. Cutting the escaped text instead could
  // split an entity.
  while (escaped.size() > kMostEchoed) {
    kept = ShortenedUtf8(kept, kept.size() * kMostEchoed / escaped.size());
    escaped = HtmlEscape(kept);
  }
  return {std::move(escaped), kept.size() < source.size()};
}

}  // namespace

namespace {

// The form that posts the drawing: its name and its code, put back as
// they came.
std::string TurtleEditor(const TurtleForm& form, const Wording& say) {
  const Echo echo = EchoOf(form.source);
  const std::string name = form.name.empty() ? say(N_("drawing")) : std::string(form.name);
  // HTML parsers drop the newline right after the textarea's opening tag; without it, code that
  // begins with an empty line would lose that line on each round trip. The note about shortened
  // code appears only when EchoOf dropped some.
  return "<form class=\"turtle\" method=\"post\" action=\"/turtle\" "
         "enctype=\"multipart/form-data\">\n"
         "<label for=\"drawing-name\">" +
         Html(say(N_("Name of the drawing"))) +
         "</label>\n"
         "<input type=\"text\" id=\"drawing-name\" name=\"name\" value=\"" +
         HtmlEscape(name) + "\" maxlength=\"" + std::to_string(kMostDrawingName) +
         "\" autocomplete=\"off\" spellcheck=\"false\">\n"
         "<label for=\"source\" id=\"source-label\">" +
         Html(say(N_("Turtle code"))) +
         "</label>\n"
         "<textarea id=\"source\" name=\"source\" rows=\"10\" spellcheck=\"false\" "
         "autocapitalize=\"off\" required>\n" +
         echo.escaped + "</textarea>\n" +
         (echo.cut ? "<p class=\"note\">" +
                         Html(say(N_("The code was longer than {1}; only its start is shown here."),
                                  {Bytes{kMostEchoed}})) +
                         "</p>\n"
                   : "") +
         "<div id=\"source-error\" class=\"source-error\" hidden></div>\n"
         "<button type=\"submit\" class=\"no-script\">" +
         Html(say(N_("Draw"))) + "</button>\n" +
         ProgressBar("turtle-progress", say(N_("Sending"))) + "</form>\n";
}

// The language in short, for children, on the sheet of `paper`, and how
// the editor is used from the keyboard.
std::string Reference(std::string_view paper, const Wording& say) {
  const auto code = [](std::string_view text) { return "<code>" + HtmlEscape(text) + "</code>"; };
  const auto keys = [](std::string_view text) { return "<kbd>" + HtmlEscape(text) + "</kbd>"; };
  // One entry of the list. The turtle words come in as statements or fragments, outside the
  // sentence that is translated, so a translation can move them but not change what has to be
  // typed.
  const auto term = [&](std::string_view statement, const char* meaning,
                        std::initializer_list<std::string> fragments = {}) {
    return "<dt>" + code(statement) + "</dt><dd>" + HtmlSentence(say, meaning, fragments) +
           "</dd>\n";
  };
  // Only "letter" chooses US paper; any other value, empty included, means A4, the same test as in
  // DrawingSide.
  const std::string sheet =
      paper == "letter" ? say(N_("The turtle draws on a sheet of US letter paper, 21.6 cm wide "
                                 "and 27.9 cm high."))
                        : say(N_("The turtle draws on a sheet of A4 paper, 21 cm wide and 29.7 cm "
                                 "high."));
  return "<details class=\"reference\" open>\n"
         "<summary>" +
         Html(say(N_("The turtle language"))) + "</summary>\n<p>" +
         Html(say(N_("Write a drawing in the turtle language, or start from an example."))) +
         "<span class=\"needs-script\"> " + Html(say(N_("The drawing follows as you type."))) +
         "</span></p>\n<dl>\n" + term("VW 100", N_("go forward 100 steps, drawing a line")) +
         term("RE 90", N_("turn right by 90 degrees; to turn left, turn further: {1}"),
              {code("RE 270")}) +
         term("WH 4 [ VW 100 RE 90 ]", N_("repeat what is in the brackets 4 times")) +
         term("FARBE blau", N_("draw the lines after it in a colour: {1}, {2}, {3}, {4} or {5}"),
              {code("rot"), code("blau"), code("gruen"), code("gelb"), code("schwarz")}) +
         term("STIFT 3", N_("how thick the pen draws: 1 is thin, 10 is thick")) + "</dl>\n<p>" +
         HtmlSentence(say,
                      N_("Write the words in capital letters and the colours in small letters. "
                         "Numbers are whole, without a minus sign: {1}, not {2} or {3}."),
                      {code("10"), code("10.5"), code("-10")}) +
         "</p>\n<p>" + Html(sheet) + " " +
         HtmlSentence(say,
                      N_("A step is about a third of a millimetre, so {1} draws a line about "
                         "3.5 cm long."),
                      {code("VW 100")}) +
         " " +
         Html(say(N_("The turtle starts near the middle of the sheet, facing up, with a thin black "
                     "pen."))) +
         "</p>\n<p class=\"needs-script\">" +
         HtmlSentence(say,
                      N_("In the code, {1} goes on to the next button and {2} back. To move lines "
                         "in, press {3}; to move them back, {4}."),
                      {keys("Tab"), keys("Shift+Tab"), keys("Ctrl+]"), keys("Ctrl+[")}) +
         "</p>\n</details>\n";
}

// A button of the drawing's side.
std::string Button(std::string_view id, const std::string& label, bool secondary = true) {
  // type="button" keeps a click from submitting a form around it. The label is escaped here, so it
  // comes as text; the id goes in as it is.
  return "<button type=\"button\" id=\"" + std::string(id) + "\"" +
         (secondary ? " class=\"secondary\"" : "") + ">" + HtmlEscape(label) + "</button>\n";
}

// A menu of the PNG's resolutions, 150 dpi chosen; the script adds each
// one's size in pixels.
std::string ResolutionMenu(const Wording& say) {
  std::string options;
  // The value is the bare number, the text a translated one. If 150 left kPngResolutions, no
  // option would be marked and the browser would take the first.
  for (unsigned dpi : kPngResolutions)
    options += "<option value=\"" + std::to_string(dpi) + "\"" + (dpi == 150 ? " selected" : "") +
               ">" + Html(say(N_("{1} dpi"), {Count{dpi}})) + "</option>";
  return "<label for=\"png-dpi\" class=\"visually-hidden\">" +
         Html(say(N_("Resolution of the PNG"))) +
         "</label>\n"
         "<select id=\"png-dpi\">" +
         options + "</select>\n";
}

// Where the script draws the preview on its page of `paper`, with the
// turtle's controls and what to do with the drawing.
std::string DrawingSide(std::string_view paper, const Wording& say) {
  // Everything here waits for a script: the sheet is empty, and the scale bar and the note on a
  // drawing that leaves the page start hidden. The ids must stay unique in the whole page, the
  // editor's included. Only Play and PDF go without the secondary class, and the formats' names
  // are not translated.
  return "<div class=\"drawing needs-script\">\n"
         "<h3 id=\"drawing-title\" class=\"visually-hidden\">" +
         Html(say(N_("The drawing"))) +
         "</h3>\n"
         "<div class=\"view-tools\" role=\"group\" aria-label=\"" +
         Html(say(N_("View"))) + "\">\n" + Button("view-page", say(N_("Whole page"))) +
         Button("view-fit", say(N_("Fit to the drawing"))) + Button("present", say(N_("Present"))) +
         "</div>\n"
         "<div class=\"sheet" +
         (paper == "letter" ? " letter" : "") +
         "\" id=\"sheet\"></div>\n"
         "<div class=\"under-sheet\">\n"
         "<p class=\"scale-bar\" id=\"scale-bar\" hidden><span class=\"bar\"></span> "
         "<span class=\"bar-label\"></span></p>\n"
         "<p class=\"drawing-status\" id=\"drawing-status\"></p>\n"
         "</div>\n"
         "<p class=\"off-page\" id=\"off-page\" hidden>" +
         Html(say(N_("Part of the drawing leaves the page: the PDF cuts it off at the page's "
                     "edge."))) +
         "</p>\n"
         "<div class=\"animation\" role=\"group\" aria-label=\"" +
         Html(say(N_("Watch the turtle"))) + "\">\n" + Button("play", say(N_("Play")), false) +
         Button("pause", say(N_("Pause"))) + Button("step", say(N_("Step"))) +
         Button("play-from-cursor", say(N_("From the cursor"))) + "<label for=\"speed\">" +
         Html(say(N_("Speed"))) +
         "</label>\n"
         "<input type=\"range\" id=\"speed\" min=\"1\" max=\"9\" value=\"3\">\n"
         "</div>\n"
         "<div class=\"turtle-actions not-presented\" role=\"group\" aria-label=\"" +
         Html(say(N_("Keep the drawing"))) + "\">\n" + Button("download-pdf", "PDF", false) +
         Button("download-png", "PNG") + ResolutionMenu(say) + Button("download-svg", "SVG") +
         Button("print", say(N_("Print"))) + Button("share", say(N_("Share"))) +
         "</div>\n"
         "<p class=\"announce\" id=\"announce\" role=\"status\" aria-live=\"polite\"></p>\n"
         "</div>\n";
}

// My drawings and New, for the script to open.
std::string DrawingBar(const Wording& say) {
  return "<div class=\"drawing-bar needs-script\" role=\"group\" aria-label=\"" +
         Html(say(N_("My drawings"))) + "\">\n" + Button("my-drawings", say(N_("My drawings"))) +
         Button("new-drawing", say(N_("New"))) + "</div>\n";
}

}  // namespace

// `paper` goes to DrawingSide and Reference alike, so that the sheet drawn and the size described
// agree. `example` only marks the menu; the code shown is `source`, which the caller has to fill
// in itself. The section's id is the target of the #turtle links.
std::string TurtlePanel(const TurtleForm& form, const Wording& say) {
  return "<section class=\"panel playground\" id=\"turtle\" aria-labelledby=\"turtle-title\">\n"
         "<div class=\"playground-head\">\n<h2 id=\"turtle-title\">" +
         Html(say(N_("Draw with turtle code"))) + "</h2>\n" + DrawingBar(say) +
         ExampleMenu(form.example, say) +
         "</div>\n<div class=\"play-area\">\n<div class=\"editor-side\">\n" +
         TurtleEditor(form, say) + "</div>\n" + DrawingSide(form.paper, say) + "</div>\n" +
         Reference(form.paper, say) + Gallery(say) + "</section>\n";
}

std::string ResultSection(const ReadyPdf& pdf, std::chrono::system_clock::time_point now,
                          const Wording& say) {
  // Escaped once here and used as HTML below. `name` may be empty, and then the download attribute
  // and the sentence on the file's name are left out.
  const std::string link = HtmlEscape(pdf.link);
  const std::string name = HtmlEscape(pdf.downloadName);
  // Whole seconds, rounded towards zero: 89.9 s left become 89. The amount turns negative once the
  // deadline has passed, so it is held at 0 where it is shown.
  auto left = std::chrono::duration_cast<std::chrono::seconds>(pdf.deadline - now);
  const std::string until = "<time datetime=\"" + FormatUtc(pdf.deadline) + "\">" +
                            FormatUtc(pdf.deadline, UtcForm::kClock) + "</time>";
  std::string section =
      "<section class=\"result\" aria-labelledby=\"result-title\">\n"
      "<h2 id=\"result-title\">" +
      HtmlEscape(pdf.heading) +
      "</h2>\n"
      "<p class=\"actions\"><a class=\"button\" href=\"" +
      link + "\"" + (name.empty() ? "" : " download=\"" + name + "\"") + ">" +
      Html(say(N_("Download PDF"))) +
      "</a></p>\n"
      "<p>" +
      (name.empty()
           ? ""
           : HtmlSentence(say, N_("It saves as {1}."), {"<strong>" + name + "</strong>"}) + " ") +
      HtmlSentence(say, N_("The link works until {1}, {2} from now."),
                   {until, Html(say.Time(std::max(left, std::chrono::seconds(0))))}) +
      "</p>\n";
  // A count of 0 gives no sentence. Any other goes in twice: once to choose between singular and
  // plural, once to fill {1}.
  const std::string pages = pdf.pages == 0
                                ? ""
                                : Html(say(NP_("The PDF has {1} page.", "The PDF has {1} pages."),
                                           pdf.pages, {Count{pdf.pages}}));
  if (!pdf.thumbnail.empty()) {
    const std::string png = HtmlEscape(pdf.thumbnail);
    // The PNG's name swaps the last four characters: star.pdf becomes star.png. The cut is made on
    // the escaped name, which holds as long as that ends in a plain ending such as .pdf; a name of
    // four characters or fewer gets no PNG button.
    if (!name.empty() && name.size() > 4)
      section += "<p class=\"actions\"><a class=\"button secondary\" href=\"" + png +
                 "\" download=\"" + name.substr(0, name.size() - 4) + ".png\">" +
                 Html(say(N_("Download PNG"))) + "</a></p>\n";
    // Width and height let the browser keep the room before the image arrives, so that the text
    // below does not jump.
    section += "<figure class=\"preview\"><a href=\"" + png + "\" class=\"enlarge\"><img src=\"" +
               png + "\" width=\"800\" height=\"1131\" alt=\"" +
               Html(say(N_("The first page of the PDF"))) +
               "\"></a>\n"
               "<figcaption>" +
               (pages.empty() ? "" : pages + " ") + "<a href=\"" + png + "\">" +
               Html(say(N_("Open the first page at full size"))) + "</a></figcaption></figure>\n";
  } else if (!pages.empty()) {
    // Without a picture there is no caption to carry the page count, so it gets a paragraph.
    section += "<p class=\"pages\">" + pages + "</p>\n";
  }
  return section + "<p class=\"actions\"><a class=\"button secondary\" href=\"/\">" +
         Html(say(N_("Convert another"))) +
         "</a></p>\n"
         "</section>\n";
}

// The notice's fields are text and escaped here. aria-labelledby points to the h1 that Layout
// writes, so the section has its name only inside that page.
std::string NoticeSection(const Notice& notice) {
  std::string section =
      "<section class=\"notice\" role=\"alert\" aria-labelledby=\"title\">\n"
      "<p>" +
      HtmlEscape(notice.message) + "</p>\n";
  if (!notice.mistakes.empty()) {
    section += "<ul class=\"mistakes\">\n";
    for (const std::string& mistake : notice.mistakes)
      section += "<li>" + HtmlEscape(mistake) + "</li>\n";
    section += "</ul>\n";
  }
  if (!notice.detail.empty())
    section += "<p class=\"detail-label\">" + HtmlEscape(notice.detailLabel) +
               "</p>\n"
               "<pre class=\"detail\">" +
               HtmlEscape(notice.detail) + "</pre>\n";
  return section + "</section>\n";
}

std::string MistakeText(const Diagnostic& diagnostic, const Wording& say) {
  // TRANSLATORS: a mistake ({1}) and how to fix it ({2}), as one text.
  const std::string what = diagnostic.hint.empty()
                               ? diagnostic.message
                               : say(N_("{1}. {2}"), {diagnostic.message, diagnostic.hint});
  // TRANSLATORS: where a mistake is in the code: its line and column.
  return say(N_("Line {1}, column {2}: {3}"),
             {Count{static_cast<uint64_t>(diagnostic.line)},
              Count{static_cast<uint64_t>(diagnostic.column)}, what});
}

std::string BackLink(const Wording& say) {
  return "<p class=\"actions\"><a class=\"button secondary\" href=\"/\">" +
         Html(say(N_("Back to the form"))) + "</a></p>\n";
}

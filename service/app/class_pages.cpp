/*
 * Makes the HTML sections that the class routes put into their pages, as strings, without reading
 * or changing anything but the arguments. Small helpers write one element each and escape its
 * text, and the public functions join them around fixed markup. What the page's script needs is
 * left in data attributes, in ids and in empty elements that it fills. Elements of class
 * needs-script and no-script mark what is for a page with its script and what is for one without,
 * so the ids and class names here have to agree with the script and the stylesheet.
 */
#include "class_pages.h"

#include "class_json.h"
#include "html.h"
#include "text.h"

namespace {

// Used for element text and for values in double quotes alike, such as data-start-code, so it has
// to cover quotes as well as angle brackets.
std::string Html(const std::string& text) { return HtmlEscape(text); }

// A name as a pupil wrote it, in an isolate of its own direction.
std::string Name(const std::string& name) { return "<bdi>" + Html(name) + "</bdi>"; }

// The type keeps the button from submitting a form it stands in, which is what a button does by
// default. Only the label is escaped: `id` and `kind` go into the markup as they are, so pass
// fixed names. An empty `kind` leaves the class attribute out.
std::string Button(std::string_view id, const std::string& label, std::string_view kind = "") {
  return "<button type=\"button\" id=\"" + std::string(id) + "\"" +
         (kind.empty() ? "" : " class=\"" + std::string(kind) + "\"") + ">" + Html(label) +
         "</button>\n";
}

// A class without a task gets no paragraph at all, not an empty one.
std::string Task(const ClassInfo& info) {
  return info.task.empty() ? "" : "<p class=\"class-task\">" + Html(info.task) + "</p>\n";
}

// Gives an empty string when classes outlast the service, so callers can add it without a test of
// their own.
std::string KeptForTheRun(bool forTheRun, const Wording& say) {
  return forTheRun ? "<p class=\"note\">" +
                         Html(say(N_("This service keeps classes only until it stops: use "
                                     "them for today's lesson."))) +
                         "</p>\n"
                   : "";
}

// The day the class goes, in UTC: the script shows it in the reader's own.
std::string Kept(const ClassInfo& info, const Wording& say) {
  // The first ten characters of the UTC time are its date, written YYYY-MM-DD. This is what a
  // reader sees if the script does not run.
  const std::string day = FormatUtc(info.expires).substr(0, 10);
  // The sentence is escaped before its place {1} is filled. The other way round, the time element
  // put in there would be shown as text instead of working as markup.
  return "<p class=\"class-kept\">" +
         FormatMessage(Html(say.Translate(N_("The class and its drawings are deleted on {1}."))),
                       std::vector<Argument>{"<time datetime=\"" + FormatUtc(info.expires) +
                                             "\" data-day>" + day + "</time>"}) +
         "</p>\n";
}

// A text field with its label.
std::string Field(std::string_view id, std::string_view name, const std::string& label, size_t most,
                  std::string_view more = "") {
  // `more` is put into the tag unescaped and must begin with a space, as in " required", or it
  // would run into the attribute before it. The label's `for` and the input's `id` are the same
  // text, which ties the two together.
  return "<label for=\"" + std::string(id) + "\">" + Html(label) +
         "</label>\n<input type=\"text\" id=\"" + std::string(id) + "\" name=\"" +
         std::string(name) + "\" maxlength=\"" + std::to_string(most) + "\" autocomplete=\"off\"" +
         std::string(more) + ">\n";
}

}  // namespace

// A module script runs after the page has been parsed, so it can stand in the head and still find
// the elements it works on. An empty name gives the stylesheet alone.
std::string ClassesHead(std::string_view module) {
  return "<link rel=\"stylesheet\" href=\"/static/classes.css\">\n" +
         (module.empty()
              ? std::string()
              : "<script type=\"module\" src=\"/static/" + std::string(module) + "\"></script>\n");
}

// Both forms work without the script: the join form sends its code as GET /join?code=…, and the
// other posts title and task to /classes. The limits become maxlength attributes, which guide a
// browser's typing but do not bind a request made in another way. The list of this browser's
// classes is written empty and hidden, since the server has nothing to put in it.
std::string ClassesPanel(const ClassLimits& limits, bool forTheRun, const Wording& say) {
  return "<section class=\"panel classes\" id=\"classes\" aria-labelledby=\"classes-title\">\n"
         "<h2 id=\"classes-title\">" +
         Html(say(N_("For a class"))) +
         "</h2>\n"
         "<form class=\"join-class\" method=\"get\" action=\"/join\">\n" +
         Field("join-code", "code", say(N_("Join code from your teacher")), 12,
               " spellcheck=\"false\" autocapitalize=\"characters\" inputmode=\"text\" required") +
         "<button type=\"submit\">" + Html(say(N_("Join the class"))) +
         "</button>\n</form>\n"
         "<details class=\"new-class\">\n<summary>" +
         Html(say(N_("New class"))) +
         "</summary>\n"
         "<form class=\"new-class-form\" method=\"post\" action=\"/classes\">\n" +
         Field("class-title", "title", say(N_("Title")), limits.titleChars, " required") +
         "<label for=\"class-task\">" +
         Html(say(N_("Task for the pupils (you may leave it out)"))) +
         "</label>\n<textarea id=\"class-task\" name=\"task\" rows=\"3\" maxlength=\"" +
         std::to_string(limits.taskChars) +
         "\"></textarea>\n"
         "<p class=\"needs-script\"><input type=\"checkbox\" id=\"class-start-code\" checked> "
         "<label for=\"class-start-code\">" +
         Html(say(N_("Pupils start with the code in the editor"))) +
         "</label></p>\n"
         "<button type=\"submit\">" +
         Html(say(N_("Make the class"))) + "</button>\n" +
         "<p class=\"class-said\" role=\"status\"></p>\n"
         "</form>\n" +
         KeptForTheRun(forTheRun, say) +
         "</details>\n"
         "<div class=\"my-classes needs-script\" hidden>\n<h3 id=\"my-classes-title\">" +
         Html(say(N_("My classes"))) +
         "</h3>\n<ul class=\"my-classes-list\" aria-labelledby=\"my-classes-title\"></ul>\n</div>\n"
         "</section>\n";
}

// The start code travels in a data attribute, escaped, and is not shown by this section. The
// button to hand in is written for a closed class too; data-class-open tells the script the state
// as it was when the page was made, and a note tells the reader.
std::string PupilClassSection(const ClassInfo& info, const Wording& say) {
  return "<section class=\"class-join\" id=\"class\" aria-labelledby=\"class-title\" "
         "data-class-id=\"" +
         Html(info.id) + "\" data-class-title=\"" + Html(info.title) + "\" data-start-code=\"" +
         Html(info.startCode) + "\" data-class-open=\"" + (info.open ? "true" : "false") +
         "\" data-hand-ins=\"/classes/" + Html(info.id) + "/handins\">\n<h2 id=\"class-title\">" +
         Html(info.title) + "</h2>\n" + Task(info) +
         (info.open ? ""
                    : "<p class=\"note\">" +
                          Html(say(N_("Your teacher has closed the class: it takes no hand-ins "
                                      "now."))) +
                          "</p>\n") +
         "<div class=\"hand-in needs-script\">\n" + Button("hand-in", say(N_("Hand in"))) +
         "<span class=\"hand-in-as\" id=\"hand-in-as\"></span>\n" +
         Button("hand-in-rename", say(N_("Change my name")), "link") +
         "<p class=\"hand-in-said\" id=\"hand-in-said\" role=\"status\"></p>\n</div>\n"
         "<p class=\"no-script\">" +
         Html(say(N_("To hand in, the page needs JavaScript."))) + "</p>\n</section>\n";
}

// Holds no hand-ins and no token, only empty elements for the script to fill. Whether the class is
// open is not written either: the state's paragraph is empty and the buttons for closing and for
// reopening are both there, so it falls to the script to tell which one applies.
std::string TeacherSection(const ClassInfo& info, const std::string& origin, bool forTheRun,
                           const Wording& say) {
  // Made once, so that the data attribute, the link's target and its visible text cannot differ.
  const std::string pupilLink = PupilLink(origin, info);
  return "<section class=\"class-teacher\" id=\"teacher\" aria-labelledby=\"teacher-title\" "
         "data-class-id=\"" +
         Html(info.id) + "\" data-pupil-link=\"" + Html(pupilLink) + "\" data-join-code=\"" +
         Html(info.joinCode) + "\">\n<h2 id=\"teacher-title\" class=\"visually-hidden\">" +
         Html(say(N_("The class"))) + "</h2>\n" + Task(info) + "<div class=\"class-code\">\n<p>" +
         Html(say(N_("Pupils type this code on the page:"))) + " <strong class=\"join-code\">" +
         Html(info.joinCode) + "</strong></p>\n<p>" + Html(say(N_("or open this link:"))) +
         " <a href=\"" + Html(pupilLink) + "\">" + Html(pupilLink) + "</a></p>\n" +
         Button("class-beamer", say(N_("Show for the beamer")), "secondary") + "</div>\n" +
         Kept(info, say) + KeptForTheRun(forTheRun, say) +
         "<div class=\"class-state needs-script\">\n"
         "<p class=\"class-open\" id=\"class-open\" role=\"status\"></p>\n" +
         Button("class-close", say(N_("Close for hand-ins")), "secondary") +
         Button("class-reopen", say(N_("Open for hand-ins again")), "secondary") +
         Button("class-delete", say(N_("Delete the class")), "danger") +
         "</div>\n"
         "<div class=\"class-downloads needs-script\" role=\"group\" aria-label=\"" +
         Html(say(N_("Downloads"))) + "\">\n" +
         Button("class-print", say(N_("One PDF for printing"))) +
         "<input type=\"checkbox\" id=\"class-print-code\"> <label for=\"class-print-code\">" +
         Html(say(N_("with each pupil's code"))) + "</label>\n" +
         Button("class-zip", say(N_("Each drawing as a PDF, in a zip")), "secondary") +
         "<p class=\"class-said\" id=\"class-said\" role=\"status\"></p>\n</div>\n"
         "<h3 id=\"hand-ins-title\" class=\"needs-script\">" +
         Html(say(N_("Handed in"))) +
         " <span class=\"hand-ins-count\" id=\"hand-ins-count\"></span></h3>\n"
         "<ul class=\"hand-ins needs-script\" id=\"hand-ins\" aria-labelledby=\"hand-ins-title\" "
         "aria-live=\"polite\"></ul>\n"
         "<p class=\"no-script\">" +
         Html(say(N_("The hand-ins are shown by the page's script: turn JavaScript on."))) +
         "</p>\n</section>\n";
}

// Of the sections here, this is the one that shows the teacher's link with its token, so it must
// go only to whoever made the class. Both links are written out as text as well, so that they can
// be copied or read from paper.
std::string MadeClassSection(const MadeClass& made, const std::string& origin, bool forTheRun,
                             const Wording& say) {
  const std::string teacher = TeacherLink(origin, made);
  const std::string pupils = PupilLink(origin, made.info);
  return "<section class=\"class-made\" aria-labelledby=\"made-title\">\n<h2 id=\"made-title\">" +
         Html(made.info.title) + "</h2>\n<p><strong>" +
         Html(say(N_("Keep this link: it is the only way back to the class and its "
                     "drawings."))) +
         "</strong></p>\n<p class=\"teacher-link\"><a href=\"" + Html(teacher) + "\">" +
         Html(teacher) + "</a></p>\n<p>" + Html(say(N_("Pupils open this link:"))) + " <a href=\"" +
         Html(pupils) + "\">" + Html(pupils) + "</a></p>\n<p>" +
         Html(say(N_("Or they type the join code on the page:"))) + " <strong>" +
         Html(made.info.joinCode) + "</strong></p>\n" + Kept(made.info, say) +
         KeptForTheRun(forTheRun, say) + "</section>\n";
}

// The datetime attribute has the full UTC time, while the text shows only the clock form of it.
// The name is the pupil's own text, so it passes through Name, which escapes and isolates it
// before it fills {1}.
std::string HandedInSection(const HandInReceipt& receipt, const std::string& name,
                            const Wording& say) {
  return "<section class=\"handed-in\" role=\"status\">\n<p>" +
         FormatMessage(Html(say.Translate(N_("{1} handed in at {2}."))),
                       std::vector<Argument>{
                           Name(name), "<time datetime=\"" + FormatUtc(receipt.at) + "\">" +
                                           FormatUtc(receipt.at, UtcForm::kClock) + "</time>"}) +
         "</p>\n</section>\n";
}

// Escapes the message itself, so callers pass plain, already translated text: markup in it would
// be shown as typed.
std::string ClassChangedSection(const std::string& message) {
  return "<section class=\"class-changed\" role=\"status\">\n<p>" + Html(message) +
         "</p>\n</section>\n";
}

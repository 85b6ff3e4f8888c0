#include "class_pages.h"

#include "class_json.h"
#include "html.h"
#include "text.h"

namespace {

std::string Html(const std::string& text) { return HtmlEscape(text); }

// A name as a pupil wrote it, in an isolate of its own direction.
std::string Name(const std::string& name) { return "<bdi>" + Html(name) + "</bdi>"; }

std::string Task(const ClassInfo& info) {
  return info.task.empty() ? "" : "<p class=\"class-task\">" + Html(info.task) + "</p>\n";
}

std::string KeptForTheRun(bool forTheRun, const Wording& say) {
  return forTheRun ? "<p class=\"note\">" +
                         Html(say(N_("This service keeps classes only until it stops: use "
                                     "them for today's lesson."))) +
                         "</p>\n"
                   : "";
}

std::string Kept(const ClassInfo& info, const Wording& say) {
  return "<p class=\"class-kept\">" +
         Html(say(N_("The class and its drawings are deleted on {1}."),
                  {FormatUtc(info.expires, UtcForm::kRfc3339).substr(0, 10)})) +
         "</p>\n";
}

}  // namespace

std::string PupilClassSection(const ClassInfo& info, const Wording& say) {
  return "<section class=\"class-join\" id=\"class\" aria-labelledby=\"class-title\" "
         "data-class-id=\"" +
         Html(info.id) + "\" data-class-title=\"" + Html(info.title) + "\" data-class-open=\"" +
         (info.open ? "true" : "false") + "\" data-hand-ins=\"/classes/" + Html(info.id) +
         "/handins\">\n<h2 id=\"class-title\">" + Html(info.title) + "</h2>\n" + Task(info) +
         (info.open ? ""
                    : "<p class=\"note\">" +
                          Html(say(N_("Your teacher has closed the class: it takes no hand-ins "
                                      "now."))) +
                          "</p>\n") +
         "<p class=\"no-script-note\">" +
         Html(say(N_("To hand in, the page needs JavaScript."))) + "</p>\n</section>\n";
}

std::string TeacherSection(const ClassInfo& info, const std::string& origin, bool forTheRun,
                           const Wording& say) {
  const std::string pupilLink = PupilLink(origin, info);
  return "<section class=\"class-teacher\" id=\"teacher\" aria-labelledby=\"teacher-title\" "
         "data-class-id=\"" +
         Html(info.id) + "\">\n<h2 id=\"teacher-title\">" + Html(info.title) + "</h2>\n" +
         Task(info) + "<p class=\"class-code\">" + Html(say(N_("Join code:"))) + " <strong>" +
         Html(info.joinCode) + "</strong> · <a href=\"" + Html(pupilLink) + "\">" +
         Html(pupilLink) + "</a></p>\n" + Kept(info, say) + KeptForTheRun(forTheRun, say) +
         "<p class=\"no-script-note\">" +
         Html(say(N_("The hand-ins are shown by the page's script: turn JavaScript on."))) +
         "</p>\n</section>\n";
}

std::string MadeClassSection(const MadeClass& made, const std::string& origin, bool forTheRun,
                             const Wording& say) {
  const std::string teacher = TeacherLink(origin, made);
  const std::string pupils = PupilLink(origin, made.info);
  return "<section class=\"class-made\" aria-labelledby=\"made-title\">\n<h2 id=\"made-title\">" +
         Html(made.info.title) + "</h2>\n<p><strong>" +
         Html(say(N_("Keep this link: it is the only way back to the class and its "
                     "drawings."))) +
         "</strong></p>\n<p class=\"teacher-link\"><a href=\"" + Html(teacher) + "\">" +
         Html(teacher) + "</a></p>\n<p>" + Html(say(N_("Pupils open this link:"))) +
         " <a href=\"" + Html(pupils) + "\">" + Html(pupils) + "</a></p>\n<p>" +
         Html(say(N_("Or they type the join code on the page:"))) + " <strong>" +
         Html(made.info.joinCode) + "</strong></p>\n" + Kept(made.info, say) +
         KeptForTheRun(forTheRun, say) + "</section>\n";
}

std::string HandedInSection(const HandInReceipt& receipt, const std::string& name,
                            const Wording& say) {
  return "<section class=\"handed-in\" role=\"status\">\n<p>" +
         FormatMessage(Html(say.Translate(N_("{1} handed in at {2}."))),
                       std::vector<Argument>{Name(name), FormatUtc(receipt.at, UtcForm::kClock)}) +
         "</p>\n</section>\n";
}

std::string ClassChangedSection(const std::string& message) {
  return "<section class=\"class-changed\" role=\"status\">\n<p>" + Html(message) +
         "</p>\n</section>\n";
}

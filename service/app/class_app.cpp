/*
 * Serves classes: a teacher makes one, pupils join by code and hand in turtle drawings, and the
 * teacher lists, prints, closes or deletes them. Answer runs the handler picked for a request and
 * turns a database error into a refusal. A handler reads language and reply format through Asked,
 * makes its checks, calls the store, and maps a ClassFault to a Problem with ProblemOf. Hand-ins
 * are read through Teacher, which demands the bearer token; Print and Zip reach it through
 * PrintingFor, which also reserves a file. The store keeps the classes, while joins_ remembers
 * wrong codes per client.
 */
#include "class_app.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <iostream>

#include "bearer_token.h"
#include "budget.h"
#include "class_json.h"
#include "class_pages.h"
#include "class_rules.h"
#include "cross_site.h"
#include "download_name.h"
#include "form.h"
#include "json_reply.h"
#include "json_text.h"
#include "language_choice.h"
#include "link_origin.h"
#include "pages.h"
#include "reason_table.h"
#include "replies.h"
#include "routes.h"
#include "sql_database.h"
#include "text.h"
#include "zip_names.h"
#include "zip_stream.h"

namespace {

using std::chrono::seconds;

// Later hand-ins are asked for from this long before the latest one seen:
// one that another instance stored a moment earlier, or whose transaction
// ended after a later one's, is still found.
constexpr std::chrono::milliseconds kListOverlap{10000};

// Who a request counts for in the limits on wrong codes and new classes:
// its client key (client_key.h), so that pupils behind the trusted balancer
// are told apart by the address it forwards; the peer where none was made.
std::string ClientOf(const HttpRequest& request) {
  return request.client.empty() ? request.peer : request.client;
}

// What every handler reads of its request first.
struct Asked {
  // Held by reference, so an Asked must not outlive its request.
  const HttpRequest& request;
  Wording say;
  bool json;

  explicit Asked(const HttpRequest& asked)
      : request(asked), say(Words::Builtin(), LanguageOf(asked)), json(PrefersJson(asked)) {}

  // Gives the problem as JSON or as a page, whichever the request prefers, so handlers need not
  // tell the two apart when refusing.
  HttpReply Refuse(const Problem& problem, std::string_view detail = "") const {
    return ProblemReply(problem, json, "", detail, say);
  }
  // A page titled `title`, in words already.
  HttpReply Page(int status, const std::string& title, const std::string& sections,
                 const std::string& head = "") const {
    HttpReply reply = PageReply(status, title, sections, head, say);
    MarkLanguage(reply, say.language());
    return reply;
  }
  HttpReply Json(int status, std::string body) const {
    HttpReply reply = JsonReply(status, std::move(body));
    MarkLanguage(reply, say.language());
    return reply;
  }
};

// The segment of the request's path that its route names `name`.
std::string PartOf(const HttpRequest& request, std::string_view name) {
  // The route is looked up again from method and path, so `name` has to be spelled as in the route
  // that led to the calling handler. Without a route the part is empty.
  const Route* route = RouteFor(request.method, request.path);
  return route ? std::string(PathPart(*route, request.path, name)) : "";
}

// A text field of the form, or empty.
std::string Field(const HttpRequest& request, std::string_view name) {
  // A missing field and an empty one look the same to the caller; CheckHandIn or the store has to
  // judge the empty text.
  std::optional<RequestBody> field = TextField(request, name);
  return field ? std::string(field->view()) : "";
}

// Milliseconds, as List gave them out in `next`. The whole text must be a number: "1500" is taken,
// while "1500x", "" and a value too large for 64 bits count as not given, so the list starts from
// the beginning.
std::optional<int64_t> Since(const HttpRequest& request) {
  std::optional<std::string> text = UrlEncodedField(request.query, "since");
  if (!text) return std::nullopt;
  int64_t since = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), since);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return since;
}

}  // namespace

// The reasons for which HandIn, or Answer on its behalf, refuses a hand-in. A new refusal there,
// or a new fault from the store's HandIn, needs its reason added here.
std::span<const Reason> HandInRefusals() {
  using enum Reason;
  // Static, because the returned span only points at the array and would dangle if the array ended
  // with the call.
  static constexpr Reason kRefusals[] = {
      kCrossSite,      kClassesUnavailable, kClassUnknown,    kClassClosed,  kClassDeleted,
      kClassExpired,   kHandInTooSoon,      kClassFull,       kBadPupilName, kBadPupilKey,
      kHandInTooLarge, kBadHandInCode,      kDrawingTooLarge, kPreviewBusy,
  };
  return kRefusals;
}

// What Teacher found: either `refused` holds the reply to send, or handIns holds the list. Callers
// must look at `refused` first, as an empty list alone can also mean that nobody has handed in.
struct ClassApp::Class {
  std::optional<HttpReply> refused;
  std::string id;
  std::vector<HandedIn> handIns;
};

// The values beside a reason fill the gaps in its wording, so their order must fit that wording.
// retryAfter matters only for kTooSoon and kTooManyClasses.
Problem ClassApp::ProblemOf(ClassFault fault, seconds retryAfter) const {
  const ClassLimits& limits = settings_.limits;
  switch (fault) {
    case ClassFault::kNone:
    // kNone is no failure and callers do not pass it; it is listed so that the switch names each
    // fault.
    case ClassFault::kUnknown:
      return {Reason::kClassUnknown};
    case ClassFault::kClosed:
      return {Reason::kClassClosed};
    case ClassFault::kDeleted:
      return {Reason::kClassDeleted};
    case ClassFault::kExpired:
      return {Reason::kClassExpired, {limits.keep}};
    case ClassFault::kWrongToken:
      return {Reason::kNotTheTeacher};
    case ClassFault::kTooSoon:
      return {Reason::kHandInTooSoon, {retryAfter}};
    case ClassFault::kFull:
      return {Reason::kClassFull, {Count{limits.handins}}};
    case ClassFault::kTooManyClasses:
      return {Reason::kTooManyClasses, {Count{limits.classesPerHour}, retryAfter}};
    case ClassFault::kBadTitle:
      return {Reason::kBadClassTitle, {Count{limits.titleChars}}};
    case ClassFault::kBadTask:
      return {Reason::kBadClassTask, {Count{limits.taskChars}}};
    case ClassFault::kBadName:
      return {Reason::kBadPupilName, {Count{limits.nameChars}}};
    case ClassFault::kBadPupilKey:
      return {Reason::kBadPupilKey};
    case ClassFault::kCodeTooLarge:
      return {Reason::kHandInTooLarge, {Bytes{limits.codeBytes}}};
    case ClassFault::kBadCode:
      return {Reason::kBadHandInCode};
    case ClassFault::kBadDrawing:
      return {Reason::kDrawingTooLarge};
  }
  return {Reason::kClassUnknown};
}

// The one place where database errors are caught, so handlers can call the store without a try of
// their own. The error text goes to the log; the client learns only that classes are unavailable.
HttpReply ClassApp::Answer(ClassHandler handler, const HttpRequest& request) {
  try {
    return (this->*handler)(request);
  } catch (const SqlError& error) {
    std::cerr << "conversion-service: the classes' database: " << error.what() << std::endl;
    // An exception leaves HandIn past its own `refuse`, so the observer would miss this failure if
    // it were not told here.
    if (handler == &ClassApp::HandIn && observer_) observer_->HandedIn(Reason::kClassesUnavailable);
    return Asked(request).Refuse({Reason::kClassesUnavailable});
  }
}

std::string ClassApp::HomePanel(const Wording& say) const {
  return ClassesPanel(settings_.limits, settings_.forTheRun, say);
}

HttpReply ClassApp::Make(const HttpRequest& request) {
  const Asked asked(request);
  if (FromAnotherSite(request, settings_.trustedProxy)) return asked.Refuse({Reason::kCrossSite});
  const std::optional<std::string> origin = LinkOrigin(request, settings_.trustedProxy);
  // Checked before the store is asked, so no class is made whose links could not be written into
  // the reply.
  if (!origin) return asked.Refuse({Reason::kBadHost});
  // Only the title is trimmed; task and code keep their blanks and line breaks. The client is
  // passed along for the limit on new classes.
  Found<MadeClass> made =
      store_.Make({std::string(Trim(Field(request, "title"))), Field(request, "task"),
                   Field(request, "code"), ClientOf(request)});
  if (!made) return asked.Refuse(ProblemOf(made.fault, made.retryAfter));
  if (asked.json) return asked.Json(201, MadeClassJson(made.value, *origin));
  return asked.Page(201, asked.say(N_("Your class is ready")),
                    MadeClassSection(made.value, *origin, settings_.forTheRun, asked.say));
}

HttpReply ClassApp::JoinTyped(const HttpRequest& request) {
  // The code as typed into the form of a page without its script.
  std::string code;
  for (char c : UrlEncodedField(request.query, "code").value_or("")) {
    // Only ASCII letters and digits survive, so "ab-12 cd" leads to /join/ab12cd. This forgives
    // separators typed by hand, and keeps line breaks and slashes out of the Location header.
    // Upper and lower case stay as typed.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) code += c;
  }
  // A 303 makes the browser fetch the new address with GET, where Join does the real lookup and
  // counts wrong codes.
  HttpReply reply = NewReply(303, "text/plain; charset=utf-8");
  reply.SetHeader("Location", "/join/" + code);
  return reply;
}

HttpReply ClassApp::Join(const HttpRequest& request) {
  const Asked asked(request);
  const std::optional<std::string> origin = LinkOrigin(request, settings_.trustedProxy);
  if (!origin) return asked.Refuse({Reason::kBadHost});
  const std::string client = ClientOf(request);
  const auto now = JoinLimit::Clock::now();
  // Asked before the store, so a client that has to wait is not told whether this code would have
  // been right.
  if (std::optional<seconds> wait = joins_.Look(client, now))
    return asked.Refuse({Reason::kTooManyWrongCodes, {*wait}});
  Found<ClassInfo> found = store_.Join(PartOf(request, "code"));
  // Only a code that no class has counts as wrong. One of a closed, deleted or expired class was
  // really given out, so its holder is not held back for using it.
  if (found.fault == ClassFault::kUnknown) {
    // If this attempt brings a wait with it, the client gets that answer in place of the unknown
    // class.
    if (std::optional<seconds> wait = joins_.Wrong(client, now))
      return asked.Refuse({Reason::kTooManyWrongCodes, {*wait}});
  }
  if (!found) return asked.Refuse(ProblemOf(found.fault));
  const ClassInfo& info = found.value;
  if (asked.json) return asked.Json(200, ClassJson(info, *origin));
  return asked.Page(200, info.title,
                    PupilClassSection(info, asked.say) + "<div class=\"panels\">\n" +
                        TurtlePanel({info.startCode, "", info.title, settings_.paper}, asked.say) +
                        "</div>\n",
                    PlaygroundHead(settings_.codeMirror, settings_.qrCode) + ClassesHead());
}

// The gate for reading hand-ins: it takes the class id from the path and the token from the
// request. The store checks the token in the same call that reads the list. `since` limits the
// list to later hand-ins; without it the list is not limited by time.
ClassApp::Class ClassApp::Teacher(const HttpRequest& request, std::optional<ClassTime> since) {
  Class found;
  found.id = PartOf(request, "id");
  std::optional<std::string> token = BearerToken(request);
  // With no token the store is not asked at all, and the answer is the same as for a wrong one.
  Found<std::vector<HandedIn>> handIns =
      token ? store_.HandIns(found.id, *token, since)
            : Found<std::vector<HandedIn>>{ClassFault::kWrongToken, {}, {}};
  if (!handIns)
    found.refused = Asked(request).Refuse(ProblemOf(handIns.fault, handIns.retryAfter));
  else
    found.handIns = std::move(handIns.value);
  return found;
}

HttpReply ClassApp::Show(const HttpRequest& request) {
  const Asked asked(request);
  const std::optional<std::string> origin = LinkOrigin(request, settings_.trustedProxy);
  if (!origin) return asked.Refuse({Reason::kBadHost});
  const std::string id = PartOf(request, "id");
  // Only the JSON answer asks for the token: a browser that opens a link sends none. The page is
  // built from the class's own data and holds no hand-ins.
  if (asked.json) {
    // The teacher's view: the token is checked first, as on every
    // teacher's route; no hand-in is later than the end of time.
    if (Class checked = Teacher(request, ClassTime::max()); checked.refused)
      return std::move(*checked.refused);
  }
  Found<ClassInfo> found = store_.Class(id);
  if (!found) return asked.Refuse(ProblemOf(found.fault));
  if (asked.json) return asked.Json(200, ClassJson(found.value, *origin));
  HttpReply page = asked.Page(
      200, found.value.title, TeacherSection(found.value, *origin, settings_.forTheRun, asked.say),
      PlaygroundHead("", settings_.qrCode) + ClassesHead("class_teacher.mjs"));
  // Keeps the browser from passing on this page's address, which contains the class id, when a
  // link is followed or a file loaded.
  page.SetHeader("Referrer-Policy", "no-referrer");
  return page;
}

// Draws the code on the server and stores the outcome with it. Code with a mistake is still
// accepted: the teacher then gets the mistake where the drawing would be.
HttpReply ClassApp::HandIn(const HttpRequest& request) {
  const Asked asked(request);
  // Each refusal in this handler must go through here and not straight to asked.Refuse, or the
  // observer's count would lack it.
  auto refuse = [&](const Problem& problem) {
    if (observer_) observer_->HandedIn(problem.reason);
    return asked.Refuse(problem);
  };
  if (FromAnotherSite(request, settings_.trustedProxy)) return refuse({Reason::kCrossSite});
  // The two empty strings at the end are the drawing and the mistake; at most one of them is
  // filled after drawing.
  NewHandIn handIn{PartOf(request, "id"),
                   Field(request, "pupil"),
                   std::string(Trim(Field(request, "name"))),
                   Field(request, "code"),
                   "",
                   ""};
  // Nothing is drawn for what the store would refuse anyway.
  if (ClassFault fault = CheckHandIn(handIn, settings_.limits); fault != ClassFault::kNone)
    return refuse(ProblemOf(fault));
  PreviewResult drawn = drawer_.Draw(handIn.code, asked.say.language());
  // Being busy says nothing about the code, so the pupil is asked to send it again. Other failures
  // concern this drawing and are stored as its mistake.
  if (drawn.failure && drawn.failure->reason == Reason::kPreviewBusy) return refuse(*drawn.failure);
  // Wrapped as an object with a "message", so the mistake is JSON here as it is when it comes from
  // a diagnostic.
  if (drawn.failure)
    handIn.mistake = "{\"message\": " + JsonQuoted(MessageOf(*drawn.failure, asked.say)) + "}";
  else if (!drawn.preview.diagnostics.empty())
    handIn.mistake = DiagnosticJson(drawn.preview.diagnostics.front());
  else
    handIn.svg = std::move(drawn.preview.svg);
  Found<HandInReceipt> receipt = store_.HandIn(handIn);
  // The store can still refuse what passed the check above, for instance because the class is full
  // or the pupil hands in again too soon.
  if (!receipt) return refuse(ProblemOf(receipt.fault, receipt.retryAfter));
  // No reason means accepted, and it is reported only once the store has taken the hand-in.
  if (observer_) observer_->HandedIn(std::nullopt);
  if (asked.json) return asked.Json(200, ReceiptJson(receipt.value, handIn.name));
  return asked.Page(200, asked.say(N_("Handed in")),
                    HandedInSection(receipt.value, handIn.name, asked.say) + BackLink(asked.say));
}

HttpReply ClassApp::List(const HttpRequest& request) {
  const Asked asked(request);
  const std::optional<int64_t> since = Since(request);
  Class found = Teacher(request, since ? std::optional(TimeOfMilliseconds(*since)) : std::nullopt);
  if (found.refused) return std::move(*found.refused);
  // The value to send as `since` next time. It trails the latest hand-in by the overlap but never
  // falls behind the one received: with since 50000, a hand-in at 70000 gives 60000, while one at
  // 55000 would give 45000 and leaves 50000. Hand-ins from the overlap arrive again, so the reader
  // must expect repeats.
  int64_t next = since.value_or(0);
  for (const HandedIn& handIn : found.handIns)
    next = std::max(next, Milliseconds(handIn.at) - kListOverlap.count());
  return asked.Json(200, HandInsJson(found.handIns, next));
}

// Does the work of both Close and Reopen. Site and host are checked before the store is touched,
// so a request refused for either changes nothing.
HttpReply ClassApp::SetOpen(const HttpRequest& request, bool open) {
  const Asked asked(request);
  if (FromAnotherSite(request, settings_.trustedProxy)) return asked.Refuse({Reason::kCrossSite});
  const std::optional<std::string> origin = LinkOrigin(request, settings_.trustedProxy);
  if (!origin) return asked.Refuse({Reason::kBadHost});
  std::optional<std::string> token = BearerToken(request);
  const std::string id = PartOf(request, "id");
  if (ClassFault fault = token ? store_.SetOpen(id, *token, open) : ClassFault::kWrongToken;
      fault != ClassFault::kNone)
    return asked.Refuse(ProblemOf(fault));
  // Read again after the change, so that the JSON shows the new state and not the one before.
  Found<ClassInfo> found = store_.Class(id);
  if (!found) return asked.Refuse(ProblemOf(found.fault));
  if (asked.json) return asked.Json(200, ClassJson(found.value, *origin));
  return asked.Page(200, found.value.title,
                    ClassChangedSection(open ? asked.say(N_("The class takes hand-ins again."))
                                             : asked.say(N_("The class is closed: it takes no "
                                                            "hand-ins until you reopen it."))));
}

HttpReply ClassApp::Close(const HttpRequest& request) { return SetOpen(request, false); }

HttpReply ClassApp::Reopen(const HttpRequest& request) { return SetOpen(request, true); }

// Needs no origin, unlike the other changes, because its reply holds no links.
HttpReply ClassApp::Delete(const HttpRequest& request) {
  const Asked asked(request);
  if (FromAnotherSite(request, settings_.trustedProxy)) return asked.Refuse({Reason::kCrossSite});
  std::optional<std::string> token = BearerToken(request);
  const std::string id = PartOf(request, "id");
  if (ClassFault fault = token ? store_.Delete(id, *token) : ClassFault::kWrongToken;
      fault != ClassFault::kNone)
    return asked.Refuse(ProblemOf(fault));
  if (asked.json) return asked.Json(200, "{\"id\": " + JsonQuoted(id) + ", \"deleted\": true}\n");
  return asked.Page(
      200, asked.say(N_("The class is deleted")),
      ClassChangedSection(asked.say(N_("The class and all its drawings are deleted."))));
}

PrintWords ClassApp::WordsForPrint(const std::string& title, bool code, const Wording& say) const {
  PrintWords words;
  words.title = title;
  words.cutNote = say(N_("The drawing is cut after {1} lines."),
                      {Count{static_cast<uint64_t>(settings_.maxLines)}});
  // Captures `say` by value: the printer calls this after the method has returned, and it should
  // not depend on the caller's object.
  words.mistakeNote = [say](const Diagnostic& mistake) {
    return say(N_("Not drawn: the code has a mistake.")) + " " + MistakeText(mistake, say);
  };
  // Stays unset unless the code was asked for, as it is for Zip, which passes false.
  if (code) words.codeLabel = say(N_("Code"));
  return words;
}

// Keeps the order of the hand-ins; Zip relies on it when it pairs file names with printed files by
// index.
std::vector<PupilToPrint> ClassApp::PupilsOf(const std::vector<HandedIn>& handIns) const {
  std::vector<PupilToPrint> pupils;
  for (const HandedIn& handIn : handIns) pupils.push_back({handIn.name, handIn.code});
  return pupils;
}

// What Print and Zip need before printing. When `refused` is set, the other members may be
// unfilled and must not be used.
struct ClassApp::ToPrint {
  std::optional<HttpReply> refused;
  Class found;
  Budget::Hold file;
  ClassInfo info;
  PdfJobRequest job;
};

// The token comes first, so without it nobody learns whether anything was handed in, and an empty
// class is refused before a file is reserved.
ClassApp::ToPrint ClassApp::PrintingFor(const HttpRequest& request) {
  const Asked asked(request);
  ToPrint printing;
  printing.found = Teacher(request);
  if (printing.found.refused) {
    printing.refused = std::move(printing.found.refused);
    return printing;
  }
  if (printing.found.handIns.empty()) {
    printing.refused = asked.Refuse({Reason::kNothingHandedIn});
    return printing;
  }
  // A zip's entries are opened one at a time: one file of the budget for all.
  printing.file = request.files ? request.files->Take(1) : Budget::Hold();
  // An empty hold has two meanings: a request without a budget goes on unlimited, while one whose
  // budget has nothing left is refused.
  if (request.files && !printing.file) {
    printing.refused = asked.Refuse({Reason::kNoFileLeft});
    return printing;
  }
  Found<ClassInfo> info = store_.Class(printing.found.id);
  if (!info) {
    printing.refused = asked.Refuse(ProblemOf(info.fault));
    return printing;
  }
  printing.info = std::move(info.value);
  printing.job.received = request.received;
  printing.job.clientFd = request.clientFd;
  return printing;
}

HttpReply ClassApp::Print(const HttpRequest& request) {
  const Asked asked(request);
  ToPrint printing = PrintingFor(request);
  if (printing.refused) return std::move(*printing.refused);
  // Only the exact value 1 asks for the code; "code=true" or a bare "code" prints the drawings
  // alone.
  const bool code = UrlEncodedField(request.query, "code").value_or("") == "1";
  MadeFile made =
      printer_.Joined(PupilsOf(printing.found.handIns),
                      WordsForPrint(printing.info.title, code, asked.say), printing.job);
  if (made.failure) return asked.Refuse(*made.failure, made.detail);
  HttpReply reply = NewReply(200, "application/pdf");
  reply.SetHeader("Content-Disposition", ContentDisposition(SafeStem(printing.info.title), ".pdf"));
  reply.SetHeader("Cache-Control", "private, no-store");
  reply.filePath = made.path;
  // Both holds move to the reply. Left here they would end with this method, before the file named
  // in filePath has been sent.
  HoldUntilSent(reply, std::move(made.kept), std::move(printing.file));
  return reply;
}

// Prints one PDF for each hand-in and streams them as a zip. Whatever can fail is done before the
// reply is made, while a refusal can still be sent.
HttpReply ClassApp::Zip(const HttpRequest& request) {
  const Asked asked(request);
  ToPrint printing = PrintingFor(request);
  if (printing.refused) return std::move(*printing.refused);
  const Class& found = printing.found;
  PrintedPdfs each = printer_.Each(
      PupilsOf(found.handIns), WordsForPrint(printing.info.title, false, asked.say), printing.job);
  if (each.failure) return asked.Refuse(*each.failure, each.detail);
  std::vector<std::string> names;
  for (const HandedIn& handIn : found.handIns) {
    const std::string stem = SafeStem(handIn.name);
    // A name of which SafeStem leaves nothing becomes the word for "drawing" in the reader's
    // language.
    names.push_back((stem.empty() ? asked.say(N_("drawing")) : stem) + ".pdf");
  }
  // Two pupils may share a name, and unpacking would overwrite one file with the other. The result
  // must keep length and order, as names[i] is paired with each.paths[i] below.
  names = UniqueNames(names);
  std::vector<ZipEntry> entries;
  for (size_t i = 0; i < each.paths.size(); ++i) {
    struct stat status;
    // Size and time are taken now for the zip's entries. If one file cannot be read the whole zip
    // is refused, so the teacher does not get one that silently lacks a pupil.
    if (::stat(each.paths[i].c_str(), &status) != 0) return asked.Refuse({Reason::kPdfNotStored});
    entries.push_back(
        {names[i], each.paths[i], static_cast<uint64_t>(status.st_size), status.st_mtime});
  }
  HttpReply reply = NewReply(200, "application/zip");
  reply.SetHeader("Content-Disposition", ContentDisposition(SafeStem(printing.info.title), ".zip"));
  reply.SetHeader("Cache-Control", "private, no-store");
  reply.stream = std::make_shared<ZipStream>(std::move(entries));
  // The stream opens the files only while it is being sent, so the printed files and the reserved
  // place must last until then.
  HoldUntilSent(reply, std::move(each.kept), std::move(printing.file));
  return reply;
}

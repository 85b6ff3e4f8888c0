/*
 * Answers the routes of the conversion service. Admit looks at a request's head first: it may
 * answer at once, refuse for want of memory, or take a queue place that it leaves in the request.
 * Handle then finds the route again and Dispatch runs its handler, here or in the class routes. A
 * handler checks its input, calls the converter, the previewer or the store, and builds a reply.
 * Files and budget places that a reply needs are moved into it, because they must outlive the
 * handler until the reply is sent.
 */
#include "conversion_app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "assets.h"
#include "budget.h"
#include "class_app.h"
#include "class_pages.h"
#include "download_name.h"
#include "form.h"
#include "ghostscript_paths.h"
#include "json_reply.h"
#include "json_text.h"
#include "language_choice.h"
#include "link_origin.h"
#include "reason_table.h"
#include "text.h"
#include "utf8.h"
#include "words.h"
#include "zip_names.h"
#include "zip_stream.h"

namespace {

// Used both to build the links in Answer and to cut the file name from the path in ServeStored, so
// the two cannot drift apart. The route has to begin with the same text.
const std::string_view kFiles = "/tgetfile/";
// What a page or an answer shows of a program's output at most.
constexpr size_t kDetailLimit = 4096;
// Far more code than a person types; a preview answers in milliseconds.
constexpr size_t kPreviewSourceLimit = 256 << 10;
// ServeEditor cuts this many characters off the path, so only paths that begin with it may be
// routed there.
const std::string_view kEditor = "/codemirror/";
// The editor component's files that the page loads, and nothing else of it.
constexpr std::pair<std::string_view, std::string_view> kEditorFiles[] = {
    {"lib/codemirror.js", "text/javascript; charset=utf-8"},
    {"lib/codemirror.css", "text/css; charset=utf-8"},
    {"addon/mode/simple.js", "text/javascript; charset=utf-8"},
};

// The drawing's name from the form: its files are saved under it.
std::string DrawingName(const std::optional<RequestBody>& field, const Wording& say) {
  // Trimmed before it is shortened, so that spaces in front do not use up the length, and made fit
  // for a file name last.
  std::string name =
      field ? SafeStem(ShortenedUtf8(Trim(field->view()), kMostDrawingName)) : std::string();
  // A field that is missing, blank, or left with nothing by SafeStem gives the word for a drawing
  // in the request's language.
  return name.empty() ? say(N_("drawing")) : name;
}

// The words of the request's language.
Wording RequestWording(const HttpRequest& request) {
  // The language is worked out afresh from the request at each call, so handlers make one Wording
  // and pass it on.
  return Wording(Words::Builtin(), LanguageOf(request));
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The queue place Admit took for a conversion, if any.
JobSlots::Place* PlaceOf(const HttpRequest& request) {
  // The cast is not checked: it holds because Admit stores a JobSlots::Place there and nothing
  // else. A request that took no place gives a null pointer. The request keeps ownership.
  return static_cast<JobSlots::Place*>(request.admission.get());
}

// {"pdf": URL, "png": URL or null, "name": …, "pages": N, "bytes": N, "expires": …}
std::string ResultJson(const ReadyPdf& pdf, const std::string& origin, uint64_t bytes) {
  // `link` is already a full address, while `thumbnail` is only a path, so the origin is put
  // before the second alone.
  return "{\"pdf\": " + JsonQuoted(pdf.link) +
         ", \"png\": " + (pdf.thumbnail.empty() ? "null" : JsonQuoted(origin + pdf.thumbnail)) +
         ", \"name\": " + JsonQuoted(pdf.downloadName) +
         ", \"pages\": " + std::to_string(pdf.pages) + ", \"bytes\": " + std::to_string(bytes) +
         ", \"expires\": " + JsonQuoted(FormatUtc(pdf.deadline)) + "}\n";
}

// The resolution asked for in `query` ("dpi=150"), 0 for none, or nullopt
// for one that is not offered.
std::optional<unsigned> ResolutionOf(std::string_view query) {
  // Callers have to tell the two empty cases apart: 0 means that the query has no dpi field,
  // nullopt that it has one which is not offered.
  std::optional<std::string> dpi = UrlEncodedField(query, "dpi");
  if (!dpi) return 0u;
  for (unsigned offered : kPngResolutions) {
    // Compared as text, so no number has to be parsed and nothing can overflow: if 150 is offered,
    // "150" matches, but "0150" and "150.0" do not.
    if (*dpi == std::to_string(offered)) return offered;
  }
  return std::nullopt;
}

// What a batch's zip or joined PDF is saved as: the query's name, made
// safe as a drawing's is, or "turtle2pdf".
std::string BatchName(const HttpRequest& request) {
  // The fallback is tested on the finished stem, so it also serves a name that was only spaces or
  // from which SafeStem left nothing.
  const std::optional<std::string> name = UrlEncodedField(request.query, "name");
  const std::string stem = name ? SafeStem(ShortenedUtf8(Trim(*name), kMostDrawingName)) : "";
  return stem.empty() ? "turtle2pdf" : stem;
}

// What a stored PDF is saved as in a zip: its uploaded name, or
// "document.pdf" for a file that came without one.
std::string SavedPdfName(const std::string& stem) {
  // Several files can get the same name here; BatchOf makes them differ afterwards.
  return (stem.empty() ? "document" : stem) + ".pdf";
}

HttpReply PageNotFound(const HttpRequest& request) {
  // The false asks for a page, whatever the request prefers.
  return ProblemReply({Reason::kPageNotFound}, false, "", "", RequestWording(request));
}

// Each of `ids` once, in the order they first come.
std::vector<std::string> Distinct(std::vector<std::string> ids) {
  // a, b, a gives a, b. Each id is searched for among those kept, which is slow for long lists;
  // ZipOf bounds the count before it calls this.
  std::vector<std::string> distinct;
  for (std::string& id : ids) {
    // The id is moved only after the search has compared it, since a moved string no longer has a
    // known text.
    if (std::find(distinct.begin(), distinct.end(), id) == distinct.end())
      distinct.push_back(std::move(id));
  }
  return distinct;
}

}  // namespace

// Returns a reply to send in place of going on, or nullopt to let the request through to Handle.
// The order matters: routes answered at once need neither memory nor queue, and a queue place is
// taken last, so that a request refused for memory never holds one.
std::optional<HttpReply> ConversionApp::Admit(HttpRequest& head) {
  const Route* route = RouteFor(head.method, head.path);
  // An unknown path is treated as an ordinary budgeted request: it can be refused for memory here,
  // and otherwise Handle answers that there is no such page.
  const Admission admission = route ? route->admission : Admission::kBudgeted;
  // `route` is not null here, because a missing route was given kBudgeted above.
  if (admission == Admission::kAtOnce) return Dispatch(*route, head);
  // Each client's share of the budget: one's slow readers never shut another out.
  if (head.memory && head.memory->Spent(head.client) && admission != Admission::kPastBudget)
    return Refuse(head, {Reason::kNoMemoryLeft});
  if (admission != Admission::kConversion) return std::nullopt;
  // The place belongs to this client. An empty one means that none was given, and Draining then
  // decides which of the two reasons the client is told.
  JobSlots::Place place = converter_.Reserve(head.client);
  if (!place) return Refuse(head, {converter_.Draining() ? Reason::kDraining : Reason::kQueueFull});
  // Shared ownership ties the place to the request: it lives as long as the request or a copy of
  // it does, and PlaceOf reads it from there. It goes back by itself if the request is dropped
  // before its handler runs.
  head.admission = std::make_shared<JobSlots::Place>(std::move(place));
  return std::nullopt;
}

HttpReply ConversionApp::Refuse(const HttpRequest& request, const Problem& problem) {
  // The page offers the form again that fits the path. The drawing form comes back without code,
  // since this may run when only the head is at hand. A route marked as JSON gets JSON even if the
  // request does not ask for it.
  const Wording say = RequestWording(request);
  const std::string form = request.path == "/turtle"
                               ? TurtlePanel({"", "", "", settings_.paper}, say)
                               : UploadPanel(limits(), say);
  const Route* route = RouteFor(request.method, request.path);
  return ProblemReply(problem, PrefersJson(request) || (route && route->json), form, "", say);
}

HttpReply ConversionApp::FileGone(const HttpRequest& request) {
  // No form goes with it, unlike Refuse, so the page only states the problem.
  return ProblemReply({Reason::kFileGone}, PrefersJson(request), "", "", RequestWording(request));
}

HttpReply ConversionApp::Handle(const HttpRequest& request) {
  // Admit's choice is not kept, so the route is looked up again; both use the same method and
  // path.
  const Route* route = RouteFor(request.method, request.path);
  return route ? Dispatch(*route, request) : PageNotFound(request);
}

// A route's handler is either a method of this class or one of the class routes. In the first case
// `page` points to a pointer to member, so the inner star reads it and the call is made on this
// object.
HttpReply ConversionApp::Dispatch(const Route& route, const HttpRequest& request) {
  if (const PageHandler* page = std::get_if<PageHandler>(&route.handler))
    return (this->**page)(request);
  // A service set up without classes answers their routes like any unknown path.
  if (!classes_) return PageNotFound(request);
  return classes_->Answer(std::get<ClassHandler>(route.handler), request);
}

HttpReply ConversionApp::Home(const HttpRequest& request) {
  // May be null, so each use below tests it. A name in the query that is not known leaves the
  // default in place instead of failing.
  const Example* example = DefaultExample();
  if (std::optional<std::string> name = UrlEncodedField(request.query, "example")) {
    if (const Example* chosen = FindExample(*name)) example = chosen;
  }
  const Wording say = RequestWording(request);
  // The playground first, as it is shown first.
  return PageReply(200, say(kHomeTitle),
                   "<div class=\"panels\">\n" +
                       TurtlePanel({example ? example->source : "", example ? example->name : "",
                                    example ? ExampleName(*example, say) : "", settings_.paper},
                                   say) +
                       (classes_ ? classes_->HomePanel(say) : "") + UploadPanel(limits(), say) +
                       "</div>\n",
                   PlaygroundHead(settings_.codeMirror, settings_.qrCode) +
                       (classes_ ? ClassesHead("class_home.mjs") : ""),
                   say);
}

HttpReply ConversionApp::Health(const HttpRequest&) {
  return NewReply(200, "text/plain; charset=utf-8", "ok\n");
}

HttpReply ConversionApp::Ready(const HttpRequest&) {
  if (const std::optional<Reason> why = unready_ ? unready_() : std::nullopt)
    return NewReply(503, "text/plain; charset=utf-8", std::string(RowOf(*why).ready) + "\n");
  // Which Ghostscript runs the jobs, for the operator, and why not the
  // forked interpreter when it could not start.
  const GhostscriptPath path = converter_.NextPath();
  // The reason is added only when jobs run in a fresh interpreter although a forked one was set up
  // and left a reason. In the other cases the line has the path alone.
  std::string ghostscript(RowOf(path).ready);
  const std::optional<ForkedFigures> forked = converter_.Forked();
  if (path == GhostscriptPath::kFresh && forked && !forked->why.empty())
    ghostscript += " (" + forked->why + ")";
  return NewReply(200, "text/plain; charset=utf-8", "ready\nghostscript: " + ghostscript + "\n");
}

HttpReply ConversionApp::ShowMetrics(const HttpRequest& request) {
  // Without metrics the route answers as if it did not exist.
  return metrics_ ? metrics_->Handle(request) : PageNotFound(request);
}

HttpReply ConversionApp::ConvertUpload(const HttpRequest& request) {
  const Wording say = RequestWording(request);
  // Made before the checks, because each refusal below shows it again.
  const std::string form = UploadPanel(limits(), say);
  const bool json = PrefersJson(request);
  // Comes before the body is searched: without a usable origin no link to the result could be
  // built, so converting would be wasted work.
  std::optional<std::string> origin = LinkOrigin(request, settings_.trustedProxy);
  if (!origin) return ProblemReply({Reason::kBadHost}, json, form, "", say);
  std::optional<std::string> boundary = Boundary(request);
  std::optional<FormPart> file;
  // A body without a boundary cannot be split, so it leaves `file` empty and is refused like a
  // form that lacks the field.
  if (boundary) file = FormField(request.body, *boundary, "inputfile");
  if (!file) return ProblemReply({Reason::kNoUploadField}, json, form, "", say);
  // A browser sends the field with empty content when no file was chosen, which is why this is
  // told apart from a missing field.
  if (file->content.empty()) return ProblemReply({Reason::kNoFileChosen}, json, form, "", say);

  // Only the page shows a preview; quillar and curl need none made.
  const bool preview = UrlEncodedField(request.query, "preview").has_value();
  // Stands until the method returns, so it spans the conversion and the call to Offered in Answer.
  // Making it later, or in a narrower block, would leave part of that uncovered.
  PendingDownloads::Answering answering(downloads_);
  // The store goes in with the job, so a success is already stored when this returns, and Answer
  // has only to build the links.
  ConversionResult result = converter_.Convert(
      {file->content, SourceKind::kPostScript, SavedName(file->fileName), preview, request.received,
       request.clientFd, PlaceOf(request), request.client},
      store_);
  // One uploaded name has two uses: SavedName gives what the job is stored under, ShownName what
  // the page has as its heading.
  const std::string uploaded = ShownName(file->fileName);
  return Answer(json, result, *origin, uploaded.empty() ? say(kUnnamedFile) : uploaded, form, "",
                say);
}

HttpReply ConversionApp::DrawTurtle(const HttpRequest& request) {
  // The code is a part of the body, not a copy of it.
  std::optional<RequestBody> source = TextField(request, "source");
  const Wording say = RequestWording(request);
  // Name and form are made before the checks, so that each refusal gives back the code that was
  // typed.
  const std::string name = DrawingName(TextField(request, "name"), say);
  const std::string form =
      TurtlePanel({source ? source->view() : std::string_view(), "", name, settings_.paper}, say);
  const bool json = PrefersJson(request);
  std::optional<std::string> origin = LinkOrigin(request, settings_.trustedProxy);
  if (!origin) return ProblemReply({Reason::kBadHost}, json, form, "", say);
  if (!source) return ProblemReply({Reason::kNoSourceField}, json, form, "", say);
  // Code of nothing but spaces, tabs and line breaks counts as empty and never reaches the queue's
  // job.
  if (source->view().find_first_not_of(" \t\r\n") == std::string_view::npos)
    return ProblemReply({Reason::kEmptySource}, json, form, "", say);
  PendingDownloads::Answering answering(downloads_);
  ConversionResult result =
      converter_.Convert({*source, SourceKind::kTurtle, name, true, request.received,
                          request.clientFd, PlaceOf(request), request.client},
                         store_);
  // The mistakes as the preview words and places them, in the request's
  // language; the compiler's classic text stays the detail.
  std::vector<Diagnostic> mistakes;
  // The code is drawn a second time only after a compile error. If the previewer itself fails, the
  // list stays empty and the answer still has the converter's own detail.
  if (result.failure && result.failure->reason == Reason::kCompileError && previewer_) {
    PreviewResult wrong = previewer_->Draw(*source, say.language());
    if (!wrong.failure) mistakes = std::move(wrong.preview.diagnostics);
  }
  // The form is passed twice: as `form` it goes with a failure, as `next` it follows the result on
  // a page of success.
  return Answer(json, result, *origin, say(kDrawingHeading), form, form, say, mistakes);
}

HttpReply ConversionApp::PreviewTurtle(const HttpRequest& request) {
  const Wording say = RequestWording(request);
  // The limit is 256 × 1024 = 262144 bytes, so the check below refuses bodies of more than 3 ×
  // 262144 + 4096 = 790528 bytes before anything is decoded.
  const Problem tooLong{Reason::kPreviewTooLong, {Bytes{kPreviewSourceLimit}}};
  // Decoding makes a copy: none is made of a body that cannot hold a short
  // enough code, each of its bytes written as %XX.
  if (request.body.size() > 3 * kPreviewSourceLimit + 4096)
    return ProblemReply(tooLong, true, "", "", say);
  std::optional<RequestBody> source = TextField(request, "source");
  if (!source) return ProblemReply({Reason::kNoPreviewSource}, true, "", "", say);
  // The first check bounds the encoded body, this one the decoded code. A body of 300000 plain
  // bytes passes the first and is stopped here.
  if (source->size() > kPreviewSourceLimit) return ProblemReply(tooLong, true, "", "", say);
  if (!previewer_) return ProblemReply({Reason::kNoPreviews}, true, "", "", say);
  PreviewResult result = previewer_->Draw(*source, say.language(), request.client);
  if (result.failure)
    return ProblemReply(*result.failure, true, "", ElideMiddle(result.detail, kDetailLimit), say);
  HttpReply reply = JsonReply(200, PreviewJson(result.preview));
  // The mistakes in the JSON are worded in the request's language, so the reply has to name it.
  MarkLanguage(reply, say.language());
  return reply;
}

HttpReply ConversionApp::DrawingSvg(const HttpRequest& request) {
  std::optional<RequestBody> source = TextField(request, "source");
  const Wording say = RequestWording(request);
  const std::string name = DrawingName(TextField(request, "name"), say);
  const bool json = PrefersJson(request);
  const std::string form =
      TurtlePanel({source ? source->view() : std::string_view(), "", name, settings_.paper}, say);
  if (!source) return ProblemReply({Reason::kNoSourceField}, json, form, "", say);
  if (source->view().find_first_not_of(" \t\r\n") == std::string_view::npos)
    return ProblemReply({Reason::kEmptySource}, json, form, "", say);
  if (!previewer_) return ProblemReply({Reason::kNoPreviews}, json, form, "", say);
  // Without a budget the hold is empty as well, so the next test asks for both: only a budget that
  // had nothing left refuses the request. The file is taken before drawing, so no work is done for
  // a reply that could not be sent.
  Budget::Hold file = request.files ? request.files->Take(1) : Budget::Hold();
  if (request.files && !file) return ProblemReply({Reason::kNoFileLeft}, json, form, "", say);
  WholeSvg whole = previewer_->DrawWhole(*source, request.clientFd, say.language(), request.client);
  if (whole.failure)
    return ProblemReply(*whole.failure, json, form, ElideMiddle(whole.detail, kDetailLimit), say,
                        whole.mistakes);
  // The body is the drawing itself, so the facts about it, whether it was cut and how many lines
  // it has, travel as headers.
  HttpReply reply = NewReply(200, "image/svg+xml");
  reply.SetHeader("Content-Disposition", ContentDisposition(name, ".svg"));
  reply.SetHeader("Cache-Control", "no-store");
  reply.SetHeader("X-Drawing-Cut", whole.facts.cut ? "true" : "false");
  reply.SetHeader("X-Drawing-Lines", std::to_string(whole.facts.lines));
  // The path is only a text: the file behind it is kept by whole.kept, which therefore has to move
  // into the reply before `whole` ends with this method.
  reply.filePath = whole.path;
  // The file's folder goes once the file is sent, and the budget's file with it.
  HoldUntilSent(reply, std::move(whole.kept), std::move(file));
  return reply;
}

HttpReply ConversionApp::Joined(const HttpRequest& request) {
  const bool json = PrefersJson(request);
  const Wording say = RequestWording(request);
  const std::string form = UploadPanel(limits(), say);
  std::vector<std::string> ids = UrlEncodedFields(request.query, "id");
  // Both ends are refused with the same reason, which tells the most that may be joined.
  if (ids.empty() || ids.size() > kMostJoined)
    return ProblemReply({Reason::kZipIds, {Count{kMostJoined}}}, json, form, "", say);
  Budget::Hold file = request.files ? request.files->Take(1) : Budget::Hold();
  if (request.files && !file) return ProblemReply({Reason::kNoFileLeft}, json, form, "", say);
  // In the order named, repeats too: a batch may hold the same PDF twice.
  const Batch batch = BatchOf(ids);
  if (!batch.missing.empty())
    return ProblemReply({Reason::kZipMissing, {batch.missing}}, json, form, "", say);
  // The sizes on disk are added up before the join starts, so that too large a batch costs no job.
  // A PDF named twice counts twice: 2 MB named two times is 4 MB.
  if (batch.bytes > kZipUploads * settings_.maxUpload)
    return ProblemReply({Reason::kJoinedTooLarge, {Bytes{kZipUploads * settings_.maxUpload}}}, json,
                        form, "", say);
  // Named as it is saved, not after its first part.
  PdfJobRequest job{{}, "turtle2pdf", 0, request.received, request.clientFd, PlaceOf(request)};
  // Only the paths are needed: the names that BatchOf made unique are for a zip and have no use in
  // a joined PDF.
  for (const ZipEntry& entry : batch.entries) job.pdfs.push_back(entry.path);
  MadeFile joined = converter_.Join(job);
  if (joined.failure)
    return ProblemReply(*joined.failure, json, form, ElideMiddle(joined.detail, kDetailLimit), say);
  HttpReply reply = NewReply(200, "application/pdf");
  reply.SetHeader("Content-Disposition", ContentDisposition(BatchName(request), ".pdf"));
  reply.SetHeader("Cache-Control", "private");
  reply.filePath = joined.path;
  // The reply takes over the joined file and the budget's place, so that both last until it has
  // been sent.
  HoldUntilSent(reply, std::move(joined.kept), std::move(file));
  return reply;
}

HttpReply ConversionApp::Language(const HttpRequest& request) { return SwitchLanguage(request); }

HttpReply ConversionApp::Answer(bool json, const ConversionResult& result,
                                const std::string& origin, const std::string& heading,
                                const std::string& form, const std::string& next,
                                const Wording& say, const std::vector<Diagnostic>& mistakes) {
  // Has to come first: result.stored is read below only for a conversion that succeeded.
  if (result.failure)
    return ProblemReply(*result.failure, json, form, ElideMiddle(result.detail, kDetailLimit), say,
                        mistakes);
  // The page offers what the store recorded: its name, and the deadline it fixed.
  const StoredPdf& stored = result.stored;
  // Told before the reply is made, so the id is known as offered by the time a client can follow
  // its link.
  if (downloads_) downloads_->Offered(stored.id);
  const std::string& name = stored.record.name;
  // An empty thumbnail stands for a result without a PNG, which the JSON shows as null. An unnamed
  // PDF gets an empty download name, not a bare ".pdf".
  ReadyPdf pdf{heading,
               origin + std::string(kFiles) + stored.id + ".pdf",
               stored.pngPath.empty() ? "" : std::string(kFiles) + stored.id + ".png",
               name.empty() ? "" : name + ".pdf",
               stored.record.deadline,
               stored.record.pages};
  std::error_code error;
  // With the error code a file that cannot be read does not throw. The JSON then gives 0 bytes,
  // and the page does not use the size.
  const uint64_t bytes = std::filesystem::file_size(stored.pdfPath, error);
  if (json) return JsonReply(200, ResultJson(pdf, origin, error ? 0 : bytes));
  return PageReply(200, say(kResultTitle),
                   ResultSection(pdf, std::chrono::system_clock::now(), say) + next, "", say);
}

HttpReply ConversionApp::ZipOf(const HttpRequest& request) {
  const bool json = PrefersJson(request);
  const Wording say = RequestWording(request);
  const std::string form = UploadPanel(limits(), say);
  std::vector<std::string> ids = UrlEncodedFields(request.query, "id");
  // Counts the ids as they were sent, before repeats are dropped, so a long list of one repeated
  // id is refused too.
  if (ids.empty() || ids.size() > kMostZipped)
    return ProblemReply({Reason::kZipIds, {Count{kMostZipped}}}, json, form, "", say);
  // From here on `ids` has no repeats: the zip gets each PDF once, and each is marked as fetched
  // once.
  ids = Distinct(std::move(ids));
  // Its entries are opened one at a time: one file of the budget for all,
  // in the client's share of it, which caps the zips one client holds.
  Budget::Hold file = request.files ? request.files->Take(1, request.client) : Budget::Hold();
  if (request.files && !file) return ProblemReply({Reason::kNoFileLeft}, json, form, "", say);
  Batch batch = BatchOf(ids);
  if (!batch.missing.empty())
    return ProblemReply({Reason::kZipMissing, {batch.missing}}, json, form, "", say);
  if (batch.bytes > kZipUploads * settings_.maxUpload)
    return ProblemReply({Reason::kZipTooLarge, {Bytes{kZipUploads * settings_.maxUpload}}}, json,
                        form, "", say);
  HttpReply reply = NewReply(200, "application/zip");
  reply.SetHeader("Content-Disposition", ContentDisposition(BatchName(request), ".zip"));
  reply.SetHeader("Cache-Control", "private");
  // The zip is made while it is being sent, so no file of it is written here and no length is set.
  // The entries move into the stream, and `batch` must not be used for them afterwards.
  reply.stream = std::make_shared<ZipStream>(std::move(batch.entries));
  reply.held = std::make_shared<Budget::Hold>(std::move(file));
  // Its links are fetched once the whole zip went out; not by a HEAD.
  if (request.method == "GET")
    reply.sent = [downloads = downloads_, store = &store_, ids] {
      // Runs after this method has returned. The ids are therefore copied in, and `downloads` and
      // `store` are pointers to objects that must outlive the reply. One time serves for all the
      // ids.
      const auto now = std::chrono::system_clock::now();
      for (const std::string& id : ids) {
        if (downloads) downloads->Fetched(id);
        store->Fetched(id, now);
      }
    };
  return reply;
}

ConversionApp::Batch ConversionApp::BatchOf(const std::vector<std::string>& ids) {
  const auto now = std::chrono::system_clock::now();
  Batch batch;
  std::vector<std::string> names;
  // A PDF that is missing does not end the loop, so the refusal names all of them at once, as in
  // "a.pdf, b.pdf".
  for (const std::string& id : ids) {
    std::optional<StoredPdf> stored = store_.Find(id + ".pdf", now);
    struct stat info;
    // A record alone is not enough: stat shows whether the file is there too, and gives the size
    // and the time of change that the entry needs.
    if (!stored || ::stat(stored->pdfPath.c_str(), &info) != 0) {
      batch.missing += (batch.missing.empty() ? "" : ", ") + id + ".pdf";
      continue;
    }
    batch.bytes += static_cast<uint64_t>(info.st_size);
    names.push_back(SavedPdfName(stored->record.name));
    // Pushed together with its name, so that the two lists keep the same length and order. The
    // entry's own name stays empty until all names are known.
    batch.entries.push_back(
        {"", stored->pdfPath, static_cast<uint64_t>(info.st_size), info.st_mtime});
  }
  // Names can be made unique only when all are known: two unnamed uploads both arrive as
  // document.pdf. The loop below relies on getting one name for each entry, in the same order.
  const std::vector<std::string> unique = UniqueNames(names);
  for (size_t i = 0; i < batch.entries.size(); ++i) batch.entries[i].name = unique[i];
  return batch;
}

HttpReply ConversionApp::ServeEditor(const HttpRequest& request) {
  // The path must be at least as long as the prefix, or substr throws; the route sees to that.
  const std::string_view fileName = std::string_view(request.path).substr(kEditor.size());
  for (const auto& [name, type] : kEditorFiles) {
    if (name != fileName) continue;
    HttpReply reply = NewReply(200, type);
    reply.SetHeader("Cache-Control", "max-age=3600");
    // Built from the table's name and not from the request's text, so a path can reach only the
    // files listed above.
    reply.filePath = settings_.codeMirror + "/" + std::string(name);
    return reply;
  }
  return PageNotFound(request);
}

HttpReply ConversionApp::ServeQrCode(const HttpRequest& request) {
  // One file is offered under this prefix, and a path that asks for another is not found. As with
  // the editor, the file's name on disk comes from the constant.
  if (std::string_view(request.path).substr(kQrCodePath.size()) != kQrCodeScript)
    return PageNotFound(request);
  HttpReply reply = NewReply(200, "text/javascript; charset=utf-8");
  reply.SetHeader("Cache-Control", "max-age=3600");
  reply.filePath = settings_.qrCode + "/" + std::string(kQrCodeScript);
  return reply;
}

HttpReply ConversionApp::ServeAsset(const HttpRequest& request) {
  // The whole path is compared, prefix included. The content is part of the program, so it is
  // copied into the body and no file is opened.
  for (const Asset& asset : Assets()) {
    if (asset.path != request.path) continue;
    HttpReply reply = NewReply(200, asset.type, std::string(asset.content));
    reply.SetHeader("Cache-Control", "max-age=300");
    return reply;
  }
  return PageNotFound(request);
}

HttpReply ConversionApp::ServeApi(const HttpRequest& request) {
  // Starts from the asset as it is. If it was not found, that answer has no list of servers and
  // goes out unchanged below.
  HttpReply reply = ServeAsset(request);
  // The file names a service on this machine; a client is told the server
  // it asked, as its links would be made, or the one it asked by a path.
  constexpr std::string_view kServers = "\"servers\": [";
  const size_t start = reply.body.find(kServers);
  // A failed first search is passed on, so one test of `end` covers both. The list ends at the
  // first closing bracket after its start, so it must not have another bracket inside.
  const size_t end = start == std::string::npos ? start : reply.body.find(']', start);
  if (end == std::string::npos) return reply;
  const std::optional<std::string> origin = LinkOrigin(request, settings_.trustedProxy);
  // The length end + 1 - start takes in the closing bracket, which the new text brings along: a
  // start of 100 and an end of 160 replace 61 characters. Without an origin the address is "/",
  // relative to where the file was read.
  reply.body.replace(start, end + 1 - start,
                     std::string(kServers) + "{\"url\": " + JsonQuoted(origin.value_or("/")) +
                         ", \"description\": \"this service\"}]");
  return reply;
}

HttpReply ConversionApp::ServeStored(const HttpRequest& request) {
  const std::string_view fileName = std::string_view(request.path).substr(kFiles.size());
  // Without a file to spare the record cannot be read: not a reason to
  // call the link expired.
  const bool json = PrefersJson(request);
  if (request.files && request.files->Spent(request.client))
    return ProblemReply({Reason::kNoFileLeft}, json, "", "", RequestWording(request));
  // The file name is looked up with its ending, and the time is passed in so that the store can
  // judge the link's deadline.
  std::optional<StoredPdf> stored = store_.Find(fileName, std::chrono::system_clock::now());
  const bool thumbnail = EndsWith(fileName, ".png");
  // A PNG with any query at all is rendered anew, while one without a query is the stored
  // thumbnail. The test of `stored` sends expired links on to the answer below.
  if (thumbnail && stored && !request.query.empty()) return RenderedPage(request, *stored);
  // A drawing stored without a thumbnail gets the same answer for its PNG as a link that is gone,
  // though its PDF may still be there.
  if (!stored || (thumbnail && stored->pngPath.empty()))
    return ProblemReply({Reason::kLinkExpired, {store_.keep()}}, json, "", "",
                        RequestWording(request));
  HttpReply reply = NewReply(200, thumbnail ? "image/png" : "application/pdf");
  reply.SetHeader("Cache-Control", "private");
  if (!thumbnail)
    reply.SetHeader("Content-Disposition", ContentDisposition(stored->record.name, ".pdf"));
  // Fetched once the whole PDF went out; not by a HEAD.
  if (!thumbnail && request.method == "GET")
    reply.sent = [downloads = downloads_, store = &store_, id = stored->id] {
      // Runs after this method has returned, so the id is a copy, and the time is taken when the
      // sending ended, not when it began.
      if (downloads) downloads->Fetched(id);
      store->Fetched(id, std::chrono::system_clock::now());
    };
  // The store keeps this file, so unlike the made files elsewhere nothing is handed to the reply
  // for keeping.
  reply.filePath = thumbnail ? stored->pngPath : stored->pdfPath;
  return reply;
}

HttpReply ConversionApp::RenderedPage(const HttpRequest& request, const StoredPdf& stored) {
  const std::optional<unsigned> dpi = ResolutionOf(request.query);
  const bool json = PrefersJson(request);
  const Wording say = RequestWording(request);
  // 0 is refused as well: the query is not empty but names no dpi, so there is nothing to render
  // by. The refusal lists what is offered.
  if (!dpi || *dpi == 0) {
    std::string offered;
    for (unsigned each : kPngResolutions)
      offered += (offered.empty() ? "" : ", ") + std::to_string(each);
    return ProblemReply({Reason::kBadResolution, {offered}}, json, "", "", say);
  }
  // The null pointer is the queue place: this route passes none on, unlike the conversions. Only
  // the first page is rendered.
  MadeFile page = converter_.RenderFirstPage(
      {{stored.pdfPath}, "", *dpi, request.received, request.clientFd, nullptr});
  if (page.failure)
    return ProblemReply(*page.failure, json, "", ElideMiddle(page.detail, kDetailLimit), say);
  HttpReply reply = NewReply(200, "image/png");
  reply.SetHeader("Cache-Control", "private");
  reply.SetHeader(
      "Content-Disposition",
      ContentDisposition(stored.record.name.empty() ? "document" : stored.record.name, ".png"));
  reply.filePath = page.path;
  // The rendered file lasts as long as `kept`, so the reply has to hold it, or the file could be
  // gone before it is sent.
  reply.held = std::move(page.kept);
  return reply;
}

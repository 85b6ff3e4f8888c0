/*
 * Routes each request to a reply and turns uploads and turtle code into stored PDFs. A conversion
 * meets this code twice: Admit takes a queue place and hangs it on the request, and Handle later
 * passes that place to the converter together with the body. Both conversion routes end in Answer,
 * which builds either a failure notice with the form below it or a page of links under kFiles; a
 * later GET of such a link is looked up in the same store. Previews skip the queue place and the
 * store and answer in JSON. Replies carry a body or name a file in filePath.
 */
#include "app.h"

#include <unistd.h>

#include "assets.h"
#include "download_name.h"
#include "form.h"
#include "json_text.h"
#include "links.h"
#include "text.h"

namespace {

// Handle matches this prefix and Answer builds its links from it, so the links given out and the
// route that serves them change together.
const std::string_view kFiles = "/tgetfile/";
// A scan error echoes the rest of the source; the page keeps its start.
constexpr size_t kDetailLimit = 4096;
// Far more code than a person types; a preview answers in milliseconds.
constexpr size_t kPreviewSourceLimit = 256 << 10;
const std::string_view kEditor = "/codemirror/";
// The editor component's files that the page loads, and nothing else of it.
constexpr std::pair<std::string_view, std::string_view> kEditorFiles[] = {
    {"lib/codemirror.js", "text/javascript; charset=utf-8"},
    {"lib/codemirror.css", "text/css; charset=utf-8"},
    {"addon/mode/simple.js", "text/javascript; charset=utf-8"},
};
// Counted in bytes, so a name in a script with multi-byte letters keeps fewer than 80 characters.
constexpr size_t kNameLimit = 80;
const Notice kBadHost = {"Bad request", "The Host field is missing or malformed.", "", ""};

// How a failed outcome looks to the visitor. detailLabel introduces the tool's own output and is
// empty where none is expected.
struct FailureWording {
  Outcome outcome;
  int status;
  const char* title;
  const char* detailLabel;
};

// The last row doubles as the fallback of WordingOf, so a new row belongs above it. A row's 503
// also makes Answer send Retry-After; the 422 rows blame the input, where waiting would not help.
constexpr FailureWording kFailures[] = {
    {Outcome::kBusy, 503, "The service is busy", ""},
    {Outcome::kOutOfDisk, 503, "The service is out of disk space", ""},
    {Outcome::kNotPostScript, 422, "This is not a PostScript file", "What the file begins with:"},
    {Outcome::kCompileError, 422, "The turtle code has an error", "The compiler said:"},
    {Outcome::kFailed, 422, "The conversion failed", "Ghostscript said:"},
    // Nobody reads this one; the log shows it.
    {Outcome::kAbandoned, 503, "The request was given up", ""},
    {Outcome::kUnavailable, 503, "The service cannot convert now", ""},
};

const FailureWording& WordingOf(Outcome outcome) {
  for (const FailureWording& wording : kFailures) {
    if (wording.outcome == outcome) return wording;
  }
  // An outcome without a row, such as kStored, would end here and read as a 503; Answer therefore
  // deals with kStored before it asks for a wording.
  return kFailures[std::size(kFailures) - 1];
}

// At most kDetailLimit bytes, not cutting a UTF-8 sequence.
std::string Shortened(const std::string& detail) {
  // A detail of exactly 4096 bytes passes unchanged. One of 4097 is cut and gets the ellipsis line
  // on top, so the result can be slightly longer than the limit.
  if (detail.size() <= kDetailLimit) return detail;
  return std::string(ShortenedUtf8(detail, kDetailLimit)) + "\n…";
}

HttpReply JsonReply(int status, std::string body) {
  HttpReply reply = NewReply(status, "application/json", std::move(body));
  reply.SetHeader("Cache-Control", "no-store");
  // Previews are short work, so a client may ask again after one second, against the ten given for
  // conversions.
  if (status == 503) reply.SetHeader("Retry-After", "1");
  return reply;
}

HttpReply JsonErrorReply(int status, const std::string& message, const std::string& detail = "") {
  return JsonReply(status, JsonError(status, message, detail));
}

// The drawing's name from the form: its files are saved under it.
std::string DrawingName(const std::optional<std::string>& field) {
  // A missing field and one of blanks alone both give "drawing". Trimming comes before cutting, so
  // leading blanks do not use up the limit. The view points into the field, hence the copy on
  // return.
  if (!field) return "drawing";
  std::string_view name = ShortenedUtf8(Trim(*field), kNameLimit);
  return name.empty() ? "drawing" : std::string(name);
}

bool EndsWith(std::string_view text, std::string_view end) {
  // The length test has to come first: with a text shorter than the ending, the unsigned
  // subtraction would wrap and substr would throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The queue place Admit took for a conversion, if any.
JobSlots::Place* PlaceOf(const HttpRequest& request) {
  // The cast relies on Admit being what fills admission, with a JobSlots::Place and nothing else.
  // The request keeps ownership, so the pointer must not be used after the request is gone.
  // Without an admission it is null.
  return static_cast<JobSlots::Place*>(request.admission.get());
}

}  // namespace

// Decides from method and path alone, so a full queue can be reported without looking at the body.
// No value means the request may go on; a reply means it is refused. The two paths must match
// those that Handle sends to ConvertUpload and DrawTurtle. A preview takes no place here.
std::optional<HttpReply> ConversionApp::Admit(HttpRequest& head) {
  if (head.method != "POST" || (head.path != "/convert.cgi" && head.path != "/turtle"))
    return std::nullopt;
  JobSlots::Place place = converter_.Reserve();
  if (!place) {
    HttpReply busy = MessagePage(503, WordingOf(Outcome::kBusy).title,
                                 "Too many conversions are waiting; try again later.");
    busy.SetHeader("Retry-After", "10");
    return busy;
  }
  // The place moves into shared ownership on the request, so it outlives this call and is still
  // there when Handle runs.
  head.admission = std::make_shared<JobSlots::Place>(std::move(place));
  return std::nullopt;
}

// Tests run from top to bottom and the first match answers. A known path with the wrong method is
// not told apart: GET /convert.cgi falls through to the assets and ends as a 404.
HttpReply ConversionApp::Handle(const HttpRequest& request) {
  const std::string& path = request.path;
  const bool get = request.method == "GET" || request.method == "HEAD";
  if (get && path == "/") return Home(request);
  if (get && path == "/healthz") return NewReply(200, "text/plain; charset=utf-8", "ok\n");
  if (get && path == "/readyz") return Ready();
  // Without metrics_ the path falls through like an unknown one. The method is left to the metrics
  // handler.
  if (path == "/metrics" && metrics_) return metrics_->Handle(request);
  if (request.method == "POST" && path == "/convert.cgi") return ConvertUpload(request);
  if (request.method == "POST" && path == "/turtle") return DrawTurtle(request);
  if (request.method == "POST" && path == "/turtle/preview") return PreviewTurtle(request);
  // The prefix is cut off, so "/tgetfile/ab.pdf" reaches ServeStored as "ab.pdf". The view points
  // into request.path and lives no longer than the request.
  if (get && path.compare(0, kFiles.size(), kFiles) == 0)
    return ServeStored(std::string_view(path).substr(kFiles.size()));
  if (get && path.compare(0, kEditor.size(), kEditor) == 0)
    return ServeEditor(std::string_view(path).substr(kEditor.size()));
  if (get) {
    for (const Asset& asset : Assets()) {
      if (asset.path == path) {
        HttpReply reply = NewReply(200, asset.type, std::string(asset.content));
        reply.SetHeader("Cache-Control", "max-age=300");
        return reply;
      }
    }
  }
  return MessagePage(404, "Page not found", "There is nothing here.");
}

HttpReply ConversionApp::Home(const HttpRequest& request) {
  const Example* example = DefaultExample();
  // An unknown example name is no error; the default example stays. That one may itself be null,
  // which the panel below answers with empty strings.
  if (std::optional<std::string> name = UrlEncodedField(request.query, "example")) {
    if (const Example* chosen = FindExample(*name)) example = chosen;
  }
  // Looked up for each page, so an editor installed or removed later takes effect without a
  // restart. This one file stands for the whole component.
  const bool editor = ::access((options_.codeMirror + "/lib/codemirror.js").c_str(), R_OK) == 0;
  return PageReply(200, "PostScript and turtle drawings to PDF",
                   "<div class=\"panels\">\n" + UploadPanel(limits()) +
                       TurtlePanel({example ? example->source : "", example ? example->name : "",
                                    "drawing", options_.paper}) +
                       "</div>\n",
                   editor ? EditorHead() : "");
}

HttpReply ConversionApp::Ready() {
  // An empty std::function would throw when called, so a service given no check counts as ready.
  std::string why = unready_ ? unready_() : "";
  return why.empty() ? NewReply(200, "text/plain; charset=utf-8", "ready\n")
                     : NewReply(503, "text/plain; charset=utf-8", why + "\n");
}

// Refusals repeat the upload form, so the visitor can try again from the same page. The origin is
// settled before converting, because the result page needs it for its link.
HttpReply ConversionApp::ConvertUpload(const HttpRequest& request) {
  const std::string form = UploadPanel(limits());
  std::optional<std::string> origin = LinkOrigin(request, options_.trustedProxy);
  if (!origin) return NoticeReply(400, kBadHost, form);
  std::optional<std::string> boundary = Boundary(request);
  std::optional<FormPart> file;
  // With no boundary, file stays empty, so a body that is not multipart and a form lacking the
  // field get the same answer below.
  if (boundary) file = FormField(request.body, *boundary, "inputfile");
  if (!file)
    return NoticeReply(400,
                       {"Bad request",
                        "Expected a multipart form with the PostScript file in the field "
                        "inputfile.",
                        "", ""},
                       form);
  // Browsers send the field with empty content when no file was chosen, so this gets a friendlier
  // text than a missing field.
  if (file->content.empty())
    return NoticeReply(400,
                       {"Choose a PostScript file first",
                        "The form arrived without a file. Pick one with the file chooser, "
                        "or drop it on the page.",
                        "", ""},
                       form);

  // Only the page shows a preview; quillar and curl need none made.
  const bool preview = UrlEncodedField(request.query, "preview").has_value();
  ConversionResult result =
      converter_.Convert({file->content, SourceKind::kPostScript, SavedName(file->fileName),
                          preview, request.received, request.clientFd, PlaceOf(request)},
                         store_);
  std::string uploaded(BaseName(file->fileName));
  return Answer(result, *origin, uploaded.empty() ? "Your file" : uploaded, form, "");
}

HttpReply ConversionApp::DrawTurtle(const HttpRequest& request) {
  std::optional<std::string> source = TextField(request, "source");
  // Name and form are made before any check, so that each refusal gives the visitor's code back
  // instead of an empty text area.
  const std::string name = DrawingName(TextField(request, "name"));
  const std::string form = TurtlePanel({source.value_or(""), "", name, options_.paper});
  std::optional<std::string> origin = LinkOrigin(request, options_.trustedProxy);
  if (!origin) return NoticeReply(400, kBadHost, form);
  if (!source)
    return NoticeReply(400,
                       {"Bad request",
                        "Expected a form with the turtle code in the field "
                        "source.",
                        "", ""},
                       form);
  // Blanks, tabs and line ends alone count as empty, as does a text of length zero.
  if (source->find_first_not_of(" \t\r\n") == std::string::npos)
    return NoticeReply(400,
                       {"Write some turtle code first",
                        "The text area was empty. Write a drawing or pick an example.", "", ""},
                       form);
  ConversionResult result =
      converter_.Convert({*source, SourceKind::kTurtle, name, true, request.received,
                          request.clientFd, PlaceOf(request)},
                         store_);
  // The form goes in twice: once to stand under a failure notice, once to follow the result, so
  // the drawing can be changed and sent again either way.
  return Answer(result, *origin, "Your turtle drawing", form, form);
}

HttpReply ConversionApp::PreviewTurtle(const HttpRequest& request) {
  std::optional<std::string> source = TextField(request, "source");
  // The replies here are JSON even for errors, since a script reads them and not a person.
  if (!source) return JsonErrorReply(400, "Expected the turtle code in the field source.");
  if (source->size() > kPreviewSourceLimit)
    return JsonErrorReply(
        413, "The code is too long to preview: at most " + FormatBytes(kPreviewSourceLimit) + ".");
  if (!previewer_) return JsonErrorReply(503, "This service draws no previews.");
  PreviewResult result = previewer_->Draw(*source);
  switch (result.outcome) {
    case PreviewOutcome::kDrawn:
    // A mistake in the code is still a 200: it is a finding about the drawing, which PreviewJson
    // reports in the same format.
    case PreviewOutcome::kWrong:
      return JsonReply(200, PreviewJson(result.preview));
    case PreviewOutcome::kBusy:
      return JsonErrorReply(503, result.message);
    case PreviewOutcome::kTooSlow:
      return JsonErrorReply(422, result.message);
    case PreviewOutcome::kFailed:
      break;
  }
  return JsonErrorReply(500, result.message, Shortened(result.detail));
}

HttpReply ConversionApp::Answer(const ConversionResult& result, const std::string& origin,
                                const std::string& heading, const std::string& form,
                                const std::string& next) {
  if (result.outcome != Outcome::kStored) {
    const FailureWording& wording = WordingOf(result.outcome);
    // With no message the detail takes its place, and the next line then drops it as detail, so
    // one text is not shown twice.
    std::string message = result.message.empty() ? result.detail : result.message;
    std::string detail = result.detail == message ? "" : Shortened(result.detail);
    HttpReply reply =
        NoticeReply(wording.status, {wording.title, message, detail, wording.detailLabel}, form);
    if (wording.status == 503) reply.SetHeader("Retry-After", "10");
    return reply;
  }
  // The page offers what the store recorded: its name, and the deadline it fixed.
  const StoredPdf& stored = result.stored;
  const std::string& name = stored.record.name;
  // The PDF link carries the origin so that it works when copied elsewhere; the thumbnail is only
  // used by this page and needs just the path.
  ReadyPdf pdf{heading, origin + std::string(kFiles) + stored.id + ".pdf",
               stored.pngPath.empty() ? "" : std::string(kFiles) + stored.id + ".png",
               name.empty() ? "" : name + ".pdf", stored.record.deadline};
  return PageReply(200, "Your PDF is ready",
                   ResultSection(pdf, std::chrono::system_clock::now()) + next);
}

HttpReply ConversionApp::ServeEditor(std::string_view fileName) {
  for (const auto& [name, type] : kEditorFiles) {
    // The name must equal a table entry exactly, and the file path below is built from the entry,
    // not from the request.
    if (name != fileName) continue;
    HttpReply reply = NewReply(200, type);
    reply.SetHeader("Cache-Control", "max-age=3600");
    reply.filePath = options_.codeMirror + "/" + std::string(name);
    return reply;
  }
  return MessagePage(404, "Page not found", "There is nothing here.");
}

HttpReply ConversionApp::ServeStored(std::string_view fileName) {
  std::optional<StoredPdf> stored = store_.Find(fileName, std::chrono::system_clock::now());
  const bool thumbnail = EndsWith(fileName, ".png");
  // A PDF stored without a thumbnail answers a .png request like an expired link, since there is
  // no path to serve.
  if (!stored || (thumbnail && stored->pngPath.empty()))
    return MessagePage(404, "This link has expired",
                       "The PDF is gone, or the link was never made. Links last " +
                           FormatDuration(store_.keep()) +
                           " after the conversion; convert the file again for a new one.");
  HttpReply reply = NewReply(200, thumbnail ? "image/png" : "application/pdf");
  reply.SetHeader("Cache-Control", "private");
  // Only the PDF gets a download name; the image is there to be shown within the page.
  if (!thumbnail)
    reply.SetHeader("Content-Disposition", ContentDisposition(stored->record.name, ".pdf"));
  reply.filePath = thumbnail ? stored->pngPath : stored->pdfPath;
  return reply;
}

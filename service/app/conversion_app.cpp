#include "conversion_app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "assets.h"
#include "budget.h"
#include "budget_words.h"
#include "download_name.h"
#include "form.h"
#include "json_reply.h"
#include "json_text.h"
#include "link_origin.h"
#include "text.h"
#include "upload_kind.h"
#include "zip_stream.h"

namespace {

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
constexpr size_t kNameLimit = 80;
const Notice kBadHost = {"Bad request", "The Host field is missing or malformed.", "", ""};

// The same refusal for a script, when it asked for JSON.
HttpReply Refusal(bool json, int status, const Notice& notice, const std::string& form) {
  if (!json) return NoticeReply(status, notice, form);
  return JsonErrorReply(status, notice.message, notice.detail);
}

struct FailureWording {
  Outcome outcome;
  int status;
  const char* title;
  const char* detailLabel;
};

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
  return kFailures[std::size(kFailures) - 1];
}

// At most kDetailLimit bytes, not cutting a UTF-8 sequence.
std::string Shortened(const std::string& detail) {
  if (detail.size() <= kDetailLimit) return detail;
  return std::string(ShortenedUtf8(detail, kDetailLimit)) + "\n…";
}

// The drawing's name from the form: its files are saved under it.
std::string DrawingName(const std::optional<RequestBody>& field) {
  if (!field) return "drawing";
  std::string name = SafeStem(ShortenedUtf8(Trim(field->view()), kNameLimit));
  return name.empty() ? "drawing" : name;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The queue place Admit took for a conversion, if any.
JobSlots::Place* PlaceOf(const HttpRequest& request) {
  return static_cast<JobSlots::Place*>(request.admission.get());
}

std::string Rfc3339(std::chrono::system_clock::time_point when) {
  std::time_t time = std::chrono::system_clock::to_time_t(when);
  std::tm parts;
  ::gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// {"pdf": URL, "png": URL or null, "name": …, "pages": N, "expires": …}
std::string ResultJson(const ReadyPdf& pdf, const std::string& origin) {
  return "{\"pdf\": " + JsonQuoted(pdf.link) +
         ", \"png\": " + (pdf.thumbnail.empty() ? "null" : JsonQuoted(origin + pdf.thumbnail)) +
         ", \"name\": " + JsonQuoted(pdf.downloadName) +
         ", \"pages\": " + std::to_string(pdf.pages) +
         ", \"expires\": " + JsonQuoted(Rfc3339(pdf.deadline)) + "}\n";
}

// A batch's zip: how many PDFs, and how large in uploads' worth.
constexpr size_t kMostZipped = 20;
constexpr size_t kZipUploads = 4;

// What a stored PDF is saved as in a zip: its uploaded name, or
// "document.pdf" for a file that came without one.
std::string SavedPdfName(const std::string& stem) {
  return (stem.empty() ? "document" : stem) + ".pdf";
}

HttpReply NoFileLeftPage() {
  HttpReply busy = MessagePage(503, kNoFileLeftTitle, kNoFileLeft);
  busy.SetHeader("Retry-After", "10");
  return busy;
}

}  // namespace

std::optional<HttpReply> ConversionApp::Admit(HttpRequest& head) {
  // Health is told even when every worker is busy.
  const bool get = head.method == "GET" || head.method == "HEAD";
  if (get && head.path == "/healthz") return NewReply(200, "text/plain; charset=utf-8", "ok\n");
  // Past the memory budget, /readyz (it says why) and /metrics (they show
  // it) are answered, and downloads, which are sent from their files.
  const bool exempt =
      get && (head.path == "/readyz" || head.path == "/metrics" || head.path.starts_with(kFiles));
  if (head.memory && head.memory->Spent() && !exempt) {
    HttpReply busy = Refuse(head, 503, kNoMemoryLeftTitle, kNoMemoryLeft);
    busy.SetHeader("Retry-After", "10");
    return busy;
  }
  if (head.method != "POST" || (head.path != "/convert.cgi" && head.path != "/turtle"))
    return std::nullopt;
  JobSlots::Place place = converter_.Reserve();
  if (!place) {
    HttpReply busy = converter_.Draining()
                         ? Refuse(head, 503, "The service is stopping",
                                  "This instance takes no more conversions; try again in a moment.")
                         : Refuse(head, 503, WordingOf(Outcome::kBusy).title,
                                  "Too many conversions are waiting; try again later.");
    busy.SetHeader("Retry-After", "10");
    return busy;
  }
  head.admission = std::make_shared<JobSlots::Place>(std::move(place));
  return std::nullopt;
}

HttpReply ConversionApp::Refuse(const HttpRequest& request, int status, const std::string& title,
                                const std::string& message) {
  const std::string form = request.path == "/turtle"
                               ? TurtlePanel({"", "", "drawing", settings_.paper})
                               : UploadPanel(limits());
  return Refusal(PrefersJson(request), status, {title, message, "", ""}, form);
}

HttpReply ConversionApp::FileGone(const HttpRequest&) {
  return MessagePage(404, "Error 404", "There is nothing here.");
}

HttpReply ConversionApp::Handle(const HttpRequest& request) {
  const std::string& path = request.path;
  const bool get = request.method == "GET" || request.method == "HEAD";
  if (get && path == "/") return Home(request);
  if (get && path == "/healthz") return NewReply(200, "text/plain; charset=utf-8", "ok\n");
  if (get && path == "/readyz") return Ready();
  if (get && path == "/zip") return ZipOf(request);
  if (path == "/metrics" && metrics_) return metrics_->Handle(request);
  if (request.method == "POST" && path == "/convert.cgi") return ConvertUpload(request);
  if (request.method == "POST" && path == "/turtle") return DrawTurtle(request);
  if (request.method == "POST" && path == "/turtle/preview") return PreviewTurtle(request);
  if (get && path.compare(0, kFiles.size(), kFiles) == 0)
    return ServeStored(request, std::string_view(path).substr(kFiles.size()));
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
  if (std::optional<std::string> name = UrlEncodedField(request.query, "example")) {
    if (const Example* chosen = FindExample(*name)) example = chosen;
  }
  const bool editor = ::access((settings_.codeMirror + "/lib/codemirror.js").c_str(), R_OK) == 0;
  return PageReply(200, "PostScript and turtle drawings to PDF",
                   "<div class=\"panels\">\n" + UploadPanel(limits()) +
                       TurtlePanel({example ? example->source : "", example ? example->name : "",
                                    "drawing", settings_.paper}) +
                       "</div>\n",
                   editor ? EditorHead() : "");
}

HttpReply ConversionApp::Ready() {
  std::string why = unready_ ? unready_() : "";
  // Which Ghostscript runs the jobs, for the operator.
  return why.empty() ? NewReply(200, "text/plain; charset=utf-8",
                                "ready\nghostscript: " + converter_.GhostscriptPathText() + "\n")
                     : NewReply(503, "text/plain; charset=utf-8", why + "\n");
}

HttpReply ConversionApp::ConvertUpload(const HttpRequest& request) {
  const std::string form = UploadPanel(limits());
  const bool json = PrefersJson(request);
  std::optional<std::string> origin = LinkOrigin(request, settings_.trustedProxy);
  if (!origin) return Refusal(json, 400, kBadHost, form);
  std::optional<std::string> boundary = Boundary(request);
  std::optional<FormPart> file;
  if (boundary) file = FormField(request.body, *boundary, "inputfile");
  if (!file)
    return Refusal(json, 400,
                   {"Bad request",
                    "Expected a multipart form with the PostScript file in the field "
                    "inputfile.",
                    "", ""},
                   form);
  if (file->content.empty())
    return Refusal(json, 400,
                   {"Choose a PostScript file first",
                    "The form arrived without a file. Pick one with the file chooser, "
                    "or drop it on the page.",
                    "", ""},
                   form);

  // Only the page shows a preview; quillar and curl need none made.
  const bool preview = UrlEncodedField(request.query, "preview").has_value();
  PendingDownloads::Answering answering(downloads_);
  ConversionResult result =
      converter_.Convert({file->content, SourceKind::kPostScript, SavedName(file->fileName),
                          preview, request.received, request.clientFd, PlaceOf(request)},
                         store_);
  // Ghostscript's complaint about a text file names its first word; the
  // person needs to hear what kind of file it is.
  if (result.outcome == Outcome::kFailed && !result.detail.empty() && IsPlainText(file->content))
    result = {Outcome::kNotPostScript, "", kTextFileMessage, ""};
  const std::string uploaded = ShownName(file->fileName);
  return Answer(json, result, *origin, uploaded.empty() ? "Your file" : uploaded, form, "");
}

HttpReply ConversionApp::DrawTurtle(const HttpRequest& request) {
  // The code is a part of the body, not a copy of it.
  std::optional<RequestBody> source = TextField(request, "source");
  const std::string name = DrawingName(TextField(request, "name"));
  const std::string form =
      TurtlePanel({source ? source->view() : std::string_view(), "", name, settings_.paper});
  const bool json = PrefersJson(request);
  std::optional<std::string> origin = LinkOrigin(request, settings_.trustedProxy);
  if (!origin) return Refusal(json, 400, kBadHost, form);
  if (!source)
    return Refusal(json, 400,
                   {"Bad request",
                    "Expected a form with the turtle code in the field "
                    "source.",
                    "", ""},
                   form);
  if (source->view().find_first_not_of(" \t\r\n") == std::string_view::npos)
    return Refusal(json, 400,
                   {"Write some turtle code first",
                    "The text area was empty. Write a drawing or pick an example.", "", ""},
                   form);
  PendingDownloads::Answering answering(downloads_);
  ConversionResult result =
      converter_.Convert({*source, SourceKind::kTurtle, name, true, request.received,
                          request.clientFd, PlaceOf(request)},
                         store_);
  return Answer(json, result, *origin, "Your turtle drawing", form, form);
}

HttpReply ConversionApp::PreviewTurtle(const HttpRequest& request) {
  const HttpReply tooLong = JsonErrorReply(
      413, "The code is too long to preview: at most " + FormatBytes(kPreviewSourceLimit) + ".");
  // Decoding makes a copy: none is made of a body that cannot hold a short
  // enough code, each of its bytes written as %XX.
  if (request.body.size() > 3 * kPreviewSourceLimit + 4096) return tooLong;
  std::optional<RequestBody> source = TextField(request, "source");
  if (!source) return JsonErrorReply(400, "Expected the turtle code in the field source.");
  if (source->size() > kPreviewSourceLimit) return tooLong;
  if (!previewer_) return JsonErrorReply(503, "This service draws no previews.");
  PreviewResult result = previewer_->Draw(*source);
  switch (result.outcome) {
    case PreviewOutcome::kDrawn:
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

HttpReply ConversionApp::Answer(bool json, const ConversionResult& result,
                                const std::string& origin, const std::string& heading,
                                const std::string& form, const std::string& next) {
  if (result.outcome != Outcome::kStored) {
    const FailureWording& wording = WordingOf(result.outcome);
    std::string message = result.message.empty() ? result.detail : result.message;
    std::string detail = result.detail == message ? "" : Shortened(result.detail);
    HttpReply reply =
        json ? JsonErrorReply(wording.status, message, detail)
             : NoticeReply(wording.status, {wording.title, message, detail, wording.detailLabel},
                           form);
    // JSON answers say when to try again themselves.
    if (wording.status == 503 && !json) reply.SetHeader("Retry-After", "10");
    return reply;
  }
  // The page offers what the store recorded: its name, and the deadline it fixed.
  const StoredPdf& stored = result.stored;
  if (downloads_) downloads_->Offered(stored.id);
  const std::string& name = stored.record.name;
  ReadyPdf pdf{heading,
               origin + std::string(kFiles) + stored.id + ".pdf",
               stored.pngPath.empty() ? "" : std::string(kFiles) + stored.id + ".png",
               name.empty() ? "" : name + ".pdf",
               stored.record.deadline,
               stored.record.pages};
  if (json) return JsonReply(200, ResultJson(pdf, origin));
  return PageReply(200, "Your PDF is ready",
                   ResultSection(pdf, std::chrono::system_clock::now()) + next);
}

HttpReply ConversionApp::ZipOf(const HttpRequest& request) {
  const bool json = PrefersJson(request);
  const std::string form = UploadPanel(limits());
  std::vector<std::string> ids = UrlEncodedFields(request.query, "id");
  if (ids.empty() || ids.size() > kMostZipped)
    return Refusal(json, 400,
                   {"Bad request",
                    "Name 1 to " + std::to_string(kMostZipped) + " PDFs, each as id=ID.", "", ""},
                   form);
  Budget::Hold files = request.files ? request.files->Take(ids.size()) : Budget::Hold();
  if (request.files && !files) {
    HttpReply busy = Refusal(json, 503, {kNoFileLeftTitle, kNoFileLeft, "", ""}, form);
    busy.SetHeader("Retry-After", "10");
    return busy;
  }
  const auto now = std::chrono::system_clock::now();
  std::vector<ZipEntry> entries;
  std::vector<std::string> names, missing;
  uint64_t total = 0;
  for (const std::string& id : ids) {
    std::optional<StoredPdf> stored = store_.Find(id + ".pdf", now);
    FileDescriptor file(stored ? ::open(stored->pdfPath.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    struct stat info;
    if (!file.valid() || ::fstat(file.get(), &info) != 0) {
      missing.push_back(id + ".pdf");
      continue;
    }
    if (downloads_) downloads_->Fetched(id);
    total += static_cast<uint64_t>(info.st_size);
    names.push_back(SavedPdfName(stored->record.name));
    entries.push_back({"", std::move(file), static_cast<uint64_t>(info.st_size), info.st_mtime});
  }
  if (!missing.empty()) {
    std::string list;
    for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
    return Refusal(json, 404,
                   {"Not every PDF is here",
                    "These PDFs are gone or on another instance: " + list +
                        ". Download the others one by one.",
                    "", ""},
                   form);
  }
  if (total > kZipUploads * settings_.maxUpload)
    return Refusal(json, 413,
                   {"Too much for one zip",
                    "A zip may hold at most " + FormatBytes(kZipUploads * settings_.maxUpload) +
                        "; download the PDFs one by one.",
                    "", ""},
                   form);
  std::vector<std::string> unique = UniqueNames(names);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].name = unique[i];
  HttpReply reply = NewReply(200, "application/zip");
  reply.SetHeader("Content-Disposition", ContentDisposition("turtle2pdf", ".zip"));
  reply.SetHeader("Cache-Control", "private");
  reply.stream = std::make_shared<ZipStream>(std::move(entries));
  reply.held = std::make_shared<Budget::Hold>(std::move(files));
  return reply;
}

HttpReply ConversionApp::ServeEditor(std::string_view fileName) {
  for (const auto& [name, type] : kEditorFiles) {
    if (name != fileName) continue;
    HttpReply reply = NewReply(200, type);
    reply.SetHeader("Cache-Control", "max-age=3600");
    reply.filePath = settings_.codeMirror + "/" + std::string(name);
    return reply;
  }
  return MessagePage(404, "Page not found", "There is nothing here.");
}

HttpReply ConversionApp::ServeStored(const HttpRequest& request, std::string_view fileName) {
  // Without a file to spare the record cannot be read: not a reason to
  // call the link expired.
  if (request.files && request.files->Spent()) return NoFileLeftPage();
  std::optional<StoredPdf> stored = store_.Find(fileName, std::chrono::system_clock::now());
  const bool thumbnail = EndsWith(fileName, ".png");
  if (!stored || (thumbnail && stored->pngPath.empty()))
    return MessagePage(404, "This link has expired",
                       "The PDF is gone, or the link was never made. Links last " +
                           FormatDuration(store_.keep()) +
                           " after the conversion; convert the file again for a new one.");
  HttpReply reply = NewReply(200, thumbnail ? "image/png" : "application/pdf");
  reply.SetHeader("Cache-Control", "private");
  if (!thumbnail)
    reply.SetHeader("Content-Disposition", ContentDisposition(stored->record.name, ".pdf"));
  if (!thumbnail && downloads_) downloads_->Fetched(stored->id);
  reply.filePath = thumbnail ? stored->pngPath : stored->pdfPath;
  return reply;
}

#include "app.h"

#include "form.h"

namespace {

const char kHtml[] = "text/html; charset=utf-8";

std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head>\n<body>\n<h1>" + title + "</h1>\n" + body + "\n</body></html>\n";
}

const std::string kUploadForm = Page(
    "PostScript to PDF",
    "<form method=\"post\" action=\"/convert.cgi\" enctype=\"multipart/form-data\">\n"
    "<input type=\"file\" name=\"inputfile\" accept=\".ps,application/postscript\">\n"
    "<button type=\"submit\">Convert</button>\n</form>");

HttpReply HtmlReply(int status, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.SetHeader("Content-Type", kHtml);
  reply.body = std::move(body);
  return reply;
}

HttpReply TextReply(int status, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.SetHeader("Content-Type", "text/plain; charset=utf-8");
  reply.body = std::move(body);
  return reply;
}

}  // namespace

HttpReply MessagePage(int status, const std::string& title, const std::string& message) {
  return HtmlReply(status, Page(title, "<p>" + HtmlEscape(message) + "</p>"));
}

HttpReply ConversionApp::Handle(const HttpRequest& request) {
  const std::string& path = request.path;
  const bool get = request.method == "GET" || request.method == "HEAD";
  if (get && path == "/") return HtmlReply(200, kUploadForm);
  if (get && path == "/healthz") return TextReply(200, "ok\n");
  if (get && path == "/readyz") return Ready();
  if (request.method == "POST" && path == "/convert.cgi") return Convert(request);
  const std::string_view kFiles = "/tgetfile/";
  if (get && path.compare(0, kFiles.size(), kFiles) == 0)
    return ServePdf(std::string_view(path).substr(kFiles.size()));
  return MessagePage(404, "Error 404", "There is nothing here.");
}

HttpReply ConversionApp::Ready() {
  std::string why = unready_ ? unready_() : "";
  return why.empty() ? TextReply(200, "ready\n") : TextReply(503, why + "\n");
}

HttpReply ConversionApp::Convert(const HttpRequest& request) {
  const std::string* host = request.Header("Host");
  if (!host || !IsPlainHost(*host))
    return MessagePage(400, "Bad request", "The Host field is missing or malformed.");
  const std::string* type = request.Header("Content-Type");
  std::optional<std::string> boundary = type ? BoundaryOf(*type) : std::nullopt;
  std::optional<std::string_view> file;
  if (boundary) file = UploadedFile(request.body, *boundary);
  if (!file)
    return MessagePage(400, "Bad request",
                       "Expected a multipart form with the PostScript file in the field inputfile.");

  ConversionResult result = converter_.Convert({*file, SourceKind::kPostScript, "", false}, store_);
  switch (result.outcome) {
    case Outcome::kStored:
      break;
    case Outcome::kBusy:
    case Outcome::kOutOfDisk:
      return MessagePage(503, "Busy", result.message);
    default:
      return MessagePage(422, "Conversion failed", result.message);
  }
  const std::string link = "http://" + *host + "/tgetfile/" + result.id + ".pdf";
  return HtmlReply(200, Page("Your PDF is ready",
                             "<p><a href=\"" + link + "\">" + HtmlEscape(link) + "</a></p>"));
}

HttpReply ConversionApp::ServePdf(std::string_view fileName) {
  std::optional<StoredPdf> pdf = store_.Find(fileName);
  if (!pdf) return MessagePage(404, "Error 404", "There is nothing here.");
  HttpReply reply;
  reply.SetHeader("Content-Type", "application/pdf");
  reply.filePath = pdf->pdfPath;
  return reply;
}

#include "http_service.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>

#include "form.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each request is handled on one thread from routing to logging.
thread_local Clock::time_point tRequestStart;

// Clients that talk to the service as a proxy send the whole URL.
const char kAuthority[] = R"((?:http://[^/]*)?)";

std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head>\n<body>\n<h1>" + title + "</h1>\n" + body + "\n</body></html>\n";
}

const std::string kUploadForm = Page(
    "PostScript to PDF",
    "<form method=\"post\" action=\"/convert.cgi\" enctype=\"multipart/form-data\">\n"
    "<input type=\"file\" name=\"inputfile\" accept=\".ps,application/postscript\">\n"
    "<button type=\"submit\">Convert</button>\n</form>");

void Answer(httplib::Response& response, int status, const std::string& title,
            const std::string& message) {
  response.status = status;
  response.set_content(Page(title, "<p>" + HtmlEscape(message) + "</p>"), "text/html; charset=utf-8");
}

// The library would parse a multipart body itself and drop the parts whose
// disposition is not "form-data", quillar's among them, so the body is read
// as it stands and parsed here. The request object is the library's own,
// not a constant, and is handed to the pre-routing handler before routing.
const char kFormType[] = "X-Form-Content-Type";

void HideFormType(httplib::Request& request) {
  auto type = request.headers.find("Content-Type");
  if (type == request.headers.end()) return;
  request.headers.emplace(kFormType, type->second);
  request.headers.erase(type);
}

void LogRequest(const httplib::Request& request, const httplib::Response& response) {
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tRequestStart);
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  size_t bytes = response.body.size();
  if (response.has_header("Content-Length"))
    bytes = std::stoull(response.get_header_value("Content-Length"));
  std::fprintf(stderr, "%s %s %s %d %zu %lldms\n", stamp, request.method.c_str(),
               request.path.c_str(), response.status, bytes,
               static_cast<long long>(elapsed.count()));
}

}  // namespace

HttpService::HttpService(const ServiceOptions& options, Converter& converter, PdfStore& store)
    : options_(options), converter_(converter), store_(store) {
  // Waiting uploads hold a thread each; the conversions themselves are
  // bounded by the converter's job slots.
  size_t threads = std::max<size_t>(32, options.jobs * 4);
  server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_.set_payload_max_length(options.maxUpload);
  server_.set_read_timeout(std::chrono::seconds(30));
  server_.set_write_timeout(std::chrono::seconds(30));
  server_.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    tRequestStart = Clock::now();
    HideFormType(const_cast<httplib::Request&>(request));
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_.set_logger(LogRequest);
  server_.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty())
      Answer(response, response.status, "Error " + std::to_string(response.status),
             response.status == 404 ? "There is nothing here." : "The request was refused.");
  });

  server_.Get(std::string(kAuthority) + "/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kUploadForm, "text/html; charset=utf-8");
  });
  server_.Post(std::string(kAuthority) + "/convert\\.cgi",
               [this](const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader) { Convert(request, response, reader); });
  server_.Get(std::string(kAuthority) + "/tgetfile/(.*)",
              [this](const httplib::Request& request, httplib::Response& response) {
                ServePdf(request, response);
              });
}

int HttpService::Bind(const std::string& host, int port) {
  server_.set_socket_options([this](int socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listener_ = socket;
  });
  int bound = port == 0 ? server_.bind_to_any_port(host)
                        : (server_.bind_to_port(host, port) ? port : -1);
  // The library listens with a backlog of 5, too short for bursts of
  // uploads; listening again on the same socket lengthens it.
  if (bound > 0 && listener_ >= 0) ::listen(listener_, SOMAXCONN);
  return bound;
}

void HttpService::Convert(const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader) {
  response.set_header("Connection", "close");
  const std::string host = request.get_header_value("Host");
  if (!IsPlainHost(host))
    return Answer(response, 400, "Bad request", "The Host field is missing or malformed.");
  // Only uploads that say their length up front are taken, so that one that
  // is too large is refused before it is read.
  if (request.has_header("Transfer-Encoding") || !request.has_header("Content-Length"))
    return Answer(response, 411, "Length required", "The upload must carry a Content-Length.");
  unsigned long long length = 0;
  try {
    length = std::stoull(request.get_header_value("Content-Length"));
  } catch (...) {
    return Answer(response, 400, "Bad request", "The Content-Length is not a number.");
  }
  if (length > options_.maxUpload)
    return Answer(response, 413, "Upload too large",
                  "Uploads may hold at most " + std::to_string(options_.maxUpload) + " bytes.");

  std::string body;
  body.reserve(length);
  bool complete = reader([&](const char* data, size_t size) {
    if (body.size() + size > options_.maxUpload) return false;
    body.append(data, size);
    return true;
  });
  if (!complete) return Answer(response, 400, "Bad request", "The upload was not received whole.");

  std::optional<std::string> boundary = BoundaryOf(request.get_header_value(kFormType));
  std::optional<std::string_view> file;
  if (boundary) file = UploadedFile(body, *boundary);
  if (!file)
    return Answer(response, 400, "Bad request",
                  "Expected a multipart form with the PostScript file in the field inputfile.");

  std::optional<Conversion> conversion = converter_.Convert(*file, store_);
  if (!conversion)
    return Answer(response, 503, "Busy", "Too many conversions are waiting; try again later.");
  if (!conversion->ok)
    return Answer(response, 422, "Conversion failed", conversion->error);

  const std::string link = "http://" + host + "/tgetfile/" + conversion->id + ".pdf";
  response.set_content(Page("Your PDF is ready",
                            "<p><a href=\"" + link + "\">" + HtmlEscape(link) + "</a></p>"),
                       "text/html; charset=utf-8");
}

void HttpService::ServePdf(const httplib::Request& request, httplib::Response& response) {
  std::optional<std::string> path = store_.PathOf(request.matches[1].str());
  auto file = path ? std::make_shared<std::ifstream>(*path, std::ios::binary) : nullptr;
  struct stat info;
  if (!file || !*file || ::stat(path->c_str(), &info) != 0) {
    response.status = 404;
    return;
  }
  size_t size = static_cast<size_t>(info.st_size);
  response.set_content_provider(
      size, "application/pdf",
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        char buffer[65536];
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
        std::streamsize got = file->gcount();
        return got > 0 && sink.write(buffer, static_cast<size_t>(got));
      });
}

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

void Answer(httplib::Response& response, const HttpReply& reply) {
  response.status = reply.status;
  std::string type = "text/html; charset=utf-8";
  for (const auto& [name, value] : reply.headers) {
    if (name == "Content-Type") type = value;
    else response.set_header(name, value);
  }
  if (reply.filePath.empty()) return response.set_content(reply.body, type);
  auto file = std::make_shared<std::ifstream>(reply.filePath, std::ios::binary);
  struct stat info;
  if (!*file || ::stat(reply.filePath.c_str(), &info) != 0) {
    HttpReply missing = MessagePage(404, "Error 404", "There is nothing here.");
    return Answer(response, missing);
  }
  response.set_content_provider(
      static_cast<size_t>(info.st_size), type,
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        char buffer[65536];
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
        std::streamsize got = file->gcount();
        return got > 0 && sink.write(buffer, static_cast<size_t>(got));
      });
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

HttpService::HttpService(const ServiceOptions& options, ConversionApp& app)
    : options_(options), app_(app) {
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
      Answer(response, MessagePage(response.status, "Error " + std::to_string(response.status),
                                   response.status == 404 ? "There is nothing here."
                                                          : "The request was refused."));
  });
  const std::string any = std::string(kAuthority) + "(/.*)";
  server_.Get(any, [this](const httplib::Request& request, httplib::Response& response) {
    Serve(request, response, nullptr);
  });
  server_.Post(any, [this](const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader) {
    Serve(request, response, &reader);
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

void HttpService::Serve(const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader* reader) {
  size_t query = request.target.find('?');
  HttpRequest message{request.method, request.matches[1].str(),
                      query == std::string::npos ? "" : request.target.substr(query + 1), {}, "",
                      request.remote_addr};
  for (const auto& [name, value] : request.headers)
    message.headers.emplace_back(name == kFormType ? "Content-Type" : name, value);
  if (reader) {
    response.set_header("Connection", "close");
    // Only uploads that say their length up front are taken, so that one
    // that is too large is refused before it is read.
    if (request.has_header("Transfer-Encoding") || !request.has_header("Content-Length"))
      return Answer(response, MessagePage(411, "Length required",
                                          "The upload must carry a Content-Length."));
    unsigned long long length = 0;
    try {
      length = std::stoull(request.get_header_value("Content-Length"));
    } catch (...) {
      return Answer(response, MessagePage(400, "Bad request", "The Content-Length is not a number."));
    }
    if (length > options_.maxUpload)
      return Answer(response, MessagePage(413, "Upload too large",
                                          "Uploads may hold at most " +
                                              std::to_string(options_.maxUpload) + " bytes."));
    message.body.reserve(length);
    bool complete = (*reader)([&](const char* data, size_t size) {
      if (message.body.size() + size > options_.maxUpload) return false;
      message.body.append(data, size);
      return true;
    });
    if (!complete)
      return Answer(response, MessagePage(400, "Bad request", "The upload was not received whole."));
  }
  Answer(response, app_.Handle(message));
}

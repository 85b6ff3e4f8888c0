// A conversion service of its own for a test, and ways to talk to it.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "background_process.h"

// A service of its own for each test, on a free port.
class Service {
 public:
  explicit Service(std::vector<std::string> flags = {}, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {SERVICE_PROGRAM, "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    process_ = std::make_unique<BackgroundProcess>(argv, "listening on", env);
    port = std::stoi(process_->readyLine().substr(process_->readyLine().rfind(':') + 1));
  }
  int Stop(int signal = SIGTERM) { return process_->Stop(signal); }
  pid_t pid() const { return process_->pid(); }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(60));
    return client;
  }

  // Uploads as a browser's form does; the answer page.
  httplib::Result Upload(const std::string& postscript) const {
    httplib::MultipartFormDataItems form = {
        {"note", "ignored", "", ""},
        {"inputfile", postscript, "drawing.ps", "application/postscript"}};
    return Client().Post("/convert.cgi", form);
  }

  // The link in an answer page, if it holds one.
  static std::string LinkIn(const std::string& page) {
    std::smatch match;
    std::regex link("\"(http://[^\"]*/tgetfile/([a-z0-9-]+-)?[0-9a-f]{32}\\.pdf)\"");
    return std::regex_search(page, match, link) ? match[1].str() : "";
  }

  std::string FetchPdf(const std::string& link) const {
    std::string path = link.substr(link.find("/tgetfile/"));
    auto answer = Client().Get(path.c_str());
    return answer && answer->status == 200 ? answer->body : "";
  }

  int port = 0;

 private:
  std::unique_ptr<BackgroundProcess> process_;
};

// Sends raw bytes and returns everything the service answers.
inline std::string RawExchange(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, n);
  ::close(fd);
  return answer;
}

inline std::string StatusLine(const std::string& answer) {
  return answer.substr(0, answer.find("\r\n"));
}

// A conversion service of its own for a test, and ways to talk to it.
#pragma once

#include <httplib.h>
#include <signal.h>

#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "process.h"
#include "raw_client.h"
#include "service_process.h"
#include "temp_dir.h"

// The value of the sample written exactly as `series` in a /metrics page,
// or -1 if there is none.
inline double SampleOf(const std::string& text, const std::string& series) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > series.size() && line.compare(0, series.size(), series) == 0 &&
        line[series.size()] == ' ')
      return std::stod(line.substr(series.size() + 1));
  }
  return -1;
}

// What `promtool check metrics` says of the text: empty when it passes.
inline std::string PromtoolProblems(const std::string& text) {
  TempDir dir;
  WriteFile(dir / "metrics.txt", text);
  ProcessResult run =
      RunProcess({"/bin/sh", "-c", "promtool check metrics < \"$0\"", dir / "metrics.txt"});
  if (run.status == 0) return "";
  return "promtool exited with " + std::to_string(run.status) + ":\n" + run.out + run.err;
}

// What a test asks of a service on the wire, for any fixture `Self` with
// the service's `port`: a service process (Service) or one in process
// (AppFront).
template <class Self>
class ServiceWire {
 public:
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", static_cast<const Self&>(*this).port);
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

  // The sample `series` on its /metrics page now, or -1.
  double Sample(const std::string& series) const {
    auto answer = Client().Get("/metrics");
    return answer && answer->status == 200 ? SampleOf(answer->body, series) : -1;
  }

  std::string FetchPdf(const std::string& link) const {
    std::string path = link.substr(link.find("/tgetfile/"));
    auto answer = Client().Get(path.c_str());
    return answer && answer->status == 200 ? answer->body : "";
  }
};

// A service of its own for each test, on a free port, its log kept.
class Service : public ServiceWire<Service> {
 public:
  explicit Service(std::vector<std::string> flags = {}, std::vector<std::string> env = {},
                   const std::string& program = SERVICE_PROGRAM)
      : process_(Launch{Argv(program, std::move(flags)), std::move(env)}), port(process_.port()) {
    if (port == 0) throw std::runtime_error("the service did not start: " + process_.Log());
  }
  int Stop(int signal = SIGTERM) { return process_.Stop(signal); }
  void Signal(int signal) const { process_.Signal(signal); }
  std::optional<int> WaitExit(std::chrono::milliseconds limit) { return process_.WaitExit(limit); }
  pid_t pid() const { return process_.pid(); }
  const std::string& readyLine() const { return process_.readyLine(); }
  std::string Log() { return process_.Log(); }

  // The link in an answer page, if it holds one.
  static std::string LinkIn(const std::string& page) {
    std::smatch match;
    std::regex link("\"(http://[^\"]*/tgetfile/([a-z0-9-]+-)?[0-9a-f]{32}\\.pdf)\"");
    return std::regex_search(page, match, link) ? match[1].str() : "";
  }

 private:
  static std::vector<std::string> Argv(const std::string& program, std::vector<std::string> flags) {
    std::vector<std::string> argv = {program, "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    return argv;
  }

  ServiceProcess process_;

 public:
  const int port;
};

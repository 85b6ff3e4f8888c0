/*
 * Runs the conversion service and HAProxy as child processes and wires them together on loopback
 * ports. The shipped configuration feeds both sides: its addresses are rewritten for the balancer,
 * and its connection limit becomes the instances' job count. Instances have to start first,
 * because the balancer's file names the ports they were given, and a restarted instance keeps its
 * port so that this file stays true. A start that fails throws, so a test never goes on with half
 * a setup.
 */
#include "cluster.h"

#include <httplib.h>
#include <signal.h>

#include <regex>
#include <stdexcept>

#include "eventually.h"
#include "fake_http_server.h"
#include "temp_dir.h"

namespace {

int PortOf(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

}  // namespace

Instance::Instance(std::vector<std::string> flags, std::vector<std::string> env,
                   std::vector<std::string> launcher)
    : flags_(std::move(flags)), env_(std::move(env)), launcher_(std::move(launcher)) {
  // Port 0 lets the system choose a free one; the process reports which, and it is kept for
  // Restart.
  Start(0);
  port_ = process_->port();
  if (port_ == 0) throw std::runtime_error("the instance did not start: " + process_->Log());
}

Instance::~Instance() = default;

void Instance::Restart() { Start(port_); }

void Instance::Start(int port) {
  // The launcher's words come first, so that it receives the service as its command: prlimit
  // --nofile=128, then the program and its flags.
  std::vector<std::string> argv = launcher_;
  argv.insert(argv.end(), {SERVICE_PROGRAM, "--listen", "127.0.0.1:" + std::to_string(port)});
  argv.insert(argv.end(), flags_.begin(), flags_.end());
  // Ends the old process before the new one starts. The assignment alone would start the new one
  // first, while the old might still hold the port.
  process_.reset();
  // A launcher may ignore SIGTERM, as unshare does while it waits for its child.
  process_ = std::make_unique<ServiceProcess>(Launch{argv, env_, true, !launcher_.empty()});
}

void Instance::Signal(int signal) { ::kill(process_->pid(), signal); }

int Instance::WaitForExit(std::chrono::milliseconds limit) {
  return process_->WaitExit(limit).value_or(-2);
}

std::string LoopbackConfig(const std::string& shipped, int port,
                           const std::vector<std::string>& servers) {
  std::string config = std::regex_replace(shipped, std::regex(R"((\n\s*bind) \S+)"),
                                          "$1 127.0.0.1:" + std::to_string(port));
  // Takes each line out together with the newline before it.
  config = std::regex_replace(config, std::regex(R"(\n\s*(log /dev/log|user|group) [^\n]*)"), "");
  for (size_t i = 0; i < servers.size(); ++i) {
    // Index 0 is server n1. The space after the number keeps n1 from matching n10 as well.
    std::regex server("(\\n\\s*server n" + std::to_string(i + 1) + ") \\S+");
    // Without this check the replacement would quietly do nothing, and the test would run without
    // the server it asked for.
    if (!std::regex_search(config, server))
      throw std::runtime_error("the configuration has no server n" + std::to_string(i + 1));
    config = std::regex_replace(config, server, "$1 " + servers[i]);
  }
  return config;
}

// Skips as few lines as possible after the backend's heading to reach a default-server line with a
// limit; "default-server check maxconn 4" gives 4.
unsigned ConversionsPerServer(const std::string& config) {
  std::smatch match;
  std::regex conversions(
      R"(backend conversions\n(?:[^\n]*\n)*?\s*default-server [^\n]*maxconn (\d+))");
  if (!std::regex_search(config, match, conversions))
    throw std::runtime_error("the conversions backend sets no maxconn");
  return static_cast<unsigned>(std::stoul(match[1]));
}

std::string ShippedConfig() {
  std::optional<std::string> config = ReadFile(DEPLOY_DIR "/haproxy.cfg");
  if (!config) throw std::runtime_error("cannot read " DEPLOY_DIR "/haproxy.cfg");
  return *config;
}

Balancer::Balancer(const std::string& folder, const std::vector<std::string>& servers) {
  const std::string path = folder + "/haproxy.cfg";
  // A free port may be taken by another test's connection before HAProxy
  // binds it: then another one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = PortOf(RefusingUrl());
    WriteFile(path, LoopbackConfig(ShippedConfig(), port_, servers));
    // With -db HAProxy stays in the foreground, so the process started here is the one to watch
    // and to stop.
    process_ = std::make_unique<ServiceProcess>(
        Launch{{HAPROXY_PROGRAM, "-db", "-f", path}, {}, /*tellsPort=*/false});
    if (AnswersWithin(url() + "/healthz", 200, std::chrono::seconds(5))) return;
    // Stops the failed attempt before the next one picks a port and rewrites the same file.
    process_.reset();
  }
  throw std::runtime_error("the balancer does not answer");
}

Cluster::Cluster(Placement placement, const std::string& folder)
    : jobs_(ConversionsPerServer(ShippedConfig())) {
  std::vector<std::string> addresses;
  for (int i = 0; i < kSize; ++i) {
    // Behind a balancer every connection comes from its address, and the
    // client it names in X-Forwarded-For gets the share.
    std::vector<std::string> flags = {"--jobs", std::to_string(jobs_), "--max-per-peer",
                                      "0",      "--trusted-proxy",     "127.0.0.1"};
    if (placement == Placement::kOwnerRouted) {
      flags.insert(flags.end(), {"--node", NodeName(i), "--store", folder + "/" + NodeName(i)});
    } else {
      // Any instance serves any PDF: a draining one need not wait for its
      // links' downloads, as the README advises.
      flags.insert(flags.end(), {"--store", folder + "/shared", "--drain-fetch", "0"});
    }
    // Work folders of their own, where no other program looks for
    // abandoned ones.
    instances_.push_back(
        std::make_unique<Instance>(flags, std::vector<std::string>{"TMPDIR=" + folder}));
    // The order counts: LoopbackConfig gives the address at index i to server n(i+1), the very
    // name NodeName(i) passed as --node.
    addresses.push_back(instances_.back()->address());
  }
  balancer_ = std::make_unique<Balancer>(folder, addresses);
}

bool AnswersWithin(const std::string& url, int status, std::chrono::milliseconds limit) {
  std::smatch parts;
  std::regex http(R"(http://([^:/]+):(\d+)(/.*))");
  if (!std::regex_match(url, parts, http)) throw std::runtime_error("not a URL: " + url);
  httplib::Client client(parts[1].str(), std::stoi(parts[2]));
  client.set_connection_timeout(std::chrono::seconds(2));
  client.set_read_timeout(std::chrono::seconds(5));
  return Eventually(
      [&] {
        auto answer = client.Get(parts[3].str());
        // A refused connection gives an empty result and counts as not yet, so this can be called
        // while the server is still starting.
        return answer && answer->status == status;
      },
      limit, std::chrono::milliseconds(50));
}

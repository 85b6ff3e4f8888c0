// Conversion services behind HAProxy on loopback ports, with the shipped
// deploy/haproxy.cfg.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "service_process.h"

// A conversion-service that keeps its loopback port when started again.
class Instance {
 public:
  // Starts it on a free port; `launcher`, when given, runs it.
  explicit Instance(std::vector<std::string> flags, std::vector<std::string> env = {},
                    std::vector<std::string> launcher = {});
  ~Instance();
  // Starts it again after it ended, on the same port with the same flags.
  void Restart();
  // Sends the signal and returns at once.
  void Signal(int signal);
  // Its exit status once it ended (-1 after a signal), or -2 when it still
  // runs after `limit`.
  int WaitForExit(std::chrono::milliseconds limit);
  int Stop(int signal) { return process_->Stop(signal); }

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void Start(int port);

  const std::vector<std::string> flags_;
  const std::vector<std::string> env_;
  const std::vector<std::string> launcher_;
  int port_ = 0;
  std::unique_ptr<ServiceProcess> process_;
};

// The shipped configuration for a balancer on 127.0.0.1:`port` in front of
// `servers` (n1, n2, ... in turn), without the lines that belong to the
// machine it is installed on (system log, user and group).
std::string LoopbackConfig(const std::string& shipped, int port,
                           const std::vector<std::string>& servers);
// The connections the configuration lets each instance hold at once,
// which is what the instances' --jobs must be.
unsigned ConversionsPerServer(const std::string& config);
// deploy/haproxy.cfg as shipped.
std::string ShippedConfig();

class Balancer {
 public:
  // Writes its configuration into `folder` and waits until it answers.
  Balancer(const std::string& folder, const std::vector<std::string>& servers);

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  std::unique_ptr<ServiceProcess> process_;
};

// Owner-routed: each instance has its node name and a store of its own.
// Shared: one store for all, and no names.
enum class Placement { kOwnerRouted, kSharedStore };

// Three instances behind a balancer.
class Cluster {
 public:
  static constexpr int kSize = 3;

  Cluster(Placement placement, const std::string& folder);

  Instance& instance(int i) { return *instances_[i]; }
  const Balancer& balancer() const { return *balancer_; }
  unsigned jobs() const { return jobs_; }
  static std::string NodeName(int i) { return std::string("n").append(std::to_string(i + 1)); }

 private:
  unsigned jobs_;
  std::vector<std::unique_ptr<Instance>> instances_;
  std::unique_ptr<Balancer> balancer_;
};

// Asks the address until it answers `status` or `limit` passes.
bool AnswersWithin(const std::string& url, int status, std::chrono::milliseconds limit);

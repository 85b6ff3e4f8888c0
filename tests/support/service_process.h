// A program left running for the length of a test, such as the conversion
// service: its arguments and environment made before it is forked, its
// port read from --ready-fd, and its standard error kept for the test.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct Launch {
  std::vector<std::string> argv;  // the program and its arguments
  std::vector<std::string> env;   // NAME=value entries added to the environment
  // Adds "--ready-fd N" and waits (at most 20 s) until the program writes
  // "listening on HOST:PORT" there. Without it the program is not waited for.
  bool tellsPort = true;
  // When it may ignore SIGTERM, as unshare does while it waits for its child.
  bool killToStop = false;
  // Without tellsPort, when set: waits (at most 20 s) until its standard
  // error holds this.
  std::string readyText{};
};

// `program` (the service) on 127.0.0.1 on a free port with `flags`, under
// prlimit: at most `descriptors` open files.
Launch LaunchWithFileLimit(int descriptors, const std::string& program,
                           const std::vector<std::string>& flags = {});

class ServiceProcess {
 public:
  // Starts the program; port() is 0 when it did not tell one in time, and
  // ready() false when it said neither its port nor its ready text in time.
  explicit ServiceProcess(Launch launch);
  // Stops it (see Stop) unless it ended already.
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return port_; }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  // What it wrote to --ready-fd, "listening on 127.0.0.1:PORT\n".
  const std::string& readyLine() const { return readyLine_; }
  // Its standard error so far.
  std::string Log();

  void Signal(int signal) const;
  // Waits for it to end by itself, at most `limit`; its exit status (-1
  // after a signal), or nullopt while it runs.
  std::optional<int> WaitExit(std::chrono::milliseconds limit);
  // Sends `signal` and waits for the end; the exit status. A service
  // drains after its first SIGTERM, and stops at once on a second one, so
  // SIGTERM is repeated until it has ended (and SIGKILL sent after 20 s).
  int Stop(int signal = SIGTERM);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool ready_ = false;
  bool killToStop_ = false;
  std::string readyLine_;
  std::optional<int> exit_;
  std::mutex mutex_;
  std::string log_;
  std::thread reader_;
};

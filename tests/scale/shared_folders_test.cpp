// Instances that share a store (as over NFS) or a TMPDIR (as containers
// and services without a private /tmp do).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cluster.h"
#include "eventually.h"
#include "round_trips.h"
#include "temp_dir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// One round trip straight to the instance.
Trip TripTo(const Instance& instance, const std::string& folder, int index) {
  TripStages unwatched;
  return CurlTrip("http://" + instance.address(), folder, index, unwatched);
}

// The link's file as `reader` serves it: its HTTP status.
bool Serves(const Instance& reader, const std::string& link, int status) {
  std::string path = link.substr(link.find("/tgetfile/"));
  return AnswersWithin("http://" + reader.address() + path, status, milliseconds(0));
}

TEST(SharedStore, ExpiryIsTheSameForEveryInstance) {
  TempDir dir;
  auto on = [&](const std::string& keep) {
    return std::vector<std::string>{"--store", dir / "store", "--jobs", "1", "--keep", keep};
  };
  Instance patient(on("3600")), hasty(on("1"));
  Trip lasting = TripTo(patient, dir.path(), 1);
  Trip brief = TripTo(hasty, dir.path(), 2);
  ASSERT_TRUE(lasting.ok) << lasting.failure;
  ASSERT_TRUE(brief.ok) << brief.failure;

  // Past hasty's keep: the brief PDF is gone for both, the lasting one stays.
  EXPECT_TRUE(Eventually([&] { return Serves(patient, brief.link, 404); }, milliseconds(10000)));
  for (const Instance* reader : {&patient, &hasty}) {
    EXPECT_TRUE(Serves(*reader, lasting.link, 200)) << "port " << reader->port();
    EXPECT_TRUE(Serves(*reader, brief.link, 404)) << "port " << reader->port();
  }
}

// A process id that nothing on this machine has now.
pid_t UnusedPid() {
  std::ifstream file("/proc/sys/kernel/pid_max");
  pid_t pid = 32768;
  file >> pid;
  for (--pid; pid > 300; --pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return pid;
  }
  return -1;
}

// Runs the service as process `pid` of a PID namespace of its own, as a
// container would: its pid means nothing outside.
std::vector<std::string> InPidNamespaceAs(pid_t pid) {
  return {"/usr/bin/unshare",
          "--pid",
          "--fork",
          "--kill-child",
          "--mount-proc",
          "/bin/sh",
          "-c",
          "echo $0 > /proc/sys/kernel/ns_last_pid; \"$@\" & wait",
          std::to_string(pid - 1)};
}

TEST(SharedTmpdir, InstancesLeaveEachOthersWorkFolderAlone) {
  if (::getuid() != 0) GTEST_SKIP() << "a PID namespace needs root";
  TempDir dir;
  const std::vector<std::string> env = {"TMPDIR=" + dir.path()};
  const std::vector<std::string> flags = {"--jobs", "1"};
  const pid_t pid = UnusedPid();
  ASSERT_GT(pid, 0);
  Instance contained(flags, env, InPidNamespaceAs(pid));
  Trip first = TripTo(contained, dir.path(), 1);
  ASSERT_TRUE(first.ok) << first.failure;

  {
    Instance neighbour(flags, env);  // looks for abandoned work folders as it starts
    Trip next = TripTo(neighbour, dir.path(), 2);
    EXPECT_TRUE(next.ok) << next.failure;
    Trip after = TripTo(contained, dir.path(), 3);
    EXPECT_TRUE(after.ok) << "after its neighbour started: " << after.failure;
    EXPECT_EQ(neighbour.Stop(SIGTERM), 0);  // and removes its own as it ends
  }
  Trip last = TripTo(contained, dir.path(), 4);
  EXPECT_TRUE(last.ok) << "after its neighbour stopped: " << last.failure;
}

TEST(SharedTmpdir, AStartRemovesTheWorkFoldersOfKilledInstances) {
  TempDir tmp, files;
  const std::vector<std::string> env = {"TMPDIR=" + tmp.path()};
  Instance killed({"--jobs", "1"}, env);
  killed.Stop(SIGKILL);
  std::vector<std::string> left = tmp.Entries();
  ASSERT_FALSE(left.empty());

  Instance next({"--jobs", "1"}, env);
  std::vector<std::string> now = tmp.Entries();
  for (const std::string& entry : left)
    EXPECT_EQ(std::count(now.begin(), now.end(), entry), 0) << entry << " is still there";
  Trip trip = TripTo(next, files.path(), 1);
  EXPECT_TRUE(trip.ok) << trip.failure;
}

}  // namespace

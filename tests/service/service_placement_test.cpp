// Instances side by side: work folders in one TMPDIR, one shared store
// with different keeping times, and node names in the links.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "process.h"
#include "service_fixture.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

const std::string kPage = "%!PS\n72 72 moveto 200 200 lineto stroke showpage\n";

// Empty when the request fails, the status is not 200 or the page holds no link, so callers need
// only compare with "".
std::string Converted(const Service& service) {
  auto answer = service.Upload(kPage);
  return answer && answer->status == 200 ? Service::LinkIn(answer->body) : "";
}

// The program in a PID namespace of its own where this machine allows it.
std::vector<std::string> InOwnPidNamespace(std::vector<std::string> argv) {
  // A new PID namespace holds only the children of the process that asks for it, hence --fork.
  // With --kill-child the service gets SIGTERM once unshare itself dies.
  const std::vector<std::string> unshare = {"/usr/bin/unshare", "--pid", "--fork",
                                            "--kill-child=SIGTERM"};
  // Creating a namespace can be forbidden, so a trial run with /bin/true decides. If it fails, the
  // program comes back unwrapped and the test goes on in the shared namespace.
  std::vector<std::string> probe = unshare;
  probe.push_back("/bin/true");
  if (RunProcess(probe).status != 0) return argv;
  argv.insert(argv.begin(), unshare.begin(), unshare.end());
  return argv;
}

// A starting instance may clear away a folder left by a dead one, but not one whose owner still
// runs. The stale folder must exist before the first service starts, since the check that it is
// gone follows right after that start.
TEST(ServicePlacement, InstancesSharingATmpdirLeaveEachOthersFolderAlone) {
  TempDir tmp;
  const std::vector<std::string> env = {"TMPDIR=" + tmp.path()};
  std::filesystem::create_directory(tmp / "conversion-service-stale");  // no one holds its lock
  WriteFile(tmp / "conversion-service-stale/left.pdf", "%PDF-");

  Service first({}, env);
  ASSERT_EQ(tmp.Entries().size(), 1u) << "the stale folder removed at start";
  // The name is kept because a count alone could not tell at the end which of the two folders
  // survived.
  const std::string firstFolder = tmp.Entries()[0];
  const std::string firstLink = Converted(first);
  ASSERT_NE(firstLink, "");
  {
    // In a PID namespace of its own, as in a container, where the first's
    // process id means nothing.
    const std::vector<std::string> argv =
        InOwnPidNamespace({SERVICE_PROGRAM, "--listen", "127.0.0.1:0"});
    BackgroundProcess second(argv, "listening on", env);
    EXPECT_EQ(tmp.Entries().size(), 2u);
    const std::string& ready = second.readyLine();
    httplib::Client client("127.0.0.1", std::stoi(ready.substr(ready.rfind(':') + 1)));
    auto answer = client.Post(
        "/convert.cgi",
        httplib::MultipartFormDataItems{{"inputfile", kPage, "a.ps", "application/postscript"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // unshare ignores SIGTERM; its death sends SIGTERM to the service.
    second.Stop(argv[0] == SERVICE_PROGRAM ? SIGTERM : SIGKILL);
    // The service may still be cleaning up after unshare is gone, so its folder gets up to 10
    // seconds (100 waits of 100 ms) to disappear.
    for (int i = 0; i < 100 && tmp.Entries().size() > 1; ++i) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{firstFolder});
  EXPECT_EQ(first.FetchPdf(firstLink).substr(0, 5), "%PDF-") << "the first still has its PDF";
  EXPECT_NE(Converted(first), "") << "and its work folder";
  // A clean stop must also remove the instance's own folder, which leaves TMPDIR empty.
  EXPECT_EQ(first.Stop(), 0);
  EXPECT_TRUE(tmp.Entries().empty());
}

// Each PDF keeps the lifetime given by the instance that made it, whichever instance is asked for
// it or sweeps the store. The node names show in the links which one made it.
TEST(ServicePlacement, InstancesWithDifferentKeepingTimesShareAStore) {
  TempDir store;
  ::chmod(store.path().c_str(), 0775);
  Service brief({"--store", store.path(), "--keep", "1", "--node", "brief"});
  Service lasting({"--store", store.path(), "--keep", "3600", "--node", "lasting"});
  const std::string fresh = Converted(lasting);
  const std::string shortLived = Converted(brief);
  ASSERT_TRUE(std::regex_search(fresh, std::regex("/tgetfile/lasting-[0-9a-f]{32}\\.pdf$")))
      << fresh;
  ASSERT_TRUE(std::regex_search(shortLived, std::regex("/tgetfile/brief-[0-9a-f]{32}\\.pdf$")))
      << shortLived;
  EXPECT_NE(brief.FetchPdf(fresh), "") << "any instance serves any id in its store";

  std::this_thread::sleep_for(2500ms);  // the brief instance's sweeper has run since
  // This instance keeps its own PDFs for 3600 seconds, yet refuses one made with a keeping time of
  // 1 second.
  EXPECT_EQ(lasting.FetchPdf(shortLived), "") << "expired for every instance";
  EXPECT_EQ(brief.FetchPdf(fresh).substr(0, 5), "%PDF-") << "the other's fresh PDF is still there";
  struct stat info;
  ASSERT_EQ(::stat(store.path().c_str(), &info), 0);
  // The mask drops the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0775u) << "an existing store keeps its modes";
}

// Expiry and removal are separate: an instance with --no-sweep stops serving an expired PDF but
// leaves its files. The inner block ends that service before the second one starts, so the later
// removal can only be the second one's work.
TEST(ServicePlacement, LeavesExpiredPdfsToAnotherInstanceWithNoSweep) {
  TempDir store;
  std::string link;
  {
    Service service({"--store", store.path(), "--keep", "1", "--no-sweep"});
    link = Converted(service);
    ASSERT_NE(link, "");
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(service.FetchPdf(link), "") << "expired";
  }
  EXPECT_EQ(store.Entries().size(), 2u) << "the PDF and its record are still there";
  Service sweeper({"--store", store.path(), "--keep", "1"});
  // Sweeping happens in its own time, so the store is polled for up to 10 seconds.
  for (int i = 0; i < 100 && !store.Entries().empty(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(store.Entries().empty());
}

}  // namespace

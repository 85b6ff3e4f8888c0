// Instances side by side: work folders in one TMPDIR, one shared store
// with different keeping times, and node names in the links.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "eventually.h"
#include "postscript.h"
#include "process.h"
#include "service_fixture.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

// The store's entries but its classes/ folder, which the sweeper leaves alone.
std::vector<std::string> StoreEntries(const TempDir& store) {
  std::vector<std::string> entries = store.Entries();
  std::erase(entries, "classes");
  return entries;
}

std::string Converted(const Service& service) {
  auto answer = service.Upload(kPage);
  return answer && answer->status == 200 ? Service::LinkIn(answer->body) : "";
}

const std::vector<std::string> kUnshare = {"/usr/bin/unshare", "--pid", "--fork",
                                           "--kill-child=SIGTERM"};

// Why this machine cannot run a program in a PID namespace of its own, or
// empty when it can.
std::string NoPidNamespace() {
  std::vector<std::string> probe = kUnshare;
  probe.push_back("/bin/true");
  ProcessResult run = RunProcess(probe);
  return run.status == 0 ? "" : "unshare --pid fails here: " + run.err;
}

TEST(ServicePlacement, InstancesSharingATmpdirLeaveEachOthersFolderAlone) {
  if (std::string why = NoPidNamespace(); !why.empty()) GTEST_SKIP() << why;
  TempDir tmp;
  const std::vector<std::string> env = {"TMPDIR=" + tmp.path()};
  std::filesystem::create_directory(tmp / "conversion-service-stale");  // no one holds its lock
  WriteFile(tmp / "conversion-service-stale/left.pdf", "%PDF-");

  Service first({}, env);
  ASSERT_EQ(tmp.Entries().size(), 1u) << "the stale folder removed at start";
  const std::string firstFolder = tmp.Entries()[0];
  const std::string firstLink = Converted(first);
  ASSERT_NE(firstLink, "");
  {
    // In a PID namespace of its own, as in a container, where the first's
    // process id means nothing.
    std::vector<std::string> argv = kUnshare;
    argv.insert(argv.end(), {SERVICE_PROGRAM, "--listen", "127.0.0.1:0"});
    // unshare ignores SIGTERM; its death sends SIGTERM to the service.
    ServiceProcess second(Launch{argv, env, true, /*killToStop=*/true});
    ASSERT_NE(second.port(), 0) << second.Log();
    EXPECT_EQ(tmp.Entries().size(), 2u);
    httplib::Client client("127.0.0.1", second.port());
    auto answer = client.Post(
        "/convert.cgi",
        httplib::MultipartFormDataItems{{"inputfile", kPage, "a.ps", "application/postscript"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    second.Stop(SIGKILL);
  }
  // The service in the namespace removes its own folder once it ends.
  EXPECT_TRUE(Eventually([&] { return tmp.Entries().size() == 1; }, 10s));
  EXPECT_EQ(tmp.Entries(), std::vector<std::string>{firstFolder});
  EXPECT_EQ(first.FetchPdf(firstLink).substr(0, 5), "%PDF-") << "the first still has its PDF";
  EXPECT_NE(Converted(first), "") << "and its work folder";
  EXPECT_EQ(first.Stop(), 0);
  EXPECT_TRUE(tmp.Entries().empty());
}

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

  EXPECT_TRUE(Eventually([&] { return lasting.FetchPdf(shortLived).empty(); }, 10s))
      << "expired for every instance";
  // The brief instance sweeps every second; the other's PDF outlives that.
  EXPECT_TRUE(Eventually([&] { return StoreEntries(store).size() == 2; }, 10s))
      << "the expired PDF swept";
  EXPECT_EQ(brief.FetchPdf(fresh).substr(0, 5), "%PDF-") << "the other's fresh PDF is still there";
  struct stat info;
  ASSERT_EQ(::stat(store.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0775u) << "an existing store keeps its modes";
}

TEST(ServicePlacement, LeavesExpiredPdfsToAnotherInstanceWithNoSweep) {
  TempDir store;
  std::string link;
  {
    Service service({"--store", store.path(), "--keep", "1", "--no-sweep"});
    link = Converted(service);
    ASSERT_NE(link, "");
    EXPECT_TRUE(Eventually([&] { return service.FetchPdf(link).empty(); }, 10s)) << "expired";
  }
  EXPECT_EQ(StoreEntries(store).size(), 2u) << "the PDF and its record are still there";
  Service sweeper({"--store", store.path(), "--keep", "1"});
  EXPECT_TRUE(Eventually([&] { return StoreEntries(store).empty(); }, 10s));
}

}  // namespace

// Zips for slow readers: one file of the budget a zip, whatever it holds,
// its entries opened one at a time, repeated ids dropped, and one
// client's zips never keeping another's downloads out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "eventually.h"
#include "front_fixture.h"
#include "postscript.h"
#include "red_team_fixture.h"
#include "service_fixture.h"

namespace {

// A service with few descriptors: 128, so 16 files held for connections.
ServiceProcess FewFiles() {
  Launch launch;
  launch.argv = {"/usr/bin/prlimit",
                 "--nofile=128",
                 SERVICE_PROGRAM,
                 "--listen",
                 "127.0.0.1:0",
                 "--jobs",
                 "1",
                 "--max-per-peer",
                 "0"};
  return ServiceProcess(launch);
}

// The ids of `count` PDFs of some 1 MB each, converted by `port`.
std::vector<std::string> LargePdfs(int port, int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) {
    const std::string answer = RawExchange(port, UploadRequest(NoisePages(1)));
    const std::string link = Service::LinkIn(answer);
    if (link.empty()) ADD_FAILURE() << answer.substr(0, 600);
    ids.push_back(IdOf(link));
  }
  return ids;
}

TEST(Zips, DropRepeatedIds) {
  Service service;
  const std::string id = IdOf(Service::LinkIn(service.Upload(kPage)->body));
  const std::string zip = RawExchange(service.port, ZipRequest({id, id, id}));
  ASSERT_EQ(StatusOf(zip), 200) << zip.substr(0, 400);
  EXPECT_EQ(ZipEntries(zip), 1u);
}

TEST(Zips, HoldOneFileEachAndOpenTheirEntriesOneAtATime) {
  ServiceProcess service = FewFiles();
  ASSERT_NE(service.port(), 0) << service.Log();
  const std::vector<std::string> ids = LargePdfs(service.port(), 9);
  // Two zips of nine: more than the 16 files, were each entry counted.
  std::vector<std::unique_ptr<SlowReader>> readers;
  for (int i = 0; i < 2; ++i)
    readers.push_back(
        std::make_unique<SlowReader>(service.port(), ZipRequest(ids), FarAt("127.0.0.2")));
  for (auto& reader : readers) EXPECT_EQ(reader->Status(10s), 200) << reader->Peek();
  EXPECT_LE(OpenPdfs(service.pid()), 2u) << "one entry of each zip open at a time";
  for (auto& reader : readers) EXPECT_EQ(ZipEntries(reader->ReadAll()), ids.size());
}

TEST(Zips, OneClientsZipsLeaveAnotherItsDownloads) {
  ServiceProcess service = FewFiles();
  ASSERT_NE(service.port(), 0) << service.Log();
  const std::vector<std::string> ids = LargePdfs(service.port(), 1);
  std::vector<std::unique_ptr<SlowReader>> held;
  int status = 200;
  for (int i = 0; i < 40 && status == 200; ++i) {
    held.push_back(
        std::make_unique<SlowReader>(service.port(), ZipRequest(ids), FarAt("127.0.0.2")));
    status = held.back()->Status(10s);
  }
  EXPECT_EQ(status, 503) << "a client alone may take every file, and no more";
  const struct {
    const char* what;
    std::string request;
  } cases[] = {
      {"a download", "GET /tgetfile/" + ids[0] + ".pdf HTTP/1.0\r\n\r\n"},
      {"a zip", ZipRequest(ids)},
      {"an upload", UploadRequest(kPage)},
  };
  for (const auto& c : cases) {
    RawClient other(service.port(), "127.0.0.3");
    other.Send(c.request);
    const std::string answer = other.Read(30s);
    EXPECT_EQ(StatusOf(answer), 200) << c.what << ": " << answer.substr(0, 400);
  }
}

}  // namespace

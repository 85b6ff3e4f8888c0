// What the front decides from a head before the body comes: busy and out
// of disk are told at once, and a body goes to disk, not into memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "eventually.h"
#include "front_fixture.h"
#include "service_fixture.h"
#include "small_tmpfs.h"

namespace {

// The head of an upload announcing `length` bytes of body.
std::string UploadHead(size_t length) {
  return "POST /convert.cgi HTTP/1.1\r\nHost: localhost\r\n"
         "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

TEST(FrontAdmission, AnswersBusyAtTheHeadOnceTheQueueIsPromised) {
  Service service({"--jobs", "1", "--max-per-peer", "0"});  // one slot and 16 places
  // Answered once the check of Ghostscript at start is over.
  ASSERT_EQ(service.Client().Get("/readyz")->status, 200);
  std::vector<std::unique_ptr<RawClient>> uploading;
  for (int i = 0; i < 17; ++i) {
    uploading.push_back(std::make_unique<RawClient>(service.port));
    uploading.back()->Send(UploadHead(1000));
  }
  const std::string waiting = "turtle2pdf_slots_waiting";
  ASSERT_TRUE(Eventually([&] { return service.Sample(waiting) == 17; }, 10s))
      << "every head took its place: " << service.Sample(waiting);
  for (auto& client : uploading) EXPECT_EQ(client->Read(10ms), "") << "still reading its body";
  RawClient late(service.port);
  late.Send(UploadHead(1000));
  const std::string answer = late.Read(3s);
  EXPECT_EQ(StatusOf(answer), 503) << answer;
  EXPECT_NE(answer.find("Retry-After: "), std::string::npos) << answer;
  EXPECT_NE(answer.find("Too many conversions are waiting"), std::string::npos) << answer;
  uploading.clear();  // their places are given up with their connections
  EXPECT_TRUE(Eventually([&] { return service.Sample(waiting) == 0; }, 10s));
  EXPECT_EQ(service.Upload("%!PS\nshowpage\n")->status, 200);
}

TEST(FrontAdmission, AnswersOutOfDiskAtTheHeadForWhatOthersWereGranted) {
  SmallTmpfs disk("4m");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  Service service({"--max-upload", "3000000"}, {"TMPDIR=" + disk.path()});
  RawClient first(service.port);
  first.Send(UploadHead(2500000) + std::string(100000, '-'));
  // Its head was granted the disk before its body was written there.
  ASSERT_TRUE(Eventually([&] { return BodyBytesOnDisk(service.pid()) >= 100000; }, 10s));
  EXPECT_EQ(first.Read(10ms), "") << "still reading its body";
  RawClient second(service.port);
  second.Send(UploadHead(2500000));
  const std::string answer = second.Read(3s);
  EXPECT_EQ(StatusOf(answer), 503) << answer;
  EXPECT_NE(answer.find("Retry-After: "), std::string::npos) << answer;
  EXPECT_NE(answer.find("out of disk space"), std::string::npos) << answer;
}

TEST(FrontAdmission, HoldsUnfinishedBodiesOnDiskNotInMemory) {
  Service service({"--jobs", "8", "--max-per-peer", "0"});
  // Answered once the check of Ghostscript at start is over.
  ASSERT_EQ(service.Client().Get("/readyz")->status, 200);
  const long before = ResidentKiB(service.pid());
  std::vector<std::unique_ptr<RawClient>> uploading;
  const std::string part(4 << 20, '-');
  for (int i = 0; i < 20; ++i) {
    uploading.push_back(std::make_unique<RawClient>(service.port));
    uploading.back()->Send(UploadHead(60 << 20) + part);
  }
  EXPECT_TRUE(Eventually([&] { return BodyBytesOnDisk(service.pid()) == 20 * part.size(); }, 20s))
      << BodyBytesOnDisk(service.pid()) << " bytes of bodies on disk";
  const long after = ResidentKiB(service.pid());
  EXPECT_LT(after - before, 16 << 10)
      << "80 MiB of bodies sent; " << before << " KiB before, " << after << " KiB after";
}

}  // namespace

// The store's quota shared among clients, as the red team filled it: a
// client past its share while another keeps a PDF gets the store-full
// answer, and the other still converts.
#include <gtest/gtest.h>

#include <string>

#include "front_fixture.h"
#include "red_team_fixture.h"
#include "service_fixture.h"

namespace {

using namespace std::chrono_literals;

TEST(StoreShares, AClientPastItsShareIsRefusedWhileAnotherStillConverts) {
  // A conversion counts --max-pdf until its PDF is stored: beside another
  // client, one keeps at most half of 220000 bytes, a conversion and a few
  // small PDFs; alone, it may take more.
  Service service({"--max-pdf", "100000", "--store-quota", "220000"});
  const auto convert = [&](const char* from) {
    RawClient client(service.port, from);
    client.Send(UploadRequest(kPage));
    return client.Read(30s);
  };
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(StatusOf(convert("127.0.0.2")), 200) << "alone, past half: " << i;
  EXPECT_EQ(StatusOf(convert("127.0.0.3")), 200) << "a newcomer beside the school";
  const std::string refused = convert("127.0.0.2");
  EXPECT_EQ(StatusOf(refused), 503) << refused;
  EXPECT_NE(refused.find("Retry-After: "), std::string::npos) << refused;
  EXPECT_NE(refused.find("the store is full to its quota"), std::string::npos) << refused;
  EXPECT_EQ(StatusOf(convert("127.0.0.3")), 200) << "the other still converts";
}

}  // namespace

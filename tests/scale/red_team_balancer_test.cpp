// Behind the shipped HAProxy every connection comes from the balancer:
// the shares of slots and budgets go by the client it forwards, so one
// client's slow zips leave another its downloads there too.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cluster.h"
#include "http_request.h"
#include "postscript.h"
#include "raw_client.h"
#include "slow_reader.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

TEST(BehindTheBalancer, OneClientsZipsLeaveAnotherItsDownloads) {
  TempDir folder;
  // 128 descriptors: 16 files for connections.
  Instance instance({"--jobs", "1", "--max-per-peer", "0", "--trusted-proxy", "127.0.0.1"},
                    {"TMPDIR=" + folder.path()}, {"/usr/bin/prlimit", "--nofile=128"});
  Balancer balancer(folder.path(), {instance.address(), instance.address(), instance.address()});
  const int port = std::stoi(balancer.url().substr(balancer.url().rfind(':') + 1));

  RawClient uploader(port, "127.0.0.3");
  uploader.Send(UploadRequest(NoisePages(12)));  // more than the kernels hold on the way
  const std::string converted = uploader.Read(60s);
  std::smatch link;
  ASSERT_TRUE(std::regex_search(converted, link, std::regex("/tgetfile/([0-9a-f]{32})\\.pdf")))
      << converted.substr(0, 600);
  const std::string id = link[1].str();

  std::vector<std::unique_ptr<SlowReader>> held;
  int status = 200;
  for (int i = 0; i < 40 && status == 200; ++i) {
    held.push_back(std::make_unique<SlowReader>(port, RequestHead("GET", "/zip?id=" + id),
                                                SlowReader::Window{4096, 536, "127.0.0.2"}));
    status = held.back()->Status(10s);
  }
  EXPECT_EQ(status, 503) << "the slow client takes what its share allows";
  for (const std::string& target : {"/tgetfile/" + id + ".pdf", "/zip?id=" + id}) {
    RawClient other(port, "127.0.0.3");
    other.Send(RequestHead("GET", target));
    const std::string answer = other.Read(30s);
    EXPECT_EQ(StatusOf(answer), 200) << target << ": " << answer.substr(0, 400);
  }
}

}  // namespace

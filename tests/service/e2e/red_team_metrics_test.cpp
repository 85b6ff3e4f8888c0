// /metrics costs the same whatever the store holds: it shows the store's
// count that is refreshed every 2 s, and never walks the folder itself.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "eventually.h"
#include "postscript.h"
#include "service_fixture.h"

namespace {

using namespace std::chrono_literals;

// `count` PDFs put into the store behind the service's back.
void AddPdfs(const std::string& store, int count, int first) {
  for (int i = first; i < first + count; ++i) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", i);
    std::ofstream(store + "/" + id + ".pdf") << "%PDF-1.4\n";
  }
}

TEST(MetricsScrape, ShowsTheStoresLastCountRatherThanCountingAgain) {
  TempDir dir;
  Service service({"--store", dir.path()});
  const std::string files = "turtle2pdf_store_files";
  EXPECT_EQ(service.Sample(files), 0);
  // A count made: seen within its 2 s.
  AddPdfs(dir.path(), 100, 0);
  ASSERT_TRUE(Eventually([&] { return service.Sample(files) == 100; }, 5s, 5ms))
      << service.Sample(files);
  // Just after it, scrapes show it as it was, not what is there now.
  AddPdfs(dir.path(), 100, 100);
  EXPECT_EQ(service.Sample(files), 100) << "a scrape counted the store itself";
  EXPECT_TRUE(Eventually([&] { return service.Sample(files) == 200; }, 5s))
      << "refreshed within 2 s: " << service.Sample(files);
}

}  // namespace

// Three conversion services behind HAProxy with the shipped configuration,
// for both ways of placing the PDFs, while instances die and stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <set>
#include <string>
#include <vector>

#include "cluster.h"
#include "round_trips.h"
#include "temp_dir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kWorkers = 12;

// "http://host/tgetfile/n2-<id>.pdf" -> "n2"; empty when the id has no node.
std::string NodeOf(const std::string& link) {
  size_t name = link.rfind('/') + 1;
  size_t dash = link.rfind('-');
  return dash == std::string::npos || dash < name ? "" : link.substr(name, dash - name);
}

template <typename Keep>
std::vector<Trip> Where(const std::vector<Trip>& trips, Keep keep) {
  std::vector<Trip> kept;
  for (const Trip& trip : trips) {
    if (keep(trip)) kept.push_back(trip);
  }
  return kept;
}

std::vector<Trip> Failed(const std::vector<Trip>& trips) {
  return Where(trips, [](const Trip& trip) { return !trip.ok; });
}

// The first few failures, for a message.
std::string Describe(const std::vector<Trip>& trips) {
  std::string text;
  for (size_t i = 0; i < trips.size() && i < 5; ++i)
    text += "trip " + std::to_string(trips[i].index) + ": " + trips[i].failure + "\n";
  return text;
}

class ThroughBalancer : public testing::TestWithParam<Placement> {
 protected:
  ThroughBalancer() : cluster_(GetParam(), dir_.path()) {}

  Load::Step CurlSteps() {
    return [this](int index, TripStages& stages) {
      return CurlTrip(cluster_.balancer().url(), dir_.path(), index, stages);
    };
  }
  bool OwnerRouted() const { return GetParam() == Placement::kOwnerRouted; }

  TempDir dir_;
  Cluster cluster_;
};

TEST_P(ThroughBalancer, EveryRoundTripWithCurlAndQuillarGetsItsOwnPdf) {
  std::vector<Trip> curl = RunLoad(300, kWorkers, seconds(120), CurlSteps());
  EXPECT_EQ(Failed(curl).size(), 0u) << Describe(Failed(curl));
  std::vector<Trip> quillar = RunLoad(300, kWorkers, seconds(150), [this](int index, TripStages&) {
    return QuillarTrip(cluster_.balancer().url(), dir_.path(), index);
  });
  EXPECT_EQ(Failed(quillar).size(), 0u) << Describe(Failed(quillar));

  if (OwnerRouted()) {  // every instance took uploads, and its downloads
    std::set<std::string> nodes;
    for (const Trip& trip : curl) nodes.insert(NodeOf(trip.link));
    EXPECT_EQ(nodes, (std::set<std::string>{"n1", "n2", "n3"}));
  }
}

TEST_P(ThroughBalancer, SigkillLosesOnlyWhatTheKilledInstanceHeld) {
  Load load(150, kWorkers, seconds(120), CurlSteps());
  ASSERT_TRUE(load.WaitForEnded(30, seconds(60)));
  const int downloadsEnded = load.stages().downloadsEnded;
  Instance& killed = cluster_.instance(1);
  killed.Stop(SIGKILL);
  const int downloadsHeld = load.stages().downloadsStarted - downloadsEnded;
  std::vector<Trip> trips = load.Finish();

  // Lost with it: the uploads it was given, at most its slots (the
  // balancer's maxconn), and those the balancer handed it while it died.
  // The kernel resets its connections before it closes its listener, whose
  // descriptor is older: each slot freed by a reset may take one more
  // upload into the listener's backlog, which is reset in turn. Each was
  // sent and then cut: the balancer says 502, or closes the client's
  // connection before or during the answer (curl's errors 52 and 18). A
  // refused one is the balancer's to try elsewhere.
  std::vector<Trip> lostUploads = Where(trips, [](const Trip& t) { return t.link.empty(); });
  EXPECT_LE(lostUploads.size(), 2 * cluster_.jobs()) << Describe(lostUploads);
  for (const Trip& trip : lostUploads) {
    bool cut = false;
    for (const char* sign : {"502 Bad Gateway", "curl: (52)", "curl: (18)"})
      cut = cut || trip.failure.find(sign) != std::string::npos;
    EXPECT_TRUE(cut) << trip.failure;
  }
  std::vector<Trip> lostDownloads =
      Where(trips, [](const Trip& t) { return !t.link.empty() && !t.ok; });

  if (OwnerRouted()) {
    for (const Trip& trip : lostDownloads) EXPECT_EQ(NodeOf(trip.link), "n2") << trip.failure;
    // Its store outlives it: started again, it serves every link it gave.
    std::vector<Trip> its = Where(trips, [](const Trip& t) { return NodeOf(t.link) == "n2"; });
    ASSERT_FALSE(its.empty());
    killed.Restart();
    ASSERT_TRUE(AnswersWithin(its.front().link, 200, seconds(10)));
    for (const Trip& trip : its) {
      Trip again = FetchAgain(trip, dir_.path());
      EXPECT_TRUE(again.ok) << again.failure;
    }
  } else {
    EXPECT_LE(lostDownloads.size(), static_cast<size_t>(downloadsHeld)) << Describe(lostDownloads);
    // The shared store outlives it: every link given works, its own ones too.
    for (const Trip& trip : Where(trips, [](const Trip& t) { return !t.link.empty(); })) {
      Trip again = FetchAgain(trip, dir_.path());
      EXPECT_TRUE(again.ok) << again.failure;
    }
  }
}

TEST_P(ThroughBalancer, SigtermDrainsWithoutAFailedRequest) {
  Load load(150, kWorkers, seconds(120), CurlSteps());
  ASSERT_TRUE(load.WaitForEnded(30, seconds(60)));
  Instance& draining = cluster_.instance(1);
  draining.Signal(SIGTERM);
  EXPECT_TRUE(AnswersWithin("http://" + draining.address() + "/readyz", 503, milliseconds(1000)));
  EXPECT_EQ(draining.WaitForExit(seconds(70)), 0);
  std::vector<Trip> trips = load.Finish();
  EXPECT_EQ(Failed(trips).size(), 0u) << Describe(Failed(trips));
}

INSTANTIATE_TEST_SUITE_P(Placements, ThroughBalancer,
                         testing::Values(Placement::kOwnerRouted, Placement::kSharedStore),
                         [](const testing::TestParamInfo<Placement>& placement) {
                           return placement.param == Placement::kOwnerRouted ? "OwnerRouted"
                                                                             : "SharedStore";
                         });

}  // namespace

// A class on two instances behind the shipped HAProxy, both keeping their
// classes in the test run's PostgreSQL server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "class_places.h"
#include "cluster.h"
#include "eventually.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;

// Asks for JSON, which the callers parse. The result is empty when no answer came, so test it
// before reading the status. Every call opens a client of its own, so no connection carries over
// from one request to the next.
httplib::Result Post(const std::string& host, int port, const std::string& path,
                     const httplib::Params& form, const httplib::Headers& headers = {}) {
  httplib::Client client(host, port);
  client.set_read_timeout(std::chrono::seconds(30));
  httplib::Headers asked = headers;
  asked.emplace("Accept", "application/json");
  return client.Post(path, asked, form);
}

// Reads the class with the teacher's token from the instance at `port`. On failure it records the
// error and returns an empty set; it cannot use ASSERT, which works only in functions returning
// void.
std::set<std::string> NamesOn(int port, const json& made) {
  httplib::Client client("127.0.0.1", port);
  httplib::Result list =
      client.Get("/classes/" + made["id"].get<std::string>() + "/handins",
                 {{"Accept", "application/json"},
                  {"Authorization", "Bearer " + made["teacherToken"].get<std::string>()}});
  std::set<std::string> names;
  EXPECT_TRUE(list && list->status == 200) << (list ? list->body : "no answer");
  if (!list || list->status != 200) return names;
  const json body = json::parse(list->body);
  for (const json& handIn : body["handIns"]) names.insert(handIn["name"]);
  return names;
}

TEST(ClassCluster, HandInsThroughEitherInstanceShowOnTheTeachersPageOfEither) {
  if (PostgresUri().empty()) GTEST_SKIP() << "PostgreSQL runs under ctest";
  // Declared before the instances, so it is destroyed after them and the database place outlasts
  // the processes that use it.
  Place place(Engine::kPostgres);
  TempDir dir;
  const unsigned jobs = ConversionsPerServer(ShippedConfig());
  std::vector<std::unique_ptr<Instance>> instances;
  for (int i = 0; i < 2; ++i) {
    instances.push_back(std::make_unique<Instance>(
        std::vector<std::string>{"--jobs", std::to_string(jobs), "--max-per-peer", "0",
                                 "--database", place.where(), "--trusted-proxy", "127.0.0.1"},
        std::vector<std::string>{"TMPDIR=" + dir.path()}));
  }
  Balancer balancer(dir.path(), {instances[0]->address(), instances[1]->address()});
  // Searches from the right, since the URL has an earlier colon after "http".
  const int front = std::stoi(balancer.url().substr(balancer.url().rfind(':') + 1));

  httplib::Result made = Post("127.0.0.1", front, "/classes", {{"title", "Zwei Rechner"}});
  ASSERT_TRUE(made && made->status == 201) << (made ? made->body : "no answer");
  const json klass = json::parse(made->body);
  EXPECT_EQ(klass["pupilLink"].get<std::string>().rfind(balancer.url() + "/join/", 0), 0u)
      << "links name the balancer, as the pupils reach it";
  const std::string handIns = "/classes/" + klass["id"].get<std::string>() + "/handins";
  std::set<std::string> names;
  // Two pupils straight to each instance, four through the balancer.
  for (int i = 0; i < 8; ++i) {
    const std::string name = "P" + std::to_string(i);
    const int port = i < 2 ? instances[0]->port() : i < 4 ? instances[1]->port() : front;
    // Key, name and drawing differ for each pupil, so the eight requests are eight hand-ins and
    // none replaces another: P0 draws 10 steps, P7 draws 80.
    httplib::Result in = Post("127.0.0.1", port, handIns,
                              {{"pupil", "cluster-pupil-key-" + name},
                               {"name", name},
                               {"code", "WH 4 [ VW " + std::to_string(10 * (i + 1)) + " RE 90 ]"}});
    ASSERT_TRUE(in && in->status == 200) << name << ": " << (in ? in->body : "no answer");
    names.insert(name);
  }
  // Each instance has to list all eight names, among them the two handed in directly at the other,
  // which it can know only through the shared database.
  for (const auto& instance : instances) EXPECT_EQ(NamesOn(instance->port(), klass), names);
}

// While every conversion slot behind the balancer is taken and more
// conversions wait in its queue, a hand-in is answered: class routes go to
// the pages' backend.
TEST(ClassCluster, AHandInNeverWaitsBehindTheConversions) {
  TempDir dir;
  const unsigned jobs = ConversionsPerServer(ShippedConfig());
  Instance instance({"--jobs", std::to_string(jobs), "--max-per-peer", "0"},
                    {"TMPDIR=" + dir.path()});
  Balancer balancer(dir.path(), {instance.address()});
  const int front = std::stoi(balancer.url().substr(balancer.url().rfind(':') + 1));
  // The class is made while the slots are still free, so only the hand-in itself meets the full
  // service.
  httplib::Result made = Post("127.0.0.1", front, "/classes", {{"title", "Voll"}});
  ASSERT_TRUE(made && made->status == 201);
  const json klass = json::parse(made->body);

  // Conversions of some seconds each, one more than the slots.
  const std::string slow = "%!PS\n0 1 200000000 { pop } for showpage\n";
  std::vector<std::future<int>> conversions;
  // The `<=` gives the extra one: with 4 slots, five conversions start, four run and the fifth
  // waits in the balancer's queue.
  for (unsigned i = 0; i <= jobs; ++i) {
    // Capturing `front` and `slow` by reference is sound because futures from std::async wait for
    // their task when destroyed, and `conversions` goes before both, even if an ASSERT below
    // leaves the test early.
    conversions.push_back(std::async(std::launch::async, [&] {
      httplib::Client client("127.0.0.1", front);
      client.set_read_timeout(std::chrono::seconds(60));
      httplib::Result done = client.Post(
          "/convert.cgi", httplib::MultipartFormDataItems{{"inputfile", slow, "slow.ps", ""}});
      // 0 stands for no answer, which the check for 200 at the end turns into a failure.
      return done ? done->status : 0;
    }));
  }
  // Asks the instance directly, so the question does not depend on the balancer under load.
  httplib::Client metrics("127.0.0.1", instance.port());
  // Without this wait the hand-in could arrive before the slots fill, and the test would pass
  // without showing anything.
  ASSERT_TRUE(Eventually(
      [&] {
        httplib::Result page = metrics.Get("/metrics");
        return page && page->body.find("turtle2pdf_slots_busy " + std::to_string(jobs)) !=
                           std::string::npos;
      },
      std::chrono::milliseconds(10000)));
  httplib::Result in =
      Post("127.0.0.1", front, "/classes/" + klass["id"].get<std::string>() + "/handins",
           {{"pupil", "queued-pupil-key-0001"}, {"name", "Ada"}, {"code", "VW 10"}});
  ASSERT_TRUE(in);
  EXPECT_EQ(in->status, 200) << in->body;
  size_t finished = 0;
  // A wait of zero only looks whether a conversion has ended. The count is taken after the
  // hand-in's answer: had one ended by then, the hand-in might have waited for its slot.
  for (auto& conversion : conversions)
    finished += conversion.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  EXPECT_EQ(finished, 0u) << "the hand-in was answered only after conversions ended";
  // Blocks until each conversion ends; the queued one must succeed as well.
  for (auto& conversion : conversions) EXPECT_EQ(conversion.get(), 200);
}

}  // namespace

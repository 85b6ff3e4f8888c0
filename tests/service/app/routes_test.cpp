// The route table: every route the app serves is a row of it, and the
// dispatch and the metrics read the same rows.
#include "routes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <variant>

#include "assets.h"

namespace {

// Each path the API's description names, with each of its methods, and
// its places ({file}, {id}) filled in.
std::vector<std::pair<std::string, std::string>> DescribedRoutes() {
  // A file that is missing or malformed makes parse throw, so the test fails rather than run over
  // no routes.
  std::ifstream file(std::string(SOURCE_DIR) + "/docs/openapi.json");
  const nlohmann::json api = nlohmann::json::parse(file);
  std::vector<std::pair<std::string, std::string>> routes;
  for (const auto& [path, operations] : api.at("paths").items()) {
    const std::string filled = std::regex_replace(path, std::regex("\\{[a-z]+\\}"),
                                                  "0123456789abcdef0123456789abcdef.pdf");
    // Any method other than get and post is taken for DELETE, so another one in the description
    // would need a branch here.
    for (const auto& [method, operation] : operations.items())
      routes.emplace_back(method == "get" ? "GET" : method == "post" ? "POST" : "DELETE", filled);
  }
  return routes;
}

TEST(Routes, EveryServedPathIsARowWithALabel) {
  std::vector<std::pair<std::string, std::string>> served = DescribedRoutes();
  // Guards the loop below, which would have nothing from the description to check if the list came
  // back empty.
  EXPECT_GE(served.size(), 8u) << "the API's paths were read";
  for (const Asset& asset : Assets()) served.emplace_back("GET", std::string(asset.path));
  for (const char* editor : {"/codemirror/lib/codemirror.js", "/codemirror/lib/codemirror.css",
                             "/codemirror/addon/mode/simple.js", "/qrcode/qrcode.js", "/metrics"})
    served.emplace_back("GET", editor);
  for (const auto& [method, path] : served) {
    const Route* route = RouteFor(method, path);
    // ASSERT rather than EXPECT, as the lines below read through the pointer.
    ASSERT_NE(route, nullptr) << method << " " << path << " is served but not in the table";
    // The handler is held in a variant; the generic lambda takes whichever type is set and asks
    // only that it is not null.
    EXPECT_TRUE(std::visit([](auto handler) { return handler != nullptr; }, route->handler))
        << path;
    // The label is looked up without the method, and must still be that of the row found with it.
    EXPECT_EQ(RouteLabel(path), route->label) << path;
    EXPECT_NE(route->label, "other") << path;
  }
}

TEST(Routes, TakeOnlyTheirMethods) {
  EXPECT_NE(RouteFor("HEAD", "/"), nullptr);
  EXPECT_EQ(RouteFor("POST", "/"), nullptr);
  EXPECT_EQ(RouteFor("GET", "/convert.cgi"), nullptr);
  EXPECT_EQ(RouteFor("DELETE", "/tgetfile/x.pdf"), nullptr);
  EXPECT_EQ(RouteFor("GET", "/nowhere"), nullptr);
  EXPECT_EQ(RouteLabel("/convert.cgi"), "/convert.cgi") << "counted whatever the method";
}

// A place takes exactly one segment that is not empty: "/classes//handins" and "/classes/" match
// nothing, nor does a path with a segment too many.
TEST(Routes, PlacesInAPathStandForOneSegmentEach) {
  const struct {
    const char* method;
    const char* path;
    const char* label;  // "" for none
    const char* id;
  } cases[] = {
      {"GET", "/classes/abc/handins", "/classes/{id}/handins", "abc"},
      {"POST", "/classes/abc/handins", "/classes/{id}/handins", "abc"},
      {"DELETE", "/classes/abc", "/classes/{id}", "abc"},
      {"GET", "/classes/abc", "/classes/{id}", "abc"},
      {"GET", "/classes/abc/print.pdf", "/classes/{id}/print.pdf", "abc"},
      {"DELETE", "/classes/abc/handins", "", ""},
      {"GET", "/classes//handins", "", ""},
      {"GET", "/classes/abc/handins/x", "", ""},
      {"GET", "/classes/abc/", "", ""},
      {"GET", "/classes/", "", ""},
      {"POST", "/classes", "/classes", ""},
      {"GET", "/join/K7MN3P", "/join/{code}", ""},
  };
  for (const auto& c : cases) {
    const Route* route = RouteFor(c.method, c.path);
    const std::string shown = std::string(c.method) + " " + c.path;
    if (!*c.label) {
      EXPECT_EQ(route, nullptr) << shown;
      continue;
    }
    ASSERT_NE(route, nullptr) << shown;
    EXPECT_EQ(route->label, c.label) << shown;
    // For a row without a place called id the answer is the empty string, as for /classes and
    // /join/{code}.
    EXPECT_EQ(PathPart(*route, c.path, "id"), c.id) << shown;
  }
  EXPECT_EQ(PathPart(*RouteFor("GET", "/join/K7MN3P"), "/join/K7MN3P", "code"), "K7MN3P");
  EXPECT_EQ(RouteLabel("/classes/anything-a-client-sends/handins"), "/classes/{id}/handins")
      << "one series for every class";
}

TEST(Routes, EveryClassRouteIsDescribed) {
  std::ifstream file(std::string(SOURCE_DIR) + "/docs/openapi.json");
  const nlohmann::json paths = nlohmann::json::parse(file).at("paths");
  // The other direction from EveryServedPathIsARowWithALabel: from the table's rows to the
  // description, for the class and join routes.
  for (const Route& route : Routes()) {
    // The row's path keeps its places unfilled and is looked up as it stands, so the description
    // has to spell {id} and {code} the same way.
    const std::string path(route.path);
    if (!path.starts_with("/classes") && !path.starts_with("/join")) continue;
    const char* method = route.methods == Methods::kGet    ? "get"
                         : route.methods == Methods::kPost ? "post"
                                                           : "delete";
    EXPECT_TRUE(paths.contains(path) && paths.at(path).contains(method)) << method << " " << path;
  }
}

}  // namespace

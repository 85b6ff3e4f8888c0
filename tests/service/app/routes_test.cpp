// The route table: every route the app serves is a row of it, and the
// dispatch and the metrics read the same rows.
#include "routes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "assets.h"

namespace {

// Each path the API's description names, with its method, and {file}
// filled in.
std::vector<std::pair<std::string, std::string>> DescribedRoutes() {
  std::ifstream file(std::string(SOURCE_DIR) + "/docs/openapi.json");
  const std::string api((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::pair<std::string, std::string>> routes;
  const std::regex path("\n    \"(/[^\"]*)\": \\{\n      \"(get|post)\"");
  for (std::sregex_iterator it(api.begin(), api.end(), path), end; it != end; ++it) {
    const std::string method = (*it)[2] == "get" ? "GET" : "POST";
    routes.emplace_back(method, std::regex_replace((*it)[1].str(), std::regex("\\{[a-z]+\\}"),
                                                   "0123456789abcdef0123456789abcdef.pdf"));
  }
  return routes;
}

TEST(Routes, EveryServedPathIsARowWithALabel) {
  std::vector<std::pair<std::string, std::string>> served = DescribedRoutes();
  EXPECT_GE(served.size(), 8u) << "the API's paths were read";
  for (const Asset& asset : Assets()) served.emplace_back("GET", std::string(asset.path));
  for (const char* editor : {"/codemirror/lib/codemirror.js", "/codemirror/lib/codemirror.css",
                             "/codemirror/addon/mode/simple.js", "/qrcode/qrcode.js", "/metrics"})
    served.emplace_back("GET", editor);
  for (const auto& [method, path] : served) {
    const Route* route = RouteFor(method, path);
    ASSERT_NE(route, nullptr) << method << " " << path << " is served but not in the table";
    EXPECT_NE(route->handler, nullptr) << path;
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

}  // namespace

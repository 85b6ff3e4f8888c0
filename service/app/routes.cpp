#include "routes.h"

#include "conversion_app.h"
#include "request_head.h"

std::span<const Route> Routes() {
  using enum Methods;
  using enum Admission;
  using App = ConversionApp;
  static constexpr Route kRoutes[] = {
      {"/", false, kGet, &App::Home, kBudgeted, "/"},
      {"/convert.cgi", false, kPost, &App::ConvertUpload, kConversion, "/convert.cgi"},
      {"/turtle", false, kPost, &App::DrawTurtle, kConversion, "/turtle"},
      {"/turtle/preview", false, kPost, &App::PreviewTurtle, kBudgeted, "/turtle/preview"},
      {"/turtle/svg", false, kPost, &App::DrawingSvg, kBudgeted, "/turtle/svg"},
      {"/zip", false, kGet, &App::ZipOf, kBudgeted, "/zip"},
      {"/joined", false, kGet, &App::Joined, kConversion, "/joined"},
      {"/language", false, kGet, &App::Language, kBudgeted, "/language"},
      {"/tgetfile/", true, kGet, &App::ServeStored, kPastBudget, "/tgetfile/"},
      {"/openapi.json", false, kGet, &App::ServeAsset, kBudgeted, "/openapi.json"},
      {"/static/", true, kGet, &App::ServeAsset, kBudgeted, "/static/"},
      {"/examples/", true, kGet, &App::ServeAsset, kBudgeted, "/examples/"},
      {"/codemirror/", true, kGet, &App::ServeEditor, kBudgeted, "/codemirror/"},
      {"/qrcode/", true, kGet, &App::ServeQrCode, kBudgeted, "/qrcode/"},
      {"/favicon.svg", false, kGet, &App::ServeAsset, kBudgeted, "/favicon.svg"},
      {"/favicon.ico", false, kGet, &App::ServeAsset, kBudgeted, "/favicon.ico"},
      {"/healthz", false, kGet, &App::Health, kAtOnce, "/healthz"},
      {"/readyz", false, kGet, &App::Ready, kPastBudget, "/readyz"},
      {kMetricsPath, false, kGet, &App::ShowMetrics, kPastBudget, kMetricsPath},
  };
  return kRoutes;
}

namespace {

bool Matches(const Route& route, std::string_view path) {
  return route.prefix ? path.starts_with(route.path) : path == route.path;
}

bool Takes(Methods methods, std::string_view method) {
  return methods == Methods::kPost ? method == "POST" : method == "GET" || method == "HEAD";
}

}  // namespace

const Route* RouteFor(std::string_view method, std::string_view path) {
  for (const Route& route : Routes()) {
    if (Matches(route, path) && Takes(route.methods, method)) return &route;
  }
  return nullptr;
}

std::string_view RouteLabel(std::string_view target) {
  const std::string path = SplitTarget(target).path;  // as the pages see it
  for (const Route& route : Routes()) {
    if (Matches(route, path)) return route.label;
  }
  return "other";
}

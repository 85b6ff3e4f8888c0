#include "metrics_page.h"

#include "replies.h"

HttpReply MetricsPage::Handle(const HttpRequest& request) {
  if (request.path != "/metrics" || (request.method != "GET" && request.method != "HEAD"))
    return MessagePage(404, "Page not found", "There is nothing here.");
  HttpReply reply =
      NewReply(200, "text/plain; version=0.0.4; charset=utf-8", metrics_.Text(levels_()));
  reply.SetHeader("Cache-Control", "no-store");
  return reply;
}

HttpReply MetricsPage::Refuse(const HttpRequest&, int status, const std::string& title,
                              const std::string& message) {
  return MessagePage(status, title, message);
}

/*
 * Serves the metrics: Handle calls levels_ afresh for each scrape it accepts and passes the result
 * to Metrics::Text, while no-store keeps caches from answering with old figures.
 */
#include "metrics_page.h"

#include "replies.h"
#include "routes.h"

HttpReply MetricsPage::Handle(const HttpRequest& request) {
  if (request.path != kMetricsPath || (request.method != "GET" && request.method != "HEAD"))
    return ProblemReply({Reason::kPageNotFound}, false);
  HttpReply reply =
      NewReply(200, "text/plain; version=0.0.4; charset=utf-8", metrics_.Text(levels_()));
  reply.SetHeader("Cache-Control", "no-store");
  return reply;
}

HttpReply MetricsPage::Refuse(const HttpRequest&, const Problem& problem) {
  return ProblemReply(problem, false);
}

// GET /metrics: on the main listener, or alone on one of its own.
#pragma once

#include <functional>

#include "http_message.h"
#include "metrics.h"

class MetricsPage : public RequestHandler {
 public:
  // `levels` is read at each scrape.
  MetricsPage(const Metrics& metrics, std::function<Levels()> levels)
      : metrics_(metrics), levels_(std::move(levels)) {}

  // The figures for GET and HEAD /metrics; 404 for anything else.
  HttpReply Handle(const HttpRequest& request) override;
  // A plain page.
  HttpReply Refuse(const HttpRequest& request, const Problem& problem) override;

 private:
  const Metrics& metrics_;
  const std::function<Levels()> levels_;
};

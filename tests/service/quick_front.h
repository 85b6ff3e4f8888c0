// The HTTP front in this process, with limits of a few hundred
// milliseconds, in front of a fake handler or of another one (the app).
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "front.h"
#include "message.h"

// A handler that answers every request with what it got, or with the
// reply it is given, and refuses in plain text, with the reason's
// arguments; it counts the requests it saw.
class FakeHandler : public RequestHandler {
 public:
  HttpReply Handle(const HttpRequest& request) override {
    ++handled;
    if (throws) throw std::runtime_error("the handler failed");
    if (reply) return *reply;
    HttpReply echo;
    echo.SetHeader("Content-Type", "text/plain");
    echo.body = request.method + " " + request.path + " " + std::to_string(request.body.size());
    return echo;
  }
  HttpReply Refuse(const HttpRequest&, const Problem& problem) override {
    HttpReply refusal;
    refusal.status = StatusOf(problem.reason);
    refusal.SetHeader("Content-Type", "text/plain");
    refusal.body = "refused " + std::to_string(static_cast<int>(problem.reason));
    for (const Argument& argument : problem.arguments)
      refusal.body += " " + FormatArgument(argument);
    return refusal;
  }
  // The statuses the tests look for; the app's table has them all.
  static int StatusOf(Reason reason) {
    switch (reason) {
      case Reason::kBodyTooLarge:
        return 413;
      case Reason::kNoLength:
        return 411;
      case Reason::kHandlerFailed:
        return 500;
      case Reason::kFileGone:
        return 404;
      default:
        return 503;
    }
  }

  std::atomic<int> handled{0};
  std::atomic<bool> throws{false};
  std::optional<HttpReply> reply;  // set before any request
};

class QuickFront {
 public:
  static constexpr WatchLimits kQuick{std::chrono::milliseconds(300),
                                      std::chrono::milliseconds(300), 1024};

  explicit QuickFront(WatchLimits watch = kQuick) : QuickFront(Settings(watch), nullptr) {}
  explicit QuickFront(FrontSettings settings) : QuickFront(std::move(settings), nullptr) {}
  // In front of `other` rather than of its own FakeHandler.
  QuickFront(FrontSettings settings, RequestHandler& other)
      : QuickFront(std::move(settings), &other) {}

  // A body of at most 5000 bytes, no bound on one peer's connections, two
  // workers, and a short linger.
  static FrontSettings Settings(WatchLimits watch = kQuick) {
    FrontSettings settings;
    settings.head.maxBody = 5000;
    settings.watch = watch;
    settings.maxPerPeer = 0;
    settings.workers = 2;
    settings.linger = std::chrono::milliseconds(200);
    return settings;
  }
  bool started() const { return started_; }
  Front& front() { return front_; }

  FakeHandler handler;
  int port = -1;

 private:
  QuickFront(FrontSettings settings, RequestHandler* other)
      : front_(std::move(settings), other ? *other : handler) {
    port = front_.Bind("127.0.0.1", 0);
    started_ = port > 0 && front_.Start();
  }

  Front front_;
  bool started_ = false;
};

// The service's pages: what each request gets, whatever carries it.
#pragma once

#include <functional>
#include <string>

#include "converter.h"
#include "http_message.h"
#include "options.h"
#include "store.h"

class ConversionApp {
 public:
  // `unready` tells why the service should get no new work now, or is
  // empty when it may.
  ConversionApp(const ServiceOptions& options, Converter& converter, PdfStore& store,
                std::function<std::string()> unready)
      : options_(options), converter_(converter), store_(store), unready_(std::move(unready)) {}

  // Called with the whole request; the front has checked its framing and
  // its size already.
  HttpReply Handle(const HttpRequest& request);

 private:
  HttpReply Convert(const HttpRequest& request);
  HttpReply ServePdf(std::string_view fileName);
  HttpReply Ready();

  const ServiceOptions& options_;
  Converter& converter_;
  PdfStore& store_;
  std::function<std::string()> unready_;
};

// An HTML page answering with `status`, its text escaped.
HttpReply MessagePage(int status, const std::string& title, const std::string& message);

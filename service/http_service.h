// Carries HTTP between clients and the service's pages.
#pragma once

#include <httplib.h>

#include <string>

#include "app.h"
#include "options.h"

class HttpService {
 public:
  HttpService(const ServiceOptions& options, ConversionApp& app);

  // Binds the address; the port it got (the one asked for, or any free one
  // for port 0), or -1.
  int Bind(const std::string& host, int port);
  void Run() { server_.listen_after_bind(); }
  void Stop() { server_.stop(); }

 private:
  void Serve(const httplib::Request& request, httplib::Response& response,
             const httplib::ContentReader* reader);

  const ServiceOptions options_;
  ConversionApp& app_;
  httplib::Server server_;
  int listener_ = -1;  // the listening socket, once bound
};

// The service's HTTP side: the upload form, the conversion and the PDFs.
#pragma once

#include <httplib.h>

#include <string>

#include "converter.h"
#include "options.h"
#include "store.h"

class HttpService {
 public:
  HttpService(const ServiceOptions& options, Converter& converter, PdfStore& store);

  // Binds the address; the port it got (the one asked for, or any free one
  // for port 0), or -1.
  int Bind(const std::string& host, int port);
  void Run() { server_.listen_after_bind(); }
  void Stop() { server_.stop(); }

 private:
  void Convert(const httplib::Request& request, httplib::Response& response,
               const httplib::ContentReader& reader);
  void ServePdf(const httplib::Request& request, httplib::Response& response);

  const ServiceOptions options_;
  Converter& converter_;
  PdfStore& store_;
  httplib::Server server_;
  int listener_ = -1;  // the listening socket, once bound
};

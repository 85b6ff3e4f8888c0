// The service's pages: what each request gets, whatever carries it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "converter.h"
#include "http_message.h"
#include "pages.h"
#include "pdf_store.h"
#include "pending_downloads.h"
#include "previewer.h"
#include "replies.h"

// What the pages take from the service's options.
struct AppSettings {
  size_t maxUpload = 64u << 20;
  std::string paper = "a4";  // the page of turtle drawings: "a4" or "letter"
  std::string trustedProxy;  // the balancer whose X-Forwarded-Proto counts
  std::string codeMirror = "/usr/share/javascript/codemirror";  // the page's editor
};

class ConversionApp : public RequestHandler {
 public:
  // `unready` tells why the service should get no new work now, or is
  // empty when it may. `metrics`, when given, answers /metrics. Without a
  // `previewer`, previews are refused as busy. `downloads`, when given,
  // hears of each link handed out and each PDF fetched.
  ConversionApp(AppSettings settings, Converter& converter, PdfStore& store,
                std::function<std::string()> unready, RequestHandler* metrics = nullptr,
                Previewer* previewer = nullptr, PendingDownloads* downloads = nullptr)
      : settings_(std::move(settings)),
        converter_(converter),
        store_(store),
        unready_(std::move(unready)),
        metrics_(metrics),
        previewer_(previewer),
        downloads_(downloads) {}

  // Called with the whole request; the front has checked its framing and
  // its size already.
  HttpReply Handle(const HttpRequest& request) override;
  // A conversion takes its queue place when its head comes: 503 at once
  // when there is none.
  std::optional<HttpReply> Admit(HttpRequest& head) override;
  // JSON when the request prefers it, otherwise a page with the form that
  // the request came from.
  HttpReply Refuse(const HttpRequest& request, int status, const std::string& title,
                   const std::string& message) override;
  // A plain page without the form.
  HttpReply FileGone(const HttpRequest& request) override;

 private:
  HttpReply Home(const HttpRequest& request);
  HttpReply ConvertUpload(const HttpRequest& request);
  HttpReply DrawTurtle(const HttpRequest& request);
  HttpReply PreviewTurtle(const HttpRequest& request);
  // The page for a finished conversion: the result, its PDF under the name
  // the store recorded, followed by `next`; or what went wrong followed by
  // `form`, the form to try again with. In JSON when `json`.
  HttpReply Answer(bool json, const ConversionResult& result, const std::string& origin,
                   const std::string& heading, const std::string& form, const std::string& next);
  // GET /zip?id=…&id=…: the PDFs of a batch in one zip.
  HttpReply ZipOf(const HttpRequest& request);
  HttpReply ServeStored(const HttpRequest& request, std::string_view fileName);
  // The editor component's files, from the folder its package installs.
  HttpReply ServeEditor(std::string_view fileName);
  HttpReply Ready();
  Limits limits() const { return {settings_.maxUpload, store_.keep()}; }

  const AppSettings settings_;
  Converter& converter_;
  PdfStore& store_;
  std::function<std::string()> unready_;
  RequestHandler* const metrics_;
  Previewer* previewer_;
  PendingDownloads* const downloads_;
};

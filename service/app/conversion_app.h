// The service's pages: what each request gets, whatever carries it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "converter.h"
#include "defaults.h"
#include "http_message.h"
#include "pages.h"
#include "pdf_store.h"
#include "pending_downloads.h"
#include "previewer.h"
#include "reason.h"
#include "replies.h"
#include "routes.h"
#include "zip_stream.h"

// What the pages take from the service's options.
struct AppSettings {
  size_t maxUpload = defaults::kMaxUpload;
  std::string paper = defaults::kPaper;            // the page of turtle drawings: "a4" or "letter"
  std::string trustedProxy;                        // the balancer whose X-Forwarded-Proto counts
  std::string codeMirror = defaults::kCodeMirror;  // the page's editor
  std::string qrCode = defaults::kQrCode;          // the page's QR code generator
};

class ConversionApp : public RequestHandler {
 public:
  // `unready` tells why the service should get no new work now, or
  // nullopt when it may. `metrics`, when given, answers /metrics. Without
  // a `previewer`, previews are refused as busy. `downloads`, when given,
  // hears of each link handed out and each PDF fetched. `classes`, when
  // given, answers the class routes; without it they are not found.
  ConversionApp(AppSettings settings, Converter& converter, PdfStore& store,
                std::function<std::optional<Reason>()> unready, RequestHandler* metrics = nullptr,
                Previewer* previewer = nullptr, PendingDownloads* downloads = nullptr,
                ClassApp* classes = nullptr)
      : settings_(std::move(settings)),
        converter_(converter),
        store_(store),
        unready_(std::move(unready)),
        metrics_(metrics),
        previewer_(previewer),
        downloads_(downloads),
        classes_(classes) {}

  // Called with the whole request; the front has checked its framing and
  // its size already. Answered by its route (routes.h).
  HttpReply Handle(const HttpRequest& request) override;
  // Health is told at once; past the memory budget only the routes that
  // say why and downloads are served; a conversion takes its queue place
  // when its head comes, or is refused as busy at once.
  std::optional<HttpReply> Admit(HttpRequest& head) override;
  // JSON when the request prefers it, otherwise a page with the form that
  // the request came from.
  HttpReply Refuse(const HttpRequest& request, const Problem& problem) override;
  // A plain page without the form, or JSON when the request prefers it.
  HttpReply FileGone(const HttpRequest& request) override;

 private:
  friend std::span<const Route> Routes();

  // Answers `request` by `route`'s handler.
  HttpReply Dispatch(const Route& route, const HttpRequest& request);

  // The routes' handlers.
  HttpReply Home(const HttpRequest& request);
  HttpReply Health(const HttpRequest& request);
  HttpReply Ready(const HttpRequest& request);
  HttpReply ShowMetrics(const HttpRequest& request);
  HttpReply ConvertUpload(const HttpRequest& request);
  HttpReply DrawTurtle(const HttpRequest& request);
  HttpReply PreviewTurtle(const HttpRequest& request);
  // POST /turtle/svg: the whole drawing as an SVG file, X-Drawing-Cut
  // telling whether even that stops before the drawing does.
  HttpReply DrawingSvg(const HttpRequest& request);
  // GET /joined?id=…&id=…: the PDFs of a batch joined into one, in order.
  HttpReply Joined(const HttpRequest& request);
  // GET /language?lang=…: the page's language switch.
  HttpReply Language(const HttpRequest& request);
  // GET /zip?id=…&id=…: the PDFs of a batch in one zip, each once.
  HttpReply ZipOf(const HttpRequest& request);
  // What the store holds of a zip's PDFs: their entries, looked at but not
  // opened yet, or the names of those it lacks.
  struct Batch {
    std::vector<ZipEntry> entries;
    std::string missing;  // "a.pdf, b.pdf"
    uint64_t bytes = 0;
  };
  Batch BatchOf(const std::vector<std::string>& ids);
  HttpReply ServeStored(const HttpRequest& request);
  // GET /tgetfile/ID.png?dpi=N: the PDF's first page rendered at N dpi.
  HttpReply RenderedPage(const HttpRequest& request, const StoredPdf& stored);
  // The editor component's files, from the folder its package installs.
  HttpReply ServeEditor(const HttpRequest& request);
  // The QR code generator's script, from the folder its package installs.
  HttpReply ServeQrCode(const HttpRequest& request);
  // The page's own files, built into the program.
  HttpReply ServeAsset(const HttpRequest& request);
  // The API's description, naming the server it is asked from.
  HttpReply ServeApi(const HttpRequest& request);

  // The page for a finished conversion: the result, its PDF under the name
  // the store recorded, followed by `next`; or what went wrong followed by
  // `form`, the form to try again with. In JSON when `json`.
  // The mistakes of turtle code, when it has some, are listed in the
  // page and given as "diagnostics" in the JSON.
  HttpReply Answer(bool json, const ConversionResult& result, const std::string& origin,
                   const std::string& heading, const std::string& form, const std::string& next,
                   const Wording& say, const std::vector<Diagnostic>& mistakes = {});
  Limits limits() const { return {settings_.maxUpload, store_.keep()}; }

  const AppSettings settings_;
  Converter& converter_;
  PdfStore& store_;
  std::function<std::optional<Reason>()> unready_;
  RequestHandler* const metrics_;
  Previewer* previewer_;
  PendingDownloads* const downloads_;
  ClassApp* const classes_;
};

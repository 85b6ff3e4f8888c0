// The finished PDFs, each under a random 128-bit id, for as long as they
// are kept.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class PdfStore {
 public:
  PdfStore(std::string folder, std::chrono::seconds keep)
      : folder_(std::move(folder)), keep_(keep) {}

  // Moves the file into the store; its new id, or nullopt on failure.
  std::optional<std::string> Adopt(const std::string& pdfPath);
  // The file for a link's name "<id>.pdf" when the id is well formed and
  // its PDF still kept; nullopt otherwise.
  std::optional<std::string> PathOf(std::string_view fileName);
  // Deletes the PDFs older than the keeping time.
  void Sweep();

  // The id in a file name "<id>.pdf", if it is one.
  static std::optional<std::string_view> IdOf(std::string_view fileName);

 private:
  bool Expired(const std::string& path);

  const std::string folder_;
  const std::chrono::seconds keep_;
};

// A store's record file on arbitrary bytes. A shared store is written by
// other instances, or by anyone with access to its folder, so its records
// are input from outside. The parser's answer has a deadline in range and
// a one-line name, and reads back the same once written anew; and the
// store finds a PDF by its record exactly when the parser takes the record
// and its deadline has not passed.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "pdf_store.h"

namespace {

using Clock = std::chrono::system_clock;
constexpr std::string_view kId = "0123456789abcdef0123456789abcdef";
const Clock::time_point kNow = Clock::time_point(std::chrono::seconds(1700000000));

// The fuzzer's store: a folder of its own with one PDF in it.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string path =
        std::filesystem::temp_directory_path() / ("t2p-store-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    std::ofstream(path + "/" + std::string(kId) + ".pdf") << "%PDF-1.4\n%%EOF\n";
    return path;
  }();
  return folder;
}

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

long long Seconds(Clock::time_point when) {
  return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<PdfRecord> record = ParseRecord(text);
  if (record) {
    if (Seconds(record->deadline) < 0 || record->name.find('\n') != std::string::npos) std::abort();
    std::string again = std::to_string(Seconds(record->deadline)) + "\n" + record->name + "\n" +
                        std::to_string(record->pages) + "\n";
    std::optional<PdfRecord> reread = ParseRecord(again);
    if (!reread || reread->deadline != record->deadline || reread->name != record->name ||
        reread->pages != record->pages)
      std::abort();
  }

  PdfStore store(Folder(), std::chrono::hours(1));
  Write(Folder() + "/" + std::string(kId) + ".record", text);
  std::optional<StoredPdf> found = store.Find(std::string(kId) + ".pdf", kNow);
  // A record larger than a page is not read at all.
  bool readable = record && record->deadline > kNow && size <= 4096;
  if (found.has_value() != readable) std::abort();
  if (found && (found->record.name != record->name || found->record.pages != record->pages ||
                found->record.deadline != record->deadline))
    std::abort();
  return 0;
}

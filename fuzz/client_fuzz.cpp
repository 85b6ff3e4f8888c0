// The client's text work on arbitrary bytes: link extraction, URL split,
// output naming, the form's file name and the PDF signature test keep their
// promises.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "HTTPGetThread.h"
#include "conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const std::string marker = "http://localhost:8377/tgetfile/";

  std::string link;
  if (FindLink(input, marker, link)) {
    if (!link.empty() && link.rfind(marker, 0) != 0) std::abort();
    if (link.find('"') != std::string::npos) std::abort();
    if (input.find(marker) == std::string::npos) std::abort();
  } else if (input.find(marker) != std::string::npos) {
    std::abort();
  }

  URLParts parts = THTTPGetThread::SplitURL(input);
  if (parts.path.empty() || parts.path[0] != '/') std::abort();
  if (parts.port == 0) std::abort();

  std::string derived = DerivedOutputName(input);
  if (derived.size() < 3 || derived.substr(derived.size() - 3) != "pdf") std::abort();
  size_t dot = derived.size() - 4;
  if (derived[dot] != '.' || input.compare(0, dot, derived, 0, dot) != 0) std::abort();

  std::string name = FormFileName(input);
  if (name.find_first_of("\"\r\n/\\:") != std::string::npos) std::abort();

  // The test needs no more than the first 1028 bytes, and a signature put
  // anywhere in the first 1024 makes any body a PDF.
  bool pdf = LooksLikePDF(input);
  if (pdf != LooksLikePDF(std::string_view(input).substr(0, 1028))) std::abort();
  if (pdf && input.find("%PDF-") >= 1024) std::abort();
  std::string marked = input;
  marked.insert(std::min<size_t>(size % 1024, marked.size()), "%PDF-");
  if (!LooksLikePDF(marked)) std::abort();
  return 0;
}

// The client's text work on arbitrary bytes: link extraction, URL split,
// output naming and the form's file name keep their promises.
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
  return 0;
}

/*
 * Builds the upload form, finds the link in the answer and derives the output name, using strings
 * alone, with no file or network access.
 */
#include "conversion.h"

#include "HTTPGetThread.h"

std::string FormFileName(std::string_view inputName) {
  // The colon also cuts a drive prefix, so C:a.ps becomes a.ps.
  size_t cut = inputName.find_last_of("/\\:");
  std::string_view name = cut == std::string_view::npos ? inputName : inputName.substr(cut + 1);
  std::string escaped;
  for (char c : name) {
    switch (c) {
      case '"':
        escaped += "%22";
        break;
      case '\r':
        escaped += "%0D";
        break;
      case '\n':
        escaped += "%0A";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string UploadForm(std::string_view inputName, std::string_view inputText) {
  const std::string delimiter = std::string("--") + kFormBoundary;
  std::string form = delimiter + "\r\nContent-Disposition: file; name=\"inputfile\"; filename=\"";
  form += FormFileName(inputName);
  form += "\"";
  form += "\r\n";
  form += "Content-Type: text/plain";
  form += "\r\n";
  form += "\r\n";
  form += inputText;
  form += "\r\n";
  form += delimiter + "--";
  return form;
}

bool FindLink(std::string_view page, std::string_view marker, std::string& link) {
  size_t start = page.find(marker);
  if (start == std::string_view::npos) return false;
  size_t quote = page.find('"', start);
  // A marker without a closing quote still returns true, with an empty link.
  link = quote == std::string_view::npos ? "" : std::string(page.substr(start, quote - start));
  return true;
}

std::string DerivedOutputName(std::string_view inputName) {
  size_t componentStart = inputName.find_last_of("/\\");
  componentStart = componentStart == std::string_view::npos ? 0 : componentStart + 1;
  size_t dot = inputName.rfind('.');
  // A dot in a folder or at the start of the last component is no extension: a.b/c gives a.b/c.pdf
  // and .ps gives .ps.pdf, while x.ps gives x.pdf.
  if (dot != std::string_view::npos && dot > componentStart) {
    return std::string(inputName.substr(0, dot + 1)) + "pdf";
  }
  return std::string(inputName) + ".pdf";
}

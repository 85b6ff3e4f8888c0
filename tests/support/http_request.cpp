/*
 * Each request is built as one string: the upload helpers wrap the content as a form, and
 * RequestHead writes every head.
 */
#include "http_request.h"

std::string RequestHead(const std::string& method, const std::string& target,
                        std::optional<size_t> length, const std::string& fields,
                        const std::string& version) {
  std::string head =
      method + " " + target + " HTTP/" + version + "\r\nHost: localhost\r\n" + fields;
  // An absent length leaves the field out, while a length of 0 still writes "Content-Length: 0".
  if (length) head += "Content-Length: " + std::to_string(*length) + "\r\n";
  return head + "\r\n";
}

std::string RequestWith(const std::string& method, const std::string& target,
                        const std::string& body, const std::string& fields,
                        const std::string& version) {
  return RequestHead(method, target, body.size(), fields, version) + body;
}

std::string FormDataBody(const std::string& content) {
  // The delimiters must match the boundary in kFormDataType. The wrapping adds 66 bytes, so 10
  // bytes of content announce 76.
  return "--b\r\nContent-Disposition: form-data; name=\"inputfile\"\r\n\r\n" + content +
         "\r\n--b--\r\n";
}

std::string UploadRequest(const std::string& postscript, const std::string& version,
                          const std::string& target) {
  return RequestWith("POST", target, FormDataBody(postscript), kFormDataType, version);
}

std::string UploadHead(size_t length) {
  // `length` counts the form's wrapping too, and the caller sends the body itself.
  return RequestHead("POST", "/convert.cgi", length, kFormDataType);
}

// Requests as the bytes a client sends, for tests that speak HTTP on a
// socket of their own: one builder, and the uploads the tests send most.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The head of a request, to its empty line: the request line, Host,
// `fields` (whole lines, each with its CRLF), then Content-Length when
// `length` is given.
std::string RequestHead(const std::string& method, const std::string& target,
                        std::optional<size_t> length = std::nullopt, const std::string& fields = "",
                        const std::string& version = "1.1");

// A whole request with `body`, its length announced.
std::string RequestWith(const std::string& method, const std::string& target,
                        const std::string& body, const std::string& fields = "",
                        const std::string& version = "1.1");

// The Content-Type field of the uploads below, whose boundary is "b".
inline const std::string kFormDataType = "Content-Type: multipart/form-data; boundary=b\r\n";

// A form's body with one file field, "inputfile", holding `content`.
std::string FormDataBody(const std::string& content);

// A form upload of `postscript`, as a browser sends it.
std::string UploadRequest(const std::string& postscript, const std::string& version = "1.0",
                          const std::string& target = "/convert.cgi");

// The head of an upload announcing `length` bytes of body.
std::string UploadHead(size_t length);

// Reading what a client sends: a field out of a multipart or URL-encoded
// form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_message.h"

// The boundary named by a multipart/form-data Content-Type field.
std::optional<std::string> BoundaryOf(std::string_view contentType);

// The most bytes of a part's file name that are read: far more than a name
// is shown or saved with, and a few KiB whatever a client sends.
inline constexpr size_t kMostFileName = 4 << 10;

struct FormPart {
  std::string_view content;
  // Its base name as the client sent it (a browser may send its whole
  // path), at most kMostFileName bytes, cut between characters; may be
  // empty.
  std::string_view fileName;
};

// The first part named `name`, whose disposition may be "form-data" (a
// browser's form) or "file" (quillar). nullopt when the body holds no such
// part.
std::optional<FormPart> FormField(std::string_view body, std::string_view boundary,
                                  std::string_view name);

// The value of field `name` in an application/x-www-form-urlencoded body.
std::optional<std::string> UrlEncodedField(std::string_view body, std::string_view name);
// Every value of field `name`, in order, as a repeated query parameter has.
std::vector<std::string> UrlEncodedFields(std::string_view body, std::string_view name);

// The boundary of a request whose body is a multipart form.
std::optional<std::string> Boundary(const HttpRequest& request);

// A text field of a request's multipart or URL-encoded form: a part of the
// body itself when it is there as sent (a multipart form's), so that a
// long text is not copied.
std::optional<RequestBody> TextField(const HttpRequest& request, std::string_view name);

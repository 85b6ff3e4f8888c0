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

struct FormPart {
  std::string_view content;
  std::string_view fileName;  // as the client sent it, perhaps with a path; may be empty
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

// Reading what a client sends: the uploaded file out of a multipart form,
// and whether a Host field is fit to go into a link.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The boundary named by a multipart/form-data Content-Type field.
std::optional<std::string> BoundaryOf(std::string_view contentType);

// The content of the part named "inputfile", whose disposition may be
// "form-data" (a browser's form) or "file" (quillar). nullopt when the body
// holds no such part.
std::optional<std::string_view> UploadedFile(std::string_view body, std::string_view boundary);

// A host name or IP address, with an optional port, and nothing else.
bool IsPlainHost(std::string_view host);

std::string HtmlEscape(std::string_view text);

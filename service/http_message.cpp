/*
 * Finds the first header of that name, ignoring case, and points into headers.
 */
#include "http_message.h"

#include "text.h"

const std::string* HttpRequest::Header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (EqualsIgnoringCase(field, name)) return &value;
  }
  return nullptr;
}

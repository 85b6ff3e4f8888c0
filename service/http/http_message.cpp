/*
 * Finds header fields and makes bodies that share ownership of their bytes, so that a part stays
 * readable after the body it came from is gone.
 */
#include "http_message.h"

#include <sys/mman.h>

#include "text.h"

const std::string* HttpRequest::Header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (EqualsIgnoringCase(field, name)) return &value;
  }
  return nullptr;
}

RequestBody RequestBody::Part(std::string_view part) const {
  RequestBody within = *this;
  within.data_ = part.data();
  within.size_ = part.size();
  return within;
}

std::optional<RequestBody> RequestBody::Map(int fd, size_t size) {
  RequestBody body;
  // mmap refuses a length of zero, so an empty file becomes an empty body here, not a failure.
  if (size == 0) return body;
  void* start = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (start == MAP_FAILED) return std::nullopt;
  body.mapping_ = std::shared_ptr<const void>(
      start, [size](const void* at) { ::munmap(const_cast<void*>(at), size); });
  body.data_ = static_cast<const char*>(start);
  body.size_ = size;
  return body;
}

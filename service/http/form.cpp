/*
 * Finds one named field in a multipart or URL-encoded body. For multipart, TextField gets the
 * boundary through Boundary and BoundaryOf, and FormField walks from delimiter to delimiter,
 * asking Parameter about a part's disposition; Parameter splits the header value with Items and
 * strips quotes with Unquote. What these hand on are views into the body or the header, so a
 * FormPart must not outlive the body it came from. URL-encoded values are decoded into strings of
 * their own.
 */
#include "form.h"

#include <cctype>
#include <vector>

#include "text.h"
#include "utf8.h"

namespace {

std::string_view Unquote(std::string_view value) {
  value = Trim(value);
  // A lone quote is shorter than 2 and stays as it is, so front and back are never the same
  // character.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

// The items of a header value such as `form-data; name="inputfile";
// filename="a;b.ps"`, split at the semicolons outside quotes.
std::vector<std::string_view> Items(std::string_view value) {
  std::vector<std::string_view> items;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    // In name="a;b"; x=1 the first semicolon falls inside quotes and stays in its item; an
    // unclosed quote keeps the rest of the value in one item.
    if (value[i] == '"') quoted = !quoted;
    if (value[i] == ';' && !quoted) {
      items.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  items.push_back(value.substr(start));
  return items;
}

// The value of parameter `name` in such a header value; the first item is
// the type. Nothing of it is copied, however long it is.
std::optional<std::string_view> Parameter(std::string_view value, std::string_view name) {
  std::vector<std::string_view> items = Items(value);
  for (size_t i = 1; i < items.size(); ++i) {
    size_t eq = items[i].find('=');
    if (eq != std::string_view::npos && EqualsIgnoringCase(Trim(items[i].substr(0, eq)), name))
      return Unquote(items[i].substr(eq + 1));
  }
  return std::nullopt;
}

// A file name's last part, cut to kMostFileName bytes where it is read,
// before anything copies it.
std::string_view FileNameOf(std::string_view sent) {
  // Either slash ends a folder, so C:\docs\a.ps and /home/a.ps both give a.ps.
  const size_t slash = sent.find_last_of("/\\");
  if (slash != std::string_view::npos) sent.remove_prefix(slash + 1);
  return ShortenedUtf8(sent, kMostFileName);
}

}  // namespace

std::optional<std::string> BoundaryOf(std::string_view contentType) {
  size_t semicolon = contentType.find(';');
  if (!EqualsIgnoringCase(Trim(contentType.substr(0, semicolon)), "multipart/form-data"))
    return std::nullopt;
  std::optional<std::string_view> boundary = Parameter(contentType, "boundary");
  // 70 characters is the longest boundary RFC 2046 allows.
  if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  return std::string(*boundary);
}

std::optional<FormPart> FormField(std::string_view body, std::string_view boundary,
                                  std::string_view fieldName) {
  const std::string delimiter = "--" + std::string(boundary);
  const std::string nextPart = "\r\n" + delimiter;
  // A delimiter counts at the very start of the body or after a CRLF; text before the first one is
  // skipped.
  size_t at = body.rfind(delimiter, 0) == 0 ? 0 : body.find(nextPart);
  if (at == std::string_view::npos) return std::nullopt;
  // The match begins with CRLF only when nextPart found it; either way `at` ends up right behind
  // the boundary.
  at += body.compare(at, 2, "\r\n") == 0 ? nextPart.size() : delimiter.size();

  for (;;) {
    // `at` is at most body.size() here, as a delimiter was matched just before it; compare would
    // throw beyond that.
    if (body.compare(at, 2, "--") == 0) return std::nullopt;  // the closing delimiter
    size_t lineEnd = body.find("\r\n", at);
    if (lineEnd == std::string_view::npos) return std::nullopt;
    // Searching from the CRLF that ends the delimiter line also finds the blank line of a part
    // without header fields.
    size_t headerEnd = body.find("\r\n\r\n", lineEnd);
    if (headerEnd == std::string_view::npos) return std::nullopt;
    size_t contentStart = headerEnd + 4;
    size_t contentEnd = body.find(nextPart, headerEnd + 2);
    if (contentEnd == std::string_view::npos) return std::nullopt;

    // Keeps the CRLF before the first field and the one after the last, so that the loop finds
    // each field between two of them.
    std::string_view headers = body.substr(lineEnd, headerEnd - lineEnd + 2);
    size_t line = 0;
    while ((line = headers.find("\r\n", line)) != std::string_view::npos) {
      line += 2;
      size_t end = headers.find("\r\n", line);
      if (end == std::string_view::npos) break;
      std::string_view field = headers.substr(line, end - line);
      size_t colon = field.find(':');
      if (colon == std::string_view::npos ||
          !EqualsIgnoringCase(Trim(field.substr(0, colon)), "content-disposition"))
        continue;
      std::string_view value = field.substr(colon + 1);
      std::string_view type = Trim(value.substr(0, value.find(';')));
      std::optional<std::string_view> name = Parameter(value, "name");
      if ((EqualsIgnoringCase(type, "form-data") || EqualsIgnoringCase(type, "file")) && name &&
          *name == fieldName)
        return FormPart{body.substr(contentStart, contentEnd - contentStart),
                        FileNameOf(Parameter(value, "filename").value_or(""))};
    }
    at = contentEnd + nextPart.size();
  }
}

std::optional<std::string> UrlEncodedField(std::string_view body, std::string_view name) {
  size_t start = 0;
  // The last pair ends at body.size(), which moves start one past it and ends the loop.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view pair = body.substr(start, end - start);
    size_t eq = pair.find('=');
    if (PercentDecoded(pair.substr(0, eq), true) == name)
      return eq == std::string_view::npos ? "" : PercentDecoded(pair.substr(eq + 1), true);
    start = end + 1;
  }
  return std::nullopt;
}

std::vector<std::string> UrlEncodedFields(std::string_view body, std::string_view name) {
  std::vector<std::string> values;
  for (size_t start = 0; start < body.size();) {
    size_t end = std::min(body.find('&', start), body.size());
    std::string_view pair = body.substr(start, end - start);
    size_t eq = pair.find('=');
    // For a=1&b&a=2, the name a gives 1 and 2, and b gives one empty string.
    if (PercentDecoded(pair.substr(0, eq), true) == name)
      values.push_back(eq == std::string_view::npos ? ""
                                                    : PercentDecoded(pair.substr(eq + 1), true));
    start = end + 1;
  }
  return values;
}

std::optional<std::string> Boundary(const HttpRequest& request) {
  const std::string* type = request.Header("Content-Type");
  return type ? BoundaryOf(*type) : std::nullopt;
}

std::optional<RequestBody> TextField(const HttpRequest& request, std::string_view name) {
  if (std::optional<std::string> boundary = Boundary(request)) {
    std::optional<FormPart> part = FormField(request.body, *boundary, name);
    if (part) return request.body.Part(part->content);
    // A multipart form that lacks the part is not tried as URL-encoded.
    return std::nullopt;
  }
  const std::string* type = request.Header("Content-Type");
  // Only the start is compared, so a parameter such as ; charset=utf-8 may follow.
  if (!type || type->rfind("application/x-www-form-urlencoded", 0) != 0) return std::nullopt;
  std::optional<std::string> value = UrlEncodedField(request.body, name);
  if (!value) return std::nullopt;
  return RequestBody(std::move(*value));
}

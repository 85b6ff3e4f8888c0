#include "replies.h"

#include "json_reply.h"
#include "reason_table.h"

namespace {

// Pages load nothing but the service's own stylesheet, script and images,
// and run no inline script.
const char kContentSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
const char kHtml[] = "text/html; charset=utf-8";

}  // namespace

HttpReply NewReply(int status, std::string_view type, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.SetHeader("Content-Type", std::string(type));
  reply.SetHeader("Content-Security-Policy", kContentSecurityPolicy);
  reply.SetHeader("X-Content-Type-Options", "nosniff");
  reply.body = std::move(body);
  return reply;
}

HttpReply PageReply(int status, std::string_view title, std::string_view sections,
                    std::string_view head) {
  return NewReply(status, kHtml, Layout(title, sections, head));
}

HttpReply NoticeReply(int status, const Notice& notice, const std::string& form) {
  return PageReply(status, notice.title, NoticeSection(notice) + form + BackLink());
}

HttpReply MessagePage(int status, const std::string& title, const std::string& message) {
  return NoticeReply(status, {title, message, "", ""}, "");
}

HttpReply ProblemReply(const Problem& problem, bool json, const std::string& form,
                       std::string_view detail) {
  const ReasonRow& row = RowOf(problem.reason);
  const std::string message = MessageOf(problem);
  HttpReply reply =
      json ? JsonErrorReply(row.status, row.code, message, detail)
           : NoticeReply(row.status, {row.title, message, std::string(detail), row.detailLabel},
                         form);
  if (row.retryAfter > 0) reply.SetHeader("Retry-After", std::to_string(row.retryAfter));
  return reply;
}

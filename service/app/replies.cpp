/*
 * Builds the service's answers in layers: NewReply sets the common headers, PageReply lays out
 * HTML on top of it, and NoticeReply and MessagePage fill that page with a notice. ProblemReply
 * looks up the reason's row and sends its words through either the JSON helpers or NoticeReply, so
 * both forms share one status and message.
 */
#include "replies.h"

#include "json_reply.h"
#include "json_text.h"
#include "language_choice.h"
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

void HoldUntilSent(HttpReply& reply, std::shared_ptr<void> files, Budget::Hold hold) {
  // One object owns both, so they last as long as the reply's last copy of `held`. A second call
  // replaces what the first one held.
  struct Held {
    std::shared_ptr<void> files;
    Budget::Hold hold;
  };
  reply.held = std::make_shared<Held>(Held{std::move(files), std::move(hold)});
}

HttpReply PageReply(int status, std::string_view title, std::string_view sections,
                    std::string_view head, const Wording& say) {
  HttpReply reply = NewReply(status, kHtml, Layout(title, sections, head, say));
  MarkLanguage(reply, say.language());
  return reply;
}

HttpReply NoticeReply(int status, const Notice& notice, const std::string& form,
                      const Wording& say) {
  // `form` is joined on as it stands, so it must already be HTML.
  return PageReply(status, notice.title, NoticeSection(notice) + form + BackLink(say), "", say);
}

HttpReply MessagePage(int status, const std::string& title, const std::string& message,
                      const Wording& say) {
  return NoticeReply(status, {title, message, "", ""}, "", say);
}

HttpReply ProblemReply(const Problem& problem, bool json, const std::string& form,
                       std::string_view detail, const Wording& say,
                       const std::vector<Diagnostic>& mistakes) {
  // The reason must be one whose row has a real status: a row with 0 is never an answer.
  const ReasonRow& row = RowOf(problem.reason);
  const std::string message = MessageOf(problem, say);
  HttpReply reply;
  if (json) {
    reply = JsonReply(row.status, JsonError(row.status, row.code, message, detail,
                                            mistakes.empty() ? "" : DiagnosticsJson(mistakes)));
    MarkLanguage(reply, say.language());
  } else {
    std::vector<std::string> places;
    for (const Diagnostic& mistake : mistakes) places.push_back(MistakeText(mistake, say));
    // The title and label are translated here, but `message` already came translated from
    // MessageOf.
    reply = NoticeReply(row.status,
                        {say.Translate(row.title), message, std::string(detail),
                         say.Translate(row.detailLabel), std::move(places)},
                        form, say);
  }
  // Set after the branches so that both forms carry it: a wait of 30 gives "Retry-After: 30", and
  // 0 gives no header.
  if (long long wait = RetryAfterOf(problem); wait > 0)
    reply.SetHeader("Retry-After", std::to_string(wait));
  return reply;
}

// Answers with the headers that every one of the service's answers carries.
#pragma once

#include <string>
#include <string_view>

#include "budget.h"
#include "http_message.h"
#include "pages.h"
#include "reason.h"

// No inline script, no sniffing, and `type` as the Content-Type.
HttpReply NewReply(int status, std::string_view type, std::string body = "");

// Keeps `files` (a job's folder, say) and its place in the file budget
// until `reply` has been sent.
void HoldUntilSent(HttpReply& reply, std::shared_ptr<void> files, Budget::Hold hold);
// An HTML page of Layout(title, sections, head, say), which says its
// language.
HttpReply PageReply(int status, std::string_view title, std::string_view sections,
                    std::string_view head = "", const Wording& say = EnglishWording());
// The notice's page, followed by `form` and a link back to the form.
HttpReply NoticeReply(int status, const Notice& notice, const std::string& form,
                      const Wording& say = EnglishWording());
// An HTML page answering with `status`, its text escaped, with a link back
// to the form.
HttpReply MessagePage(int status, const std::string& title, const std::string& message,
                      const Wording& say = EnglishWording());

// The answer for `problem`, worded by its row in the language of `say`:
// its status, its title and message, `detail` below them, and its
// Retry-After, once. JSON when `json`; else its page, followed by `form`
// and a link back to the form. The turtle code's `mistakes`, when given,
// are listed in the page and are the JSON's "diagnostics".
HttpReply ProblemReply(const Problem& problem, bool json, const std::string& form = "",
                       std::string_view detail = "", const Wording& say = EnglishWording(),
                       const std::vector<Diagnostic>& mistakes = {});

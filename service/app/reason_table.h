// What the service says for each reason it refuses a request or fails a
// job (base/reason.h): one row a reason, in one table, so that its
// status, its words for people and operators and its Retry-After are
// written once, and the page and the JSON answer agree. The messages are
// English sentences marked N_ for the catalogs, with numbered places for
// the reason's arguments, put together when the answer is made.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "reason.h"
#include "words.h"

// Which counter of the metrics a row's label belongs to.
enum class Counted {
  kNowhere,      // counted only as an answer, by route and status
  kConversions,  // turtle2pdf_conversions_total{outcome}
  kConnections,  // turtle2pdf_connections_refused_total{kind}
};

// A row's Retry-After that is the problem's first argument in seconds: a
// wait that the refusal itself knows, as a limit's next free moment.
inline constexpr int kRetryAfterArgument = -1;

struct ReasonRow {
  Reason reason;
  std::string_view code;    // the JSON error's "code": stable, for scripts
  int status;               // 0: never an answer (a connection closed unanswered, a /readyz word)
  int retryAfter;           // seconds, for a 503; 0: none; kRetryAfterArgument: the problem's
  const char* title;        // the page's; empty for answers only ever given as JSON
  const char* message;      // with "{1}", "{2}" for the arguments
  const char* detailLabel;  // who said the detail shown below the message
  std::string_view ready;   // what /readyz says while it lasts; empty: not told there
  Counted counted;
  std::string_view metric;  // the label it is counted under
};

// The row of `reason`.
const ReasonRow& RowOf(Reason reason);
// Every row, in the order of Reason.
std::span<const ReasonRow> ReasonRows();

// The message for `problem` in the language of `say`, its arguments put
// in as the language writes them.
std::string MessageOf(const Problem& problem, const Wording& say = EnglishWording());
// The seconds of its Retry-After, or 0 for none.
long long RetryAfterOf(const Problem& problem);

// The PostScript errors that kPostScriptError's message is worded for, by
// their names as Ghostscript reports them.
std::span<const std::string_view> WordedPostScriptErrors();

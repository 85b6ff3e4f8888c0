// The routes of a class (routes.h): a teacher makes one, pupils join it by
// its link or code and hand in their drawings, and the teacher sees them,
// closes and reopens the class, deletes it, and prints its drawings.
//
// The teacher's routes take the token as "Authorization: Bearer", which
// the teacher's page reads from its link's fragment; the store compares
// it. What changes a class is refused when a page of another site sent
// it. Every route answers JSON when asked, and a page otherwise.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "class_printer.h"
#include "class_store.h"
#include "defaults.h"
#include "http_message.h"
#include "join_limit.h"
#include "previewer.h"
#include "reason.h"
#include "routes.h"
#include "words.h"

struct ClassSettings {
  ClassLimits limits;        // as the store keeps them
  std::string trustedProxy;  // the balancer whose X-Forwarded-Proto and -For count
  std::string paper = defaults::kPaper;
  std::string codeMirror = defaults::kCodeMirror;  // for the pupils' playground
  std::string qrCode = defaults::kQrCode;
  bool forTheRun = false;  // classes are kept in the work folder, gone when the service stops
  long maxLines = defaults::kMaxLines;  // of a printed drawing, as the printer's drawer cuts it
  JoinLimits joins;
};

// Hears how each hand-in ended: stored, or refused for a reason among
// HandInRefusals().
class ClassObserver {
 public:
  virtual ~ClassObserver() = default;
  virtual void HandedIn(std::optional<Reason> refusal) = 0;
};
std::span<const Reason> HandInRefusals();

class ClassApp {
 public:
  // `drawer` draws each hand-in once when it comes; `printer` makes the
  // prints and the zips.
  ClassApp(ClassSettings settings, ClassStore& store, Previewer& drawer, ClassPrinter& printer,
           ClassObserver* observer = nullptr)
      : settings_(std::move(settings)),
        store_(store),
        drawer_(drawer),
        printer_(printer),
        observer_(observer),
        joins_(settings_.joins) {}

  // Runs a class route's handler; a failure of the database is answered
  // as the classes being out of reach, and logged.
  HttpReply Answer(ClassHandler handler, const HttpRequest& request);

  // POST /classes: title, task, code.
  HttpReply Make(const HttpRequest& request);
  // GET /join?code=…, the form of a page without its script: to /join/{code}.
  HttpReply JoinTyped(const HttpRequest& request);
  // GET /join/{code}: the playground with the class's task, or its JSON.
  HttpReply Join(const HttpRequest& request);
  // GET /classes/{id}: the teacher's page, or the class's JSON (with the token).
  HttpReply Show(const HttpRequest& request);
  // POST /classes/{id}/handins: pupil (the key), name, code.
  HttpReply HandIn(const HttpRequest& request);
  // GET /classes/{id}/handins?since=N
  HttpReply List(const HttpRequest& request);
  HttpReply Close(const HttpRequest& request);
  HttpReply Reopen(const HttpRequest& request);
  HttpReply Delete(const HttpRequest& request);
  // GET /classes/{id}/print.pdf?code=1: a page for each pupil, the code after it when asked.
  HttpReply Print(const HttpRequest& request);
  // GET /classes/{id}/handins.zip: a PDF for each pupil, named after the pupil.
  HttpReply Zip(const HttpRequest& request);

  // The home page's part for a class (class_pages.h).
  std::string HomePanel(const Wording& say) const;

  // The problem a refusal of the store is told as.
  Problem ProblemOf(ClassFault fault, std::chrono::seconds retryAfter = {}) const;

 private:
  HttpReply SetOpen(const HttpRequest& request, bool open);
  // The hand-ins of the class a teacher's request names, or the answer
  // that refuses it.
  struct Class;
  Class Teacher(const HttpRequest& request, std::optional<ClassTime> since = std::nullopt);
  PrintWords WordsForPrint(const std::string& title, bool code, const Wording& say) const;
  std::vector<PupilToPrint> PupilsOf(const std::vector<HandedIn>& handIns) const;
  // What printing a class's hand-ins needs (the teacher's class, a file of
  // the budget, the class's title, the job), or the answer that refuses it.
  struct ToPrint;
  ToPrint PrintingFor(const HttpRequest& request);

  const ClassSettings settings_;
  ClassStore& store_;
  Previewer& drawer_;
  ClassPrinter& printer_;
  ClassObserver* const observer_;
  JoinLimit joins_;
};

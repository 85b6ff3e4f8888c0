// The pages of a class, as the service makes them: what a pupil who joins
// sees above the playground, the teacher's page, and the answers to a
// form sent without the page's script. Every text a teacher or pupil
// wrote is escaped, and a pupil's name is isolated from the text around
// it, so that markup shows as typed and right-to-left marks turn nothing
// else around.
#pragma once

#include <string>
#include <string_view>

#include "class_store.h"
#include "words.h"

// What a page with a class on it loads besides the playground's own: the
// classes' stylesheet and, when given, the module that runs the page.
std::string ClassesHead(std::string_view module = "");
// The home page's part for a class: join one by its code, make a new one,
// and the classes made in this browser.
std::string ClassesPanel(const ClassLimits& limits, bool forTheRun, const Wording& say);
// The class's title and task above the playground, and what the script
// needs to hand in (data-class-*).
std::string PupilClassSection(const ClassInfo& info, const Wording& say);
// The teacher's page, which the script fills with the hand-ins; `forTheRun`
// says that classes are kept only until the service stops.
std::string TeacherSection(const ClassInfo& info, const std::string& origin, bool forTheRun,
                           const Wording& say);
// A class just made: both links, the teacher's to be kept.
std::string MadeClassSection(const MadeClass& made, const std::string& origin, bool forTheRun,
                             const Wording& say);
// A hand-in received, for a form sent without the script.
std::string HandedInSection(const HandInReceipt& receipt, const std::string& name,
                            const Wording& say);
// The class is closed, reopened or deleted, for a form sent without the script.
std::string ClassChangedSection(const std::string& message);

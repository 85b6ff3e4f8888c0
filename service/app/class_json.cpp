/*
 * Builds the JSON text of the class routes by joining strings. Each value is first turned into
 * finished JSON, a small helper puts its key before it, and the public functions add the braces
 * and a closing line break. The fields of a class are written in one place, so that the answer for
 * a class just made and the plain answer for a class agree, and only the first adds the teacher's
 * token. The link functions serve the pages as well as the JSON.
 */
#include "class_json.h"

#include "json_text.h"
#include "text.h"

namespace {

std::string Time(ClassTime time) { return JsonQuoted(FormatUtc(time)); }

// `json` goes in as it stands, so the caller passes finished JSON: a text through JsonQuoted, a
// number as digits, or a bare true, false or null.
std::string Field(std::string_view name, const std::string& json) {
  return JsonQuoted(name) + ": " + json;
}

// Gives no braces, so that MadeClassJson can go on after the last field with the token and its
// link.
std::string ClassFields(const ClassInfo& info, std::string_view origin) {
  return Field("id", JsonQuoted(info.id)) + ", " + Field("title", JsonQuoted(info.title)) + ", " +
         Field("task", JsonQuoted(info.task)) + ", " +
         Field("startCode", JsonQuoted(info.startCode)) + ", " +
         Field("joinCode", JsonQuoted(info.joinCode)) + ", " +
         Field("open", info.open ? "true" : "false") + ", " + Field("made", Time(info.made)) +
         ", " + Field("expires", Time(info.expires)) + ", " +
         Field("pupils", std::to_string(info.pupils)) + ", " +
         Field("lastHandIn", info.lastHandIn ? Time(*info.lastHandIn) : "null") + ", " +
         Field("pupilLink", JsonQuoted(PupilLink(origin, info))) + ", " +
         Field("handIns", JsonQuoted("/classes/" + info.id + "/handins"));
}

// The mistake is kept as the diagnostic's JSON, as the preview gives it;
// any other text as a message of its own.
std::string MistakeJson(const std::string& mistake) {
  // Must come first: front() and back() below need a text that is not empty.
  if (mistake.empty()) return "null";
  // Only the two ends are looked at, nothing is parsed: {"line": 3} passes unchanged, while the
  // text stack empty becomes {"message": "stack empty"}.
  if (mistake.front() == '{' && mistake.back() == '}') return mistake;
  return "{\"message\": " + JsonQuoted(mistake) + "}";
}

}  // namespace

std::string TeacherLink(std::string_view origin, const MadeClass& made) {
  return std::string(origin) + "/classes/" + made.info.id + "#t=" + made.teacherToken;
}

std::string PupilLink(std::string_view origin, const ClassInfo& info) {
  return std::string(origin) + "/join/" + info.joinCode;
}

// Cuts off what is finer than a millisecond: 1.2349 s after 1970 gives 1234.
int64_t Milliseconds(ClassTime time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

ClassTime TimeOfMilliseconds(int64_t milliseconds) {
  return ClassTime(
      std::chrono::duration_cast<ClassTime::duration>(std::chrono::milliseconds(milliseconds)));
}

std::string ClassJson(const ClassInfo& info, std::string_view origin) {
  return "{" + ClassFields(info, origin) + "}\n";
}

std::string MadeClassJson(const MadeClass& made, std::string_view origin) {
  return "{" + ClassFields(made.info, origin) + ", " +
         Field("teacherToken", JsonQuoted(made.teacherToken)) + ", " +
         Field("teacherLink", JsonQuoted(TeacherLink(origin, made))) + "}\n";
}

std::string HandInsJson(const std::vector<HandedIn>& handIns, int64_t next) {
  std::string json = "{\"handIns\": [";
  for (size_t i = 0; i < handIns.size(); ++i) {
    const HandedIn& in = handIns[i];
    // The comma goes before each entry but the first, so no hand-ins give an empty array and not a
    // stray comma.
    json += std::string(i ? ", " : "") + "{" + Field("pupil", JsonQuoted(in.pupilKey)) + ", " +
            Field("name", JsonQuoted(in.name)) + ", " + Field("code", JsonQuoted(in.code)) + ", " +
            Field("svg", in.svg.empty() ? "null" : JsonQuoted(in.svg)) + ", " +
            Field("mistake", MistakeJson(in.mistake)) + ", " +
            Field("count", std::to_string(in.count)) + ", " + Field("first", Time(in.first)) +
            ", " + Field("at", Time(in.at)) + "}";
  }
  return json + "], " + Field("next", std::to_string(next)) + "}\n";
}

std::string ReceiptJson(const HandInReceipt& receipt, std::string_view name) {
  return "{" + Field("name", JsonQuoted(name)) + ", " +
         Field("count", std::to_string(receipt.count)) + ", " + Field("at", Time(receipt.at)) +
         "}\n";
}

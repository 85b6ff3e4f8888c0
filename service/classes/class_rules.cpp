/*
 * Decides whether ids, codes, names and drawings are acceptable, and puts hand-ins in reading
 * order. The text checks rest on one UTF-8 walk, ForEachCharacter: TextLength counts with it, and
 * FitsText and CheckCode build on that count. CheckNewClass and CheckHandIn run their checks in a
 * fixed order and give the first fault met. Nothing here keeps state between calls.
 */
#include "class_rules.h"

#include <unicode/ucol.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Calls `each` with every character of well-formed UTF-8; false when the
// text is not that.
template <typename Each>
bool ForEachCharacter(std::string_view text, Each each) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  // U8_NEXT indexes with int32_t, so a longer text is refused before the truncated length is used.
  if (text.size() > static_cast<size_t>(INT32_MAX)) return false;
  for (int32_t at = 0; at < length;) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    // U8_NEXT gives a negative character for an ill-formed sequence.
    if (c < 0) return false;
    each(c);
  }
  return true;
}

// Takes decoded characters, not bytes: 0x80 to 0x9f are controls as characters, but also occur as
// continuation bytes of ordinary letters.
bool IsControl(UChar32 c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

bool IsPupilKey(std::string_view key) {
  if (key.size() < 16 || key.size() > 64) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// Whether `text` is text of 1 (or 0, when it may be empty) to `most`
// characters.
bool FitsText(std::string_view text, size_t most, bool mayBeEmpty) {
  auto length = TextLength(text);
  return length && (mayBeEmpty || *length > 0) && *length <= most;
}

ClassFault CheckCode(std::string_view code, const ClassLimits& limits) {
  // The size is in bytes and comes first, so oversized code is not walked and is reported as too
  // large even if it is also malformed.
  if (code.size() > limits.codeBytes) return ClassFault::kCodeTooLarge;
  if (!TextLength(code)) return ClassFault::kBadCode;
  return ClassFault::kNone;
}

}  // namespace

// For example "ab-c 234" gives "ABC234", while "ABC230" is refused for its 0.
std::optional<std::string> NormalJoinCode(std::string_view typed) {
  std::string code;
  for (char c : typed) {
    if (c == ' ' || c == '-') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (kJoinCodeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
    code += c;
    // Stops at the seventh symbol, so a very long input is neither copied nor read to its end.
    if (code.size() > kJoinCodeLength) return std::nullopt;
  }
  if (code.size() != kJoinCodeLength) return std::nullopt;
  return code;
}

bool IsClassId(std::string_view id) {
  return id.size() == kClassIdLength && id.find_first_not_of(kClassIdAlphabet) == id.npos;
}

std::optional<size_t> TextLength(std::string_view text) {
  size_t characters = 0;
  bool nul = false;
  if (!ForEachCharacter(text,
                        [&](UChar32 c) {
                          ++characters;
                          // A NUL is well-formed UTF-8, so the walk goes on and the flag refuses
                          // the text afterwards.
                          nul = nul || c == 0;
                        }) ||
      nul)
    return std::nullopt;
  return characters;
}

ClassFault CheckNewClass(const NewClass& wanted, const ClassLimits& limits) {
  if (!FitsText(wanted.title, limits.titleChars, false)) return ClassFault::kBadTitle;
  if (!FitsText(wanted.task, limits.taskChars, true)) return ClassFault::kBadTask;
  return CheckCode(wanted.startCode, limits);
}

ClassFault CheckHandIn(const NewHandIn& handIn, const ClassLimits& limits) {
  if (!IsPupilKey(handIn.pupilKey)) return ClassFault::kBadPupilKey;
  bool control = false;
  // Controls are looked for separately because FitsText lets them through: a title or task may
  // hold a line break, a name may not.
  if (!ForEachCharacter(handIn.name, [&](UChar32 c) { control = control || IsControl(c); }) ||
      control || !FitsText(handIn.name, limits.nameChars, false))
    return ClassFault::kBadName;
  if (ClassFault fault = CheckCode(handIn.code, limits); fault != ClassFault::kNone) return fault;
  // Either drawing may be empty: TextLength then gives an optional holding 0, and only a missing
  // value is a fault.
  for (const std::string* drawing : {&handIn.svg, &handIn.mistake})
    if (drawing->size() > limits.drawingBytes || !TextLength(*drawing))
      return ClassFault::kBadDrawing;
  return ClassFault::kNone;
}

void SortByName(std::vector<HandedIn>& handIns) {
  // The root collation: letters before their accented forms and lower
  // case before upper only where the letters are otherwise equal, for
  // every script, which is the order of a German class list too.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, decltype(&ucol_close)> collator(ucol_open("", &status), ucol_close);
  if (U_FAILURE(status)) throw std::runtime_error("no collation for names");
  auto order = [&](const std::string& a, const std::string& b) {
    UErrorCode error = U_ZERO_ERROR;
    UCollationResult result =
        ucol_strcollUTF8(collator.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), &error);
    // If the collation fails for a pair, their bytes decide.
    return U_FAILURE(error) ? a.compare(b) : static_cast<int>(result);
  };
  std::sort(handIns.begin(), handIns.end(), [&](const HandedIn& a, const HandedIn& b) {
    if (int byName = order(a.name, b.name); byName != 0) return byName < 0;
    // Names that collate as equal may still differ in bytes. The last key, pupilKey, settles what
    // remains, since std::sort does not keep the order of equal entries.
    if (a.name != b.name) return a.name < b.name;
    if (a.first != b.first) return a.first < b.first;
    return a.pupilKey < b.pupilKey;
  });
}

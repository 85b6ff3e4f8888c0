#include "zip_names.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <set>

#include "text.h"

namespace {

// Names a file may not have where they are devices, with any extension.
bool IsDeviceName(std::string_view stem) {
  static constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
  const std::string lower = Lower(stem);
  if (std::find(kDevices.begin(), kDevices.end(), lower) != kDevices.end()) return true;
  if (lower.size() < 4 || (!lower.starts_with("com") && !lower.starts_with("lpt"))) return false;
  const std::string_view number = std::string_view(lower).substr(3);
  // A digit, or one of the superscript digits 1, 2 and 3.
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\u00b9" ||
         number == "\u00b2" || number == "\u00b3";
}

// ICU's composing normaliser, made once: a static's guard, unlike ICU's
// own lazy start, is seen by the thread checker.
const icu::Normalizer2* NfcNormaliser() {
  static const icu::Normalizer2* const nfc = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* made = icu::Normalizer2::getNFCInstance(status);
    return U_FAILURE(status) ? nullptr : made;
  }();
  return nfc;
}

std::string Nfc(std::string_view text) {
  const icu::Normalizer2* nfc = NfcNormaliser();
  if (!nfc) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString normal = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                                 text.data(), static_cast<int32_t>(text.size()))),
                                             status);
  std::string out;
  if (U_FAILURE(status)) return std::string(text);
  return normal.toUTF8String(out);
}

// The same for every name a case-insensitive file system takes for it.
std::string Folded(std::string_view name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  std::string out;
  return text.foldCase().toUTF8String(out);
}

}  // namespace

std::string PortableName(std::string_view name) {
  std::string portable = Nfc(name);
  while (!portable.empty() && (portable.back() == '.' || portable.back() == ' '))
    portable.pop_back();
  if (portable.empty()) return "document";
  // The device is named by what comes before the first dot, spaces after it ignored.
  const size_t dot = portable.find('.');
  std::string_view stem = std::string_view(portable).substr(0, dot);
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  if (IsDeviceName(stem)) portable.insert(stem.size(), "_");
  return portable;
}

std::vector<std::string> UniqueNames(const std::vector<std::string>& names) {
  std::set<std::string> taken;  // folded
  std::vector<std::string> unique;
  for (const std::string& given : names) {
    const std::string name = PortableName(given);
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos) dot = name.size();
    std::string candidate = name;
    for (unsigned n = 2; taken.count(Folded(candidate)); ++n)
      candidate = name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
    taken.insert(Folded(candidate));
    unique.push_back(candidate);
  }
  return unique;
}

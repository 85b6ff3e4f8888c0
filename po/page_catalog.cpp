// Writes a compiled catalog (.mo) as the JSON that the page's script reads
// its words from, so that the script's catalog is made from the same
// po/LANG.po as the programs', never kept by hand:
//   {"language": "de", "plural": "(n != 1)",
//    "words": {"Drawn": "Gezeichnet", "{1} line": ["{1} Linie", "{1} Linien"]}}
// A plural entry is keyed by its English singular. '<' is written \u003c,
// so the JSON may stand inside the page's HTML as it is.
// It fails when a translation has a numbered place ("{3}") that its English
// lacks, which no argument would fill; with --check it only looks.
// Usage: page_catalog LANG.mo LANG OUTPUT.json | page_catalog --check LANG.mo
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Catalog {
  std::string_view bytes;
  bool swapped = false;

  std::optional<uint32_t> Word(size_t offset) const {
    if (offset + 4 > bytes.size()) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i]));
      value |= swapped ? byte << (8 * (3 - i)) : byte << (8 * i);
    }
    return value;
  }
  // The string whose length and offset stand at `entry`.
  std::optional<std::string_view> StringAt(size_t entry) const {
    std::optional<uint32_t> length = Word(entry), offset = Word(entry + 4);
    if (!length || !offset || size_t{*offset} + *length > bytes.size()) return std::nullopt;
    return bytes.substr(*offset, *length);
  }
};

std::string JsonQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (byte < 0x20 || c == '<' || c == '&' || c == '>') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t nul = text.find('\0', start);
    parts.push_back(text.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) return parts;
    start = nul + 1;
  }
}

// The expression of the header's "Plural-Forms: nplurals=2; plural=(n != 1);".
std::string PluralOf(std::string_view header) {
  constexpr std::string_view kField = "Plural-Forms:";
  size_t field = header.find(kField);
  if (field == std::string_view::npos) return "n != 1";
  std::string_view line = header.substr(field, header.find('\n', field) - field);
  size_t plural = line.find("plural=");
  if (plural == std::string_view::npos) return "n != 1";
  std::string_view expression = line.substr(plural + 7);
  if (size_t end = expression.rfind(';'); end != std::string_view::npos)
    expression = expression.substr(0, end);
  return std::string(expression);
}

// The numbered places "{1}"… that `text` holds.
std::set<std::string> PlacesIn(std::string_view text) {
  std::set<std::string> places;
  for (size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    size_t close = text.find('}', open);
    if (close == std::string_view::npos) break;
    std::string_view inside = text.substr(open + 1, close - open - 1);
    if (!inside.empty() && inside.size() <= 3 && inside[0] != '0' &&
        inside.find_first_not_of("0123456789") == std::string_view::npos)
      places.emplace(inside);
  }
  return places;
}

}  // namespace

int main(int argc, char** argv) {
  const bool checkOnly = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 4 && !checkOnly) {
    std::cerr << "usage: page_catalog LANG.mo LANG OUTPUT.json | page_catalog --check LANG.mo\n";
    return 2;
  }
  if (checkOnly) argv[1] = argv[2];
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Catalog catalog{bytes};
  const std::optional<uint32_t> magic = catalog.Word(0);
  if (magic == 0xde120495u) catalog.swapped = true;
  const std::optional<uint32_t> count = catalog.Word(8), originals = catalog.Word(12),
                                translations = catalog.Word(16);
  if (!in || (magic != 0x950412deu && magic != 0xde120495u) || !count || !originals ||
      !translations) {
    std::cerr << "page_catalog: " << argv[1] << " is not a compiled catalog\n";
    return 1;
  }
  std::string plural = "n != 1", words;
  for (uint32_t i = 0; i < *count; ++i) {
    std::optional<std::string_view> original = catalog.StringAt(*originals + 8 * size_t{i});
    std::optional<std::string_view> translation = catalog.StringAt(*translations + 8 * size_t{i});
    if (!original || !translation) {
      std::cerr << "page_catalog: " << argv[1] << " has an entry past its end\n";
      return 1;
    }
    if (original->empty()) {
      plural = PluralOf(*translation);
      continue;
    }
    std::vector<std::string_view> forms = Split(*translation);
    std::set<std::string> english;
    for (std::string_view part : Split(*original)) english.merge(PlacesIn(part));
    for (std::string_view form : forms) {
      for (const std::string& place : PlacesIn(form)) {
        if (english.count(place)) continue;
        std::cerr << "page_catalog: " << argv[1] << ": the translation of \""
                  << Split(*original).front() << "\" has {" << place
                  << "}, which its English lacks\n";
        return 1;
      }
    }
    words += words.empty() ? "\n    " : ",\n    ";
    words += JsonQuoted(Split(*original).front()) + ": ";
    if (original->find('\0') == std::string_view::npos) {
      words += JsonQuoted(forms.front());
      continue;
    }
    words += "[";
    for (size_t form = 0; form < forms.size(); ++form)
      words += (form ? ", " : "") + JsonQuoted(forms[form]);
    words += "]";
  }
  if (checkOnly) return 0;
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << "{\"language\": " << JsonQuoted(argv[2]) << ", \"plural\": " << JsonQuoted(plural)
      << ", \"words\": {" << words << (words.empty() ? "" : "\n") << "}}\n";
  return out.flush() ? 0 : 1;
}

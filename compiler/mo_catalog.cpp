/*
 * Looks up translations as views into the catalog's own bytes, copying no string. Read checks the
 * header, both tables and every string once; the lookups then index without bounds checks and rely
 * on that. IndexOf finds an entry by its English source, and Find and FindPlural take the same
 * index into the table of translations. A catalog whose sources do not strictly ascend is still
 * served, by a linear search.
 */
#include "mo_catalog.h"

#include <cstring>

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kSwappedMagic = 0xde120495;
constexpr size_t kHeaderSize = 28;

// The source of an entry up to its first NUL: for a plural entry, its
// singular.
std::string_view Singular(std::string_view source) { return source.substr(0, source.find('\0')); }

}  // namespace

// Copied with memcpy since the offset need not be aligned; the caller makes sure that four bytes
// lie there.
uint32_t MoCatalog::Word(size_t offset) const {
  uint32_t word;
  std::memcpy(&word, bytes_.data() + offset, sizeof word);
  return swapped_ ? __builtin_bswap32(word) : word;
}

std::string_view MoCatalog::StringAt(size_t entry) const {
  return bytes_.substr(Word(entry + 4), Word(entry));
}

std::optional<MoCatalog> MoCatalog::Read(std::string_view bytes) {
  MoCatalog catalog;
  catalog.bytes_ = bytes;
  if (bytes.size() < kHeaderSize) return std::nullopt;
  uint32_t magic = catalog.Word(0);
  if (magic != kMagic && magic != kSwappedMagic) return std::nullopt;
  catalog.swapped_ = magic == kSwappedMagic;
  // Major revisions 0 and 1 share this layout; minor ones only add to it.
  if (catalog.Word(4) >> 16 > 1) return std::nullopt;
  catalog.count_ = catalog.Word(8);
  catalog.originals_ = catalog.Word(12);
  catalog.translations_ = catalog.Word(16);
  // Held in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits and could pass the
  // check below.
  uint64_t tableSize = uint64_t{catalog.count_} * 8;
  for (uint64_t table : {catalog.originals_, catalog.translations_}) {
    if (table + tableSize > bytes.size()) return std::nullopt;
  }
  for (uint32_t i = 0; i < catalog.count_; ++i) {
    for (uint64_t table : {catalog.originals_, catalog.translations_}) {
      size_t entry = static_cast<size_t>(table) + size_t{i} * 8;
      // Widened so that their sum cannot wrap; a string of length 5 at offset 40 needs at least 46
      // bytes.
      uint64_t length = catalog.Word(entry), offset = catalog.Word(entry + 4);
      // Each string is followed by a NUL that its length leaves out.
      if (offset + length >= bytes.size() || bytes[offset + length] != '\0') return std::nullopt;
    }
    // Equal neighbours count as unsorted too, so that the linear search gives the first of them.
    if (i > 0 && Singular(catalog.StringAt(catalog.originals_ + size_t{i} * 8)) <=
                     Singular(catalog.StringAt(catalog.originals_ + size_t{i - 1} * 8)))
      catalog.sorted_ = false;
  }
  // Find can be used only from here on, with the entries checked and sorted_ settled.
  if (std::optional<std::string_view> header = catalog.Find("")) {
    constexpr std::string_view kForms = "Plural-Forms:";
    size_t at = header->find(kForms);
    if (at != std::string_view::npos) {
      std::string_view line = header->substr(at + kForms.size());
      line = line.substr(0, line.find('\n'));
      // A rule that does not parse leaves the English one.
      if (std::optional<PluralRule> rule = PluralRule::Parse(line)) catalog.plural_ = *rule;
    }
  }
  return catalog;
}

uint32_t MoCatalog::IndexOf(std::string_view english) const {
  auto source = [&](uint32_t i) { return Singular(StringAt(originals_ + size_t{i} * 8)); };
  if (!sorted_) {
    for (uint32_t i = 0; i < count_; ++i) {
      if (source(i) == english) return i;
    }
    return count_;
  }
  // A match can lie only in [low, high); middle stays below high, so each step shrinks the range.
  uint32_t low = 0, high = count_;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    std::string_view candidate = source(middle);
    if (candidate == english) return middle;
    if (candidate < english)
      low = middle + 1;
    else
      high = middle;
  }
  return count_;
}

std::optional<std::string_view> MoCatalog::Find(std::string_view english) const {
  uint32_t index = IndexOf(english);
  if (index == count_) return std::nullopt;
  std::string_view translation = StringAt(translations_ + size_t{index} * 8);
  // A plural entry's forms are separated by NULs; the first is the singular.
  return Singular(translation);
}

std::optional<std::string_view> MoCatalog::FindPlural(std::string_view english, uint64_t n) const {
  uint32_t index = IndexOf(english);
  if (index == count_) return std::nullopt;
  std::string_view forms = StringAt(translations_ + size_t{index} * 8);
  uint64_t form = plural_.FormOf(n);
  // With the forms a NUL b NUL c, form 2 drops two parts and leaves c; form 3 meets no third NUL
  // and gives nullopt.
  for (uint64_t i = 0; i < form; ++i) {
    size_t end = forms.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    forms.remove_prefix(end + 1);
  }
  return Singular(forms);
}

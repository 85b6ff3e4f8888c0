/*
 * Checks the path from an uploaded file name to a stem, a saved name, a shown name and a
 * Content-Disposition header. BaseName drops the folders, StemOf the extension too, SavedName
 * makes that stem safe, and ContentDisposition adds a new extension and builds the header. Some
 * tests chain the last two, because a saved name must come through the header unchanged.
 */
#include "download_name.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadName, KeepsTheUploadedNameWithoutFolderOrExtension) {
  // Both kinds of slash separate folders, and only the last extension goes, so c.tar.ps keeps
  // c.tar. A name that is nothing but an extension stays whole.
  const std::pair<const char*, const char*> cases[] = {
      {"drawing.ps", "drawing"},
      {"C:\\work\\plan.eps", "plan"},
      {"a/b/c.tar.ps", "c.tar"},
      {"noextension", "noextension"},
      {".ps", ".ps"},
      {"", ""},
  };
  for (auto [uploaded, stem] : cases) EXPECT_EQ(StemOf(uploaded), stem) << uploaded;
  EXPECT_EQ(BaseName("C:\\work\\plan.eps"), "plan.eps");
  EXPECT_EQ(BaseName("plan.eps"), "plan.eps");
}

TEST(DownloadName, OffersAnAttachmentUnderASafeName) {
  // Each unsafe character becomes one underscore, so CR and LF give two and can't start a new
  // header line. Dots and spaces go from both ends; when nothing is left, the filename is omitted,
  // extension included.
  const std::pair<const char*, const char*> cases[] = {
      {"drawing", "attachment; filename=\"drawing.pdf\""},
      {"my plan (v2)", "attachment; filename=\"my plan (v2).pdf\""},
      {"a\"b\\c/d", "attachment; filename=\"a_b_c_d.pdf\""},
      {"new\r\nSet-Cookie: x", "attachment; filename=\"new__Set-Cookie_ x.pdf\""},
      {"50%;x", "attachment; filename=\"50__x.pdf\""},
      {"  ..hidden. ", "attachment; filename=\"hidden.pdf\""},
      {"", "attachment"},
      {"...", "attachment"},
  };
  for (auto [stem, header] : cases) EXPECT_EQ(ContentDisposition(stem, ".pdf"), header) << stem;
}

TEST(DownloadName, SpellsOtherScriptsInFilenameStar) {
  // The plain filename gets one underscore per character, not per byte, while filename*
  // percent-encodes the bytes: ü is C3 BC.
  EXPECT_EQ(ContentDisposition("Zeichnung für Åsa", ".pdf"),
            "attachment; filename=\"Zeichnung f_r _sa.pdf\"; "
            "filename*=UTF-8''Zeichnung%20f%C3%BCr%20%C3%85sa.pdf");
  EXPECT_EQ(ContentDisposition("亀", ".pdf"),
            "attachment; filename=\"_.pdf\"; filename*=UTF-8''%E4%BA%80.pdf");
  // Bytes that are not UTF-8 become plain replacements, not a broken filename*.
  EXPECT_EQ(ContentDisposition("a\xff\xc3z", ".pdf"), "attachment; filename=\"a__z.pdf\"");
}

TEST(DownloadName, SavesUnderTheStemMadeSafeOnce) {
  // The stem of "....ps" is three dots, which trimming empties, whereas ".ps" is its own stem and
  // loses just the dot.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\work\\a:b.ps", "a_b"}, {".hidden.ps", "hidden"}, {"....ps", ""}, {".ps", "ps"},
      {"für Åsa.ps", "für Åsa"},   {"a\r\nb.ps", "a__b"},
  };
  for (auto [uploaded, saved] : cases) {
    EXPECT_EQ(SavedName(uploaded), saved) << uploaded;
    EXPECT_EQ(SavedName(SavedName(uploaded)), saved) << "safe already: " << uploaded;
  }
  // A cut that ends on a dot or a space leaves neither at the end.
  std::string cut = SavedName(std::string(99, 'x') + " y.ps");
  // The stem has 101 characters; cutting it to 100 leaves a trailing space, and dropping that
  // gives 99.
  EXPECT_EQ(cut, std::string(99, 'x'));
  EXPECT_EQ(ContentDisposition(cut, ".pdf"), "attachment; filename=\"" + cut + ".pdf\"");
}

// Characters that reorder or break the text around them would let
// "invoice\u202Egpj.pdf" look like "invoicefdp.jpg": none is saved or shown.
TEST(DownloadName, NeitherSavesNorShowsCharactersThatReorderText) {
  const char* const kReordering[] = {
      "\u202a", "\u202b", "\u202c", "\u202d", "\u202e", "\u2066", "\u2067",
      "\u2068", "\u2069", "\u200e", "\u200f", "\u061c", "\u2028", "\u2029",
  };
  for (const char* c : kReordering) {
    const std::string uploaded = std::string("invoice") + c + "gpj.ps";
    EXPECT_EQ(SavedName(uploaded), "invoice_gpj") << uploaded;
    EXPECT_EQ(ContentDisposition(SavedName(uploaded), ".pdf"),
              "attachment; filename=\"invoice_gpj.pdf\"")
        << uploaded;
    // The ä forces a filename*, which shows that the reordering character is replaced there too,
    // not percent-encoded.
    EXPECT_EQ(ContentDisposition(std::string("\u00e4") + c, ".pdf"),
              "attachment; filename=\"__.pdf\"; filename*=UTF-8''%C3%A4_.pdf")
        << uploaded;
    EXPECT_EQ(ShownName("C:\\x\\" + uploaded), "invoice_gpj.ps") << uploaded;
  }
  // Their neighbours stay: the zero-width joiner, and the other scripts.
  EXPECT_EQ(SavedName("a\u200d\u05d0\u0627.ps"), "a\u200d\u05d0\u0627");
  EXPECT_EQ(ShownName("a\u200d\u05d0\u0627;b.ps"), "a\u200d\u05d0\u0627;b.ps");
  // Unlike ShownName, which keeps a semicolon, SafeStem replaces it.
  EXPECT_EQ(SafeStem("my;draw\u202eing"), "my_draw_ing");
}

TEST(DownloadName, ShowsAtMost255BytesOfAName) {
  EXPECT_EQ(ShownName(std::string(300, 'x') + ".ps"), std::string(255, 'x'));
  // A character that would pass the limit is left out whole.
  EXPECT_EQ(ShownName(std::string(253, 'x') + "\u4e80.ps"), std::string(253, 'x'));
  // 252 bytes plus a three-byte character make exactly 255, so it still fits; after 253 it would
  // end at 256.
  EXPECT_EQ(ShownName(std::string(252, 'x') + "\u4e80.ps"), std::string(252, 'x') + "\u4e80");
  // The explicit length keeps the NUL inside the string; without it the name would end after "a".
  EXPECT_EQ(ShownName(std::string("a\0b\tc.ps", 8)), "a_b_c.ps");
}

TEST(DownloadName, CutsLongNames) {
  // The limit of 100 applies to the stem, and the extension is added after the cut.
  std::string header = ContentDisposition(std::string(500, 'x'), ".pdf");
  EXPECT_EQ(header, "attachment; filename=\"" + std::string(100, 'x') + ".pdf\"");
}

}  // namespace

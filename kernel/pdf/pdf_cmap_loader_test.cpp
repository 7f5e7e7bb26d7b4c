/*
 * Checks the CMap loader end to end against small CMap files written to a temporary folder. Tests
 * put files under resources/cmaps, point a fresh context at that folder, then look names up and
 * compare the CIDs they give. Between them they cover the table's reference counts, the folder
 * order, refused names and the separation of contexts. Each reference a lookup returns is dropped
 * while its context still exists, since the drop needs that context.
 */
#include "kernel/pdf/pdf_cmap_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/base/log.h"
#include "kernel/pdf/pdf_api.h"
#include "kernel/pdf/pdf_test_fixtures.h"

namespace {

namespace fs = std::filesystem;

struct Context {
  pdf_context_s pdf;
  Context() { pdf_init(&pdf, 16u << 20); }
  ~Context() { pdfApiDestroy(&pdf); }
};

// A CMap that maps the codes from..from+16 to the CIDs cid..cid+16.
std::string cmapText(const std::string& name, int from, int cid) {
  char range[64];
  // Both ends count, so the range holds 17 codes: from 0x4E00 with cid 100, code 0x4E10 is the
  // last and gives 116.
  std::snprintf(range, sizeof range, "<%04X> <%04X> %d\n", from, from + 16, cid);
  return "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n12 dict begin\n"
         "begincmap\n/CMapName /" + name + " def\n/CMapType 1 def\n"
         "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
         "1 begincidrange\n" + range + "endcidrange\nendcmap\n"
         "CMapName currentdict /CMap defineresource pop\nend\nend\n";
}

class PdfCmapLoaderTest : public ::testing::Test {
 protected:
  void put(const std::string& folder, const std::string& name, const std::string& text) {
    // An empty `folder` puts the file directly in cmaps, beside the language folders.
    const fs::path dir = fs::path(resources_.path()) / "resources" / "cmaps" / folder;
    fs::create_directories(dir);
    pdffix::writeFile((dir / name).string(), text);
  }
  void useResources(pdf_context_s* pdf) {
    // The loader appends "/resources/cmaps/..." itself, so it is given the parent of `resources`.
    pdfApiSetResourcePaths(pdf, "/nonexistent", resources_.path().c_str());
  }
  pdffix::TempDir resources_;
};

TEST_F(PdfCmapLoaderTest, ParsesOnceAndHandsOutReferences) {
  put("gb", "Test-H", cmapText("Test-H", 0x4E00, 100));
  Context c;
  useResources(&c.pdf);
  pdf_cmap* first = find_cmap_file(c.pdf.ctx, "Test-H");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(pdf_lookup_cmap(first, 0x4E01), 101);
  EXPECT_EQ(pdf_lookup_cmap(first, 0x4E10), 116);
  pdf_cmap* again = find_cmap_file(c.pdf.ctx, "Test-H");
  EXPECT_EQ(again, first);
  EXPECT_EQ(c.pdf.cmaps.count, 1);
  // Our references outlive the table.
  pdfApiSetResourcePaths(&c.pdf, "/nonexistent", resources_.path().c_str());
  // Setting the paths again empties the table, which drops only the table's own reference.
  EXPECT_EQ(c.pdf.cmaps.count, 0);
  EXPECT_EQ(pdf_lookup_cmap(first, 0x4E02), 102);
  pdf_drop_cmap(c.pdf.ctx, first);
  pdf_drop_cmap(c.pdf.ctx, again);
}

TEST_F(PdfCmapLoaderTest, FoldersAreSearchedInOrderAndABrokenFileEndsTheSearch) {
  put("cns", "Both-H", cmapText("Both-H", 0x0100, 1));
  put("gb", "Both-H", cmapText("Both-H", 0x0100, 500));
  put("korea", "Late-H", cmapText("Late-H", 0x0100, 7));
  // With no code space and no base CMap this text is rejected, and the search stops at gb before
  // it reaches the valid japan file.
  put("gb", "Broken-H", "This file was put here by mistake.\n");
  put("japan", "Broken-H", cmapText("Broken-H", 0x0100, 9));
  Context c;
  useResources(&c.pdf);
  QVLogCapture log;

  pdf_cmap* both = find_cmap_file(c.pdf.ctx, "Both-H");
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(pdf_lookup_cmap(both, 0x0100), 1);  // cns comes before gb
  pdf_drop_cmap(c.pdf.ctx, both);

  pdf_cmap* late = find_cmap_file(c.pdf.ctx, "Late-H");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(pdf_lookup_cmap(late, 0x0101), 8);
  pdf_drop_cmap(c.pdf.ctx, late);

  EXPECT_EQ(find_cmap_file(c.pdf.ctx, "Broken-H"), nullptr);
  EXPECT_EQ(find_cmap_file(c.pdf.ctx, "Missing-H"), nullptr);
}

TEST_F(PdfCmapLoaderTest, NamesThatLeaveTheFolderAreRefused) {
  // This file really exists one level above gb, so a null for "../Escaped-H" comes from the name
  // check and not from a missing file.
  put("", "Escaped-H", cmapText("Escaped-H", 0x0100, 3));
  put("gb", ".Hidden-H", cmapText("Hidden-H", 0x0100, 3));
  Context c;
  useResources(&c.pdf);
  for (const char* name : {"../Escaped-H", "..", ".Hidden-H", "", "sub/Escaped-H", "a\\b"}) {
    EXPECT_EQ(find_cmap_file(c.pdf.ctx, name), nullptr) << name;
  }
  EXPECT_EQ(find_cmap_file(c.pdf.ctx, nullptr), nullptr);
}

TEST_F(PdfCmapLoaderTest, TablesBelongToTheirContext) {
  put("gb", "Test-H", cmapText("Test-H", 0x4E00, 100));
  Context a;
  useResources(&a.pdf);
  pdf_cmap* cmap = find_cmap_file(a.pdf.ctx, "Test-H");
  ASSERT_NE(cmap, nullptr);
  // The table of `a` keeps its own reference, so the entry stays valid for the checks below.
  pdf_drop_cmap(a.pdf.ctx, cmap);
  {
    Context b;
    EXPECT_EQ(find_cmap_file(b.pdf.ctx, "Test-H"), nullptr);  // b has no folder
    useResources(&b.pdf);
    pdf_cmap* other = find_cmap_file(b.pdf.ctx, "Test-H");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, a.pdf.cmaps.entries[0]);
    pdf_drop_cmap(b.pdf.ctx, other);
  }
  // Stops the test here if the table is empty, as entries[0] would then be null.
  ASSERT_EQ(a.pdf.cmaps.count, 1);
  EXPECT_EQ(pdf_lookup_cmap(a.pdf.cmaps.entries[0], 0x4E03), 103);
}

}  // namespace

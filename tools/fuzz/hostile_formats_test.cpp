// Broken and hostile books through CEpubBook::open, and hostile style sheets
// through the CSS parser.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/zl_file.h"
#include "engine/base/zl_zip_entry_cache.h"
#include "engine/base/zl_zip_test_writer.h"
#include "engine/formats/css_parse.h"
#include "engine/formats/epub_book.h"
#include "tools/fuzz/hostile_support.h"

namespace {

using hostile::Deadline;
using hostile::hostileFile;

// A path of the book: below its root, no step up, no second archive.
bool insideBook(const CEpubBook& book, const std::string& path) {
  // The root runs up to where the entry name starts, the archive's own colon included, so it has
  // to be cut off before the colon test below. An empty root is refused because it would be a
  // prefix of every path.
  const std::string& root = book.bookRoot();
  if (root.empty() || path.compare(0, root.size(), root) != 0) return false;
  // The added slashes let one search find a step up at either end as well as in the middle: "../x"
  // becomes "/../x/", while a name such as "a..b" does not match.
  const std::string rest = std::string("/").append(path, root.size()).append("/");
  return rest.find("/../") == std::string::npos && rest.find(':') == std::string::npos;
}

// Expects a path that starts with the book's root. It cuts by length alone, and substr throws when
// the path is shorter than the root.
std::string entryOf(const CEpubBook& book, const std::string& path) {
  return path.substr(book.bookRoot().size());
}

// Names content.opf at the top of the archive, so every book built around it must store its
// package under exactly that name.
const char* kContainer =
    "<?xml version=\"1.0\"?><container version=\"1.0\" "
    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
    "<rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";

// The spine's toc attribute is fixed to "ncx": a manifest needs an item with that id for its table
// of contents to be found.
std::string package(const std::string& manifest, const std::string& spine) {
  return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
         "<manifest>" + manifest + "</manifest><spine toc=\"ncx\">" + spine + "</spine></package>";
}

class HostileBookTest : public ::testing::Test {
 protected:
  // Directories are cached by path and rebuilt only when the size changes, so one test's archive
  // could answer for another's. This runs before temp_ is destroyed.
  void TearDown() override { ZLZipEntryCache::clearCache(); }
  hostile::TempDir temp_;
};

TEST_F(HostileBookTest, BrokenBooksAreRefused) {
  for (const char* name : {"truncated-entries.epub", "truncated-directory.epub",
                           "escape-rootfile.epub", "absolute-rootfile.epub", "no-container.epub",
                           "bomb.zip", "traversal.zip"}) {
    SCOPED_TRACE(name);
    // Declared before the book, so it is destroyed after it and the book's destructor is timed
    // too. Each file gets a fresh allowance.
    Deadline deadline(30);
    CEpubBook book;
    EXPECT_EQ(book.open(hostileFile(name).c_str()), 0);
    EXPECT_TRUE(book.spine().empty());
    EXPECT_TRUE(book.navPoints().empty());
  }
}

TEST_F(HostileBookTest, ReferencesLeavingTheBookAreDropped) {
  CEpubBook book;
  ASSERT_EQ(book.open(hostileFile("escape-manifest.epub").c_str()), 1);
  std::vector<std::string> spine;
  for (const std::string& path : book.spine()) {
    EXPECT_TRUE(insideBook(book, path)) << path;
    spine.push_back(entryOf(book, path));
  }
  // Comparing the whole list also catches a filter that drops too much, changes the order or lists
  // a chapter twice.
  EXPECT_EQ(spine, (std::vector<std::string>{"OEBPS/Text/ch1.xhtml", "OEBPS/Text/ch2.xhtml"}));
  for (const std::string& css : book.cssPaths()) {
    EXPECT_TRUE(insideBook(book, css)) << css;
  }
  // The entry that climbs out of the book is gone; the one inside keeps its
  // fragment apart from its file.
  ASSERT_EQ(book.navPoints().size(), 1u);
  // Safe to dereference only because the size was asserted just above.
  const __NavPoint& in = book.navPoints().begin()->second;
  EXPECT_EQ(entryOf(book, in.src), "OEBPS/Text/ch2.xhtml");
  EXPECT_EQ(in.fragment, "top");
}

TEST_F(HostileBookTest, FragmentInAManifestHrefNamesTheFile) {
  CEpubBook book;
  ASSERT_EQ(book.open(hostileFile("fragment-href.epub").c_str()), 1);
  // "Text/ch1.xhtml#part2" and "Text/ch%31.xhtml" are both chapter one,
  // which the spine already holds.
  std::vector<std::string> spine;
  for (const std::string& path : book.spine()) spine.push_back(entryOf(book, path));
  // "%31" is an escaped "1", so both odd hrefs lead to ch1.xhtml. Two entries in all means neither
  // was added as a further chapter.
  EXPECT_EQ(spine, (std::vector<std::string>{"OEBPS/Text/ch1.xhtml", "OEBPS/Text/ch2.xhtml"}));
  for (const std::string& path : book.spine()) EXPECT_TRUE(ZLFile(path).exists()) << path;
}

TEST_F(HostileBookTest, MissingSpineFilesOpenTheBookButNotTheFiles) {
  CEpubBook book;
  ASSERT_EQ(book.open(hostileFile("missing-spine.epub").c_str()), 1);
  ASSERT_EQ(book.spine().size(), 2u);
  for (const std::string& path : book.spine()) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ZLFile(path).exists());
    qv_shared_ptr<ZLInputStream> stream = ZLFile(path).openInputStream();
    // A null stream and a stream that will not open are both accepted as failure.
    EXPECT_FALSE(!stream.isNull() && stream->open());
  }
  EXPECT_TRUE(book.navPoints().empty());  // its NCX is missing too
}

TEST_F(HostileBookTest, TenThousandDeepTableOfContents) {
  Deadline deadline(60);
  std::string map;
  // All the opening tags come first, so each navPoint is the child of the one before. They share
  // one target, and the count of 10,000 below shows that equal targets are not merged.
  for (int i = 0; i < 10000; ++i) map += "<navPoint><navLabel><text>t</text></navLabel><content src=\"a.xhtml\"/>";
  for (int i = 0; i < 10000; ++i) map += "</navPoint>";
  const std::string ncx = "<ncx><navMap>" + map + "</navMap></ncx>";
  const std::string path = temp_.write(
      "deep.epub",
      zltest::buildZip({{"META-INF/container.xml", kContainer},
                        {"content.opf",
                         package("<item id=\"a\" href=\"a.xhtml\"/><item id=\"ncx\" href=\"toc.ncx\"/>",
                                 "<itemref idref=\"a\"/>")},
                        {"toc.ncx", ncx},
                        {"a.xhtml", "<html/>"}}));
  CEpubBook book;
  ASSERT_EQ(book.open(path.c_str()), 1);
  ASSERT_EQ(book.navPoints().size(), 10000u);
  // Nesting past the level cap is flattened at the cap.
  EXPECT_EQ(book.navPoints().rbegin()->second.level, NCXReader::kMaxNavLevel);
  // Keys follow reading order from 0, so up to the cap an entry's key equals its level.
  EXPECT_EQ(book.navPoints().at(NCXReader::kMaxNavLevel - 1).level, NCXReader::kMaxNavLevel - 1);
}

TEST_F(HostileBookTest, BombedPackageDocumentIsRefusedQuickly) {
  Deadline deadline(60);
  // Eight megabytes over the reader's limit. The payload really inflates to the declared size, so
  // the refusal cannot come from a mismatch between the two.
  const int64_t size = int64_t(XMLReader::kMaxDocumentBytes) + (8 << 20);
  const std::string path = temp_.write(
      "bomb.epub", zltest::buildZip({{"META-INF/container.xml", kContainer},
                                     {.name = "content.opf",
                                      .data = "",
                                      .method = 8,
                                      .declaredUncompressed = size,
                                      .useRawPayload = true,
                                      .rawPayload = hostile::deflatedZeros(size_t(size))}}));
  CEpubBook book;
  EXPECT_EQ(book.open(path.c_str()), 0);
  EXPECT_TRUE(book.spine().empty());
}

// --- style sheets --------------------------------------------------------

TEST(HostileCssTest, InvalidBytesAndHugeNumbersStayBounded) {
  CssParse css;
  css.load(hostileFile("bad-bytes.css"));
  // Numbers beyond any page (and infinities, and NaN) come out finite and
  // clamped.
  const CssBlock* a = css.ruleFor(".a");
  ASSERT_NE(a, nullptr);
  // at() throws on a missing key, so both keys are asserted before the values are read.
  ASSERT_EQ(a->count(CSSKEY_WIDTH), 1u);
  ASSERT_EQ(a->count(CSSKEY_TEXT_INDENT), 1u);
  for (double v : {a->at(CSSKEY_WIDTH)->width.value, a->at(CSSKEY_TEXT_INDENT)->textIndent.value}) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(std::fabs(v), CssParse::kMaxNumber);
  }
  // The parser may drop this declaration altogether; only a value it keeps has to be finite.
  if (a->count(CSSKEY_LINE_HEIGHT) != 0) {
    EXPECT_TRUE(std::isfinite(a->at(CSSKEY_LINE_HEIGHT)->lineHeight.value));
  }
  // Bytes that are not UTF-8 stay inside their rule; a NUL byte ends the sheet.
  EXPECT_NE(css.ruleFor("p"), nullptr);
  EXPECT_EQ(css.ruleFor("h1"), nullptr);
}

TEST(HostileCssTest, OneMegabyteSheetIsReadWhole) {
  Deadline deadline(60);
  std::string sheet;
  int rules = 0;
  // The loop stops at the first rule that reaches 1,048,576 bytes. With lines of 41 to 45 bytes
  // that makes 23,549 rules, the last being ".c23548".
  while (sheet.size() < (1u << 20)) {
    // About one declaration per twenty bytes, as real sheets have.
    sheet += ".c" + std::to_string(rules++) + " { text-indent: 2em; color: #123456 }\n";
  }
  hostile::TempDir temp;
  const std::string path = temp.write("big.css", sheet);
  CssParse css;
  css.load(path);
  EXPECT_EQ(css.ruleCount(), size_t(rules));
  // Finding the last rule with both declarations shows that the end of the sheet was parsed, which
  // the count alone would not.
  const CssBlock* last = css.styleFor(path, {".c" + std::to_string(rules - 1)});
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->count(CSSKEY_COLOR), 1u);
  EXPECT_EQ(last->count(CSSKEY_TEXT_INDENT), 1u);
}

TEST(HostileCssTest, OversizedAndDegenerateSheetsEndCleanly) {
  Deadline deadline(60);
  hostile::TempDir temp;
  // Past the size limit: not read at all, and every lookup answers nothing.
  std::string huge;
  while (huge.size() <= size_t(CssParse::kMaxSheetBytes)) huge += "p { color: red }\n";
  // The loop above runs while the size is at most the limit, so the sheet ends 1 to 17 bytes past
  // it.
  const std::string hugePath = temp.write("huge.css", huge);
  CssParse refused;
  EXPECT_EQ(refused.readFile(hugePath), 0);
  refused.load(hugePath);
  EXPECT_EQ(refused.ruleCount(), 0u);
  const CssBlock* answer = refused.styleFor(hugePath, {"p"});
  // Either form of "no style" will do; the null test must come first.
  EXPECT_TRUE(answer == nullptr || answer->empty());

  // A megabyte of nothing but openers, of an unclosed comment, of rules
  // without declarations: no rule needs more than the parser's budget.
  for (const std::string& unit : {std::string("{"), std::string("/*"), std::string("a{}"),
                                 std::string("@media x{"), std::string(";")}) {
    SCOPED_TRACE(unit);
    std::string sheet;
    while (sheet.size() < (1u << 20)) sheet += unit;
    // A new parser for each unit, so the counts below belong to one sheet. "@media x{", for
    // example, gives 116,509 blocks that are never closed.
    CssParse css;
    // The path only says where the text belongs; this test writes no x.xhtml.
    css.parseStyleText(sheet, temp.path() + "/x.xhtml");
    // Only upper bounds are checked: what the parser makes of such input is left open, as long as
    // it stays within budget and the deadline shared by the whole test.
    EXPECT_LE(css.blockCount(), CssParse::kMaxBlocks);
    EXPECT_LE(css.valueCount(), CssParse::kMaxValues);
  }
}

}  // namespace

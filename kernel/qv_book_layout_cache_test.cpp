/*
 * Exercises the layout cache through real files. Most tests build small records by hand, then
 * query them directly or save them and load them again, so what is checked is the answers and the
 * file on disk, never an engine. Paths come from a digest of the book's bytes plus a style
 * description, so a test that rewrites its book also moves to another cache file. The digest tests
 * share process-wide state, the remembered digests, and work done on a queue; they therefore
 * forget digests and let the queue settle before they touch stored records.
 */
#include "kernel/qv_book_layout_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <string>
#include <vector>

#include "kernel/kernel_test_support.h"
#include "platform/core/data.h"
#include "platform/core/keyed_archiver.h"
#include "platform/core/md5.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"

namespace {

using kernel_test::KernelTest;

// Builds one outline's record from plain pairs: each page is {first element, last element}, each
// anchor {label, page index}. Nothing is checked here, so a test can also make a record that
// contradicts itself, such as an anchor on page 1 of a one-page outline. The byte range stays 0 to
// 0 unless a test compares it.
pf::Ref<QVHtmlLayoutCache> record(const std::string& file,
                                  const std::vector<std::pair<uint32_t, uint32_t>>& pages,
                                  const std::vector<std::pair<std::string, uint32_t>>& anchors = {},
                                  uint32_t startByte = 0, uint32_t endByte = 0) {
  auto r = pf::make<QVHtmlLayoutCache>();
  r->setHtmlFile(file);
  r->setStartByte(startByte);
  r->setEndByte(endByte);
  std::vector<pf::Ref<QVPageInfo>> infos;
  for (const auto& [start, end] : pages) {
    infos.push_back(QVPageInfo::pageInfoWithStartElementIndex_endElementIndex(start, end));
  }
  r->setPageInfos(std::move(infos));
  std::vector<pf::Ref<QVAnchor>> list;
  for (const auto& [label, page] : anchors) {
    list.push_back(QVAnchor::anchorWithAnchorLabel_pageIndex(label, page));
  }
  r->setAnchors(std::move(list));
  return r;
}

// Gives the tests a two-record cache whose irregularities matter: the second record leaves
// elements 100 to 119 on no page and holds the label "s1" twice, on pages 3 and 9. Changing its
// ranges, anchors or page counts (3 and 10) changes the expected numbers in several tests. Its
// total is 0, so a total has to be summed from the records.
class LayoutCacheTest : public KernelTest {
 protected:
  pf::Ref<QVBookLayoutCache> sample() {
    return QVBookLayoutCache::bookLayoutCacheWithTotalPage_htmlLayoutCaches(
        0, {record("ch1.xhtml", {{0, 99}, {100, 180}, {181, 250}}),
            record("ch2.xhtml",
                   {{0, 99},
                    {120, 180},
                    {181, 190},
                    {191, 200},
                    {201, 210},
                    {211, 220},
                    {221, 230},
                    {231, 240},
                    {241, 250},
                    {251, 260}},
                   {{"s1", 3}, {"s2", 7}, {"s1", 9}})});
  }
};

// The look-up compares page ends only. Element 100 is past page 0's end of 99 and not past page
// 1's end of 180, which gives page 1. Element 110 of the second outline gives page 1 the same way,
// though that page starts at 120. Element 251 lies past the last end, 250, and -1 becomes
// 4294967295 when read as unsigned, so both find nothing.
TEST_F(LayoutCacheTest, PageOfAnElement) {
  auto cache = sample();
  struct Case {
    int32_t element;
    uint32_t outline;
    int32_t page;
  };
  const Case cases[] = {
      {100, 0, 1},  {99, 0, 0},  {250, 0, 2},
      {251, 0, -1}, {-1, 0, -1}, {0, 2, -1},  // outline index equal to the number of records
      {110, 1, 1},                            // in the gap between two pages: the next page
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cache->getPageIndexByElementIndex_inOutline(c.element, c.outline), c.page)
        << "element " << c.element << " outline " << c.outline;
  }
}

// "s1" is on pages 3 and 9 and the earlier entry wins, so an index of labels must not let a later
// duplicate overwrite the first. "S1" finds nothing because case counts, and outline 2 is past the
// last record.
TEST_F(LayoutCacheTest, PageOfAnAnchorIsTheFirstExactMatch) {
  auto cache = sample();
  EXPECT_EQ(cache->getPageIndexByAnchor_inOutline("s1", 1), 3);
  EXPECT_EQ(cache->getPageIndexByAnchor_inOutline("s2", 1), 7);
  EXPECT_EQ(cache->getPageIndexByAnchor_inOutline("S1", 1), -1);
  EXPECT_EQ(cache->getPageIndexByAnchor_inOutline("s1", 0), -1);
  EXPECT_EQ(cache->getPageIndexByAnchor_inOutline("s1", 2), -1);
  // A record whose anchors are replaced after a look-up answers with the new ones.
  auto chapter = record("ch.xhtml", {{0, 9}, {10, 19}}, {{"a", 0}});
  // This look-up has to come before setAnchors: it makes the label index, which would still say
  // page 0 for "a" if replacing the anchors did not drop it.
  EXPECT_EQ(chapter->pageOfAnchor("a"), 0);
  chapter->setAnchors({QVAnchor::anchorWithAnchorLabel_pageIndex("b", 1),
                       QVAnchor::anchorWithAnchorLabel_pageIndex("a", 1)});
  EXPECT_EQ(chapter->pageOfAnchor("a"), 1);
  EXPECT_EQ(chapter->pageOfAnchor("b"), 1);
}

TEST_F(LayoutCacheTest, CountsRangesAndTotals) {
  auto cache = sample();
  EXPECT_EQ(cache->getPageCountWithChapterNum(0), 3u);
  EXPECT_EQ(cache->getPageCountWithChapterNum(2), 0u);
  // -7 is a value no look-up returns, so finding it again later shows that a failed call left the
  // outputs alone.
  int32_t start = -7, end = -7;
  EXPECT_TRUE(cache->getPageStartIndex_endIndex_withPageNumber_inOutline(&start, &end, 1, 0));
  EXPECT_EQ(start, 100);
  EXPECT_EQ(end, 180);
  // The successful call overwrote both values; they are set back so that the two failing calls,
  // page 3 of a three-page outline and outline 2 of two, can be seen to write nothing.
  start = end = -7;
  EXPECT_FALSE(cache->getPageStartIndex_endIndex_withPageNumber_inOutline(&start, &end, 3, 0));
  EXPECT_FALSE(cache->getPageStartIndex_endIndex_withPageNumber_inOutline(&start, &end, 0, 2));
  EXPECT_EQ(start, -7);
  // The order of these three lines matters: the plain getter shows 0 until getTotalPageCount sums
  // 3 + 10 pages and stores the 13, which the getter then returns.
  EXPECT_EQ(cache->totalPageCount(), 0u);
  EXPECT_EQ(cache->getTotalPageCount(), 13u);
  EXPECT_EQ(cache->totalPageCount(), 13u);
}

// Pins the exact file name. Any change to how the digest or the style description is written makes
// the caches already on disk unreachable, even when their contents are still good.
TEST_F(LayoutCacheTest, FileNameIsTheDigestAndTheStyle) {
  const std::string book = writeFile("books/a.epub", "book bytes");
  auto style = pf::make<QVPageStyle>();
  style->setNumberOfCharsOneLine(18);
  style->setFontFilePath("/fonts/font.ttf");
  const auto path = QVBookLayoutCache::cachedPathForBook_withPageStyle(book, style);
  ASSERT_TRUE(path.has_value());
  // Only the font's file name, font.ttf, enters the name, not the folder it lies in.
  const std::string expected = pf::Sandbox::cachesPath() + "/BookLayoutCaches/" +
                               pf::md5Hex(pf::Data::fromString("book bytes")) +
                               "-{640, 1136}-{560, 976}-18-{80, 40, 80, 40}-0.000000-font.ttf";
  EXPECT_EQ(*path, expected);

  // The background colour is not part of the name, so styles that differ only in it share one
  // cache file, while one more character on a line (19 for 18) leads to another file.
  auto coloured = pf::make<QVPageStyle>();
  coloured->setNumberOfCharsOneLine(18);
  coloured->setFontFilePath("/fonts/font.ttf");
  coloured->setBackgroundColor(pf::gfx::Color::colorWithHex(0x102030));
  EXPECT_EQ(QVBookLayoutCache::cachedPathForBook_withPageStyle(book, coloured), path);
  coloured->setNumberOfCharsOneLine(19);
  EXPECT_NE(QVBookLayoutCache::cachedPathForBook_withPageStyle(book, coloured), path);
}

TEST_F(LayoutCacheTest, RoundTripThroughTheFile) {
  const std::string book = writeFile("a.epub", "content");
  auto style = pf::make<QVPageStyle>();
  ASSERT_TRUE(sample()->saveForBook_withPageStyle(book, style));
  const auto loaded = QVBookLayoutCache::loadCacheForBook_withPageStyle(book, style);
  ASSERT_NE(loaded, nullptr);
  // The total does not come back from the file; it is 0 after loading and is summed again from the
  // records when asked for below.
  EXPECT_EQ(loaded->totalPageCount(), 0u);
  const auto records = loaded->htmlLayoutCaches();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1]->htmlFile(), "ch2.xhtml");
  EXPECT_EQ(loaded->getPageIndexByElementIndex_inOutline(250, 0), 2);
  EXPECT_EQ(loaded->getPageIndexByAnchor_inOutline("s2", 1), 7);
  EXPECT_EQ(loaded->getTotalPageCount(), 13u);
  EXPECT_TRUE(loaded->matchesOutlines({{"ch1.xhtml", 0, 0}, {"ch2.xhtml", 0, 0}}));

  // A changed book is another book.
  writeFile("a.epub", "content, revised");
  // The new bytes give a new digest and so a new path, where no file exists. The old cache file is
  // not what is rejected here.
  EXPECT_EQ(QVBookLayoutCache::loadCacheForBook_withPageStyle(book, style), nullptr);
}

TEST_F(LayoutCacheTest, DamagedFilesGiveNothing) {
  const std::string book = writeFile("a.epub", "content");
  auto style = pf::make<QVPageStyle>();
  // The path is worked out once and every damaged version is written to it. The book and style
  // stay the same, so each load below arrives at this same file.
  const std::string path = *QVBookLayoutCache::cachedPathForBook_withPageStyle(book, style);
  ASSERT_TRUE(sample()->saveToPath(path));
  const pf::Data good = *pf::Data::contentsOfFile(path);

  auto archiveOf = [](const pf::Value& root) {
    return *pf::KeyedArchiver::archivedDataWithRootObject(root);
  };
  // The record has one page, index 0, but its anchor names page 1. The archive itself decodes, so
  // only the consistency check can refuse it.
  pf::Array oneBadAnchor;
  oneBadAnchor.add(pf::Value(record("ch1.xhtml", {{0, 9}}, {{"s", 1}})));
  // A string stands where a record belongs. It serves twice: as the bare root of an archive, and
  // under "caches" in a root that is otherwise valid.
  pf::Array withAString;
  withAString.add(pf::Value("ch1.xhtml"));
  // The root differs from a loadable one in its version number at most, so a refusal can be put
  // down to that number.
  auto ofVersion = [&](int version) {
    return archiveOf(pf::Dictionary{{"format", "QVBookLayoutCache"},
                                    {"version", version},
                                    {"caches", pf::Array{pf::Value(record("ch1.xhtml", {{0, 9}}))}}});
  };

  struct Case {
    const char* what;
    pf::Data bytes;
  };
  const std::vector<Case> cases = {
      {"empty file", pf::Data()},
      {"truncated", good.subdata(0, good.length() - 5)},
      {"garbage", pf::Data::fromString("QVKA not really an archive")},
      {"the bare record list of another format", archiveOf(pf::Value(withAString))},
      // Version 1 counted elements the old way: its page ranges are wrong now.
      {"a cache made before element counting changed", ofVersion(1)},
      // Version 2 trimmed blanks after unknown tags otherwise, left out
      // pictures that lead nowhere and stopped at the first XML fault.
      {"a cache made before tags and pictures counted by the rules", ofVersion(2)},
      // Version 4 ended a long file's parts where a part filled, not at the
      // next tag.
      {"a cache made before a long file was counted in one pass", ofVersion(4)},
      {"a later version", ofVersion(QVBookLayoutCache::kFormatVersion + 1)},
      {"another format",
       archiveOf(pf::Dictionary{{"format", "Other"},
                                {"version", QVBookLayoutCache::kFormatVersion},
                                {"caches", pf::Array{pf::Value(record("ch1.xhtml", {{0, 9}}))}}})},
      {"a record that is not a record",
       archiveOf(pf::Dictionary{{"format", "QVBookLayoutCache"},
                                {"version", QVBookLayoutCache::kFormatVersion},
                                {"caches", withAString}})},
      {"an anchor beyond the pages",
       archiveOf(pf::Dictionary{{"format", "QVBookLayoutCache"},
                                {"version", QVBookLayoutCache::kFormatVersion},
                                {"caches", oneBadAnchor}})},
  };
  // The same archive in the current version loads: the cases above fail for
  // their version alone.
  ASSERT_TRUE(ofVersion(QVBookLayoutCache::kFormatVersion).writeToFile(path));
  // Without this check, a mistake in the hand-built root, such as a misspelt key, would make the
  // version cases pass for the wrong reason.
  EXPECT_NE(QVBookLayoutCache::loadCacheForBook_withPageStyle(book, style), nullptr);
  for (const Case& c : cases) {
    ASSERT_TRUE(c.bytes.writeToFile(path)) << c.what;
    EXPECT_EQ(QVBookLayoutCache::loadCacheForBook_withPageStyle(book, style), nullptr) << c.what;
  }

  // A flipped byte anywhere (magic, version, length, checksum, payload) is caught.
  for (size_t i : {size_t{0}, size_t{4}, size_t{6}, size_t{10}, size_t{14}, good.length() / 2,
                   good.length() - 1}) {
    // Each round starts from a fresh copy of the good bytes, so exactly one byte is wrong. XOR
    // with a value other than 0 always changes the byte, whatever it held.
    std::vector<uint8_t> bytes(good.bytes(), good.bytes() + good.length());
    bytes[i] ^= 0x5A;
    ASSERT_TRUE(pf::Data(bytes).writeToFile(path));
    EXPECT_EQ(QVBookLayoutCache::loadCacheForBook_withPageStyle(book, style), nullptr)
        << "byte " << i;
  }
}

// Saving reports success and leaves a file, yet loading gives null because there is no record in
// it. A caller must not take a successful save as proof that the next load finds something.
TEST_F(LayoutCacheTest, AnEmptyCacheSavesButDoesNotLoad) {
  const std::string book = writeFile("a.epub", "content");
  auto style = pf::make<QVPageStyle>();
  auto empty = QVBookLayoutCache::bookLayoutCacheWithTotalPage_htmlLayoutCaches(0, {});
  EXPECT_TRUE(empty->saveForBook_withPageStyle(book, style));
  EXPECT_TRUE(pf::FileManager::fileExists(
      *QVBookLayoutCache::cachedPathForBook_withPageStyle(book, style)));
  EXPECT_EQ(QVBookLayoutCache::loadCacheForBook_withPageStyle(book, style), nullptr);
}

TEST_F(LayoutCacheTest, RecordsMustMatchTheOutlines) {
  // Both records carry the same file name, as the chapters of one TXT book do, so only the byte
  // ranges tell them apart. The refusals below cover an outline too few, an end byte off by one,
  // another name and an outline too many.
  auto cache = QVBookLayoutCache::bookLayoutCacheWithTotalPage_htmlLayoutCaches(
      0, {record("book.txt", {{0, 9}}, {}, 0, 100), record("book.txt", {{0, 9}}, {}, 100, 250)});
  EXPECT_TRUE(cache->matchesOutlines({{"book.txt", 0, 100}, {"book.txt", 100, 250}}));
  EXPECT_FALSE(cache->matchesOutlines({{"book.txt", 0, 100}}));
  EXPECT_FALSE(cache->matchesOutlines({{"book.txt", 0, 100}, {"book.txt", 100, 251}}));
  EXPECT_FALSE(cache->matchesOutlines({{"book.txt", 0, 100}, {"other.txt", 100, 250}}));
  EXPECT_FALSE(cache->matchesOutlines(
      {{"book.txt", 0, 100}, {"book.txt", 100, 250}, {"book.txt", 250, 300}}));
}

// The expected digest is that of the files' bytes joined in walk order, without names or
// separators. Byte-wise sorting puts capitals before small letters, so META-INF and OEBPS come
// before mimetype; a walk sorted without regard to case would put mimetype before OEBPS and give
// another digest.
TEST_F(LayoutCacheTest, DigestOfAFolderIgnoresHiddenFilesAndNamesNothingUnreadable) {
  writeFile("book/META-INF/container.xml", "<container/>");
  writeFile("book/OEBPS/ch1.xhtml", "<html>1</html>");
  writeFile("book/mimetype", "application/epub+zip");
  const std::string folder = home() + "/book";
  const auto digest = QVBookLayoutCache::MD5StringWithFileURL(folder);
  ASSERT_TRUE(digest.has_value());
  // Sorted walk: META-INF/container.xml, OEBPS/ch1.xhtml, mimetype.
  EXPECT_EQ(*digest,
            pf::md5Hex(pf::Data::fromString("<container/><html>1</html>application/epub+zip")));

  // One hidden file and one ordinary file inside a hidden folder: the walk has to skip the whole
  // hidden folder, not just names that start with a dot.
  writeFile("book/.DS_Store", "hidden");
  writeFile("book/.git/config", "hidden too");
  EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(folder), digest);
  writeFile("book/OEBPS/ch2.xhtml", "<html>2</html>");
  EXPECT_NE(QVBookLayoutCache::MD5StringWithFileURL(folder), digest);

  EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(home() + "/missing.epub"), std::nullopt);
  EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(""), std::nullopt);
  EXPECT_EQ(
      QVBookLayoutCache::cachedPathForBook_withStyleDescription(home() + "/missing.epub", "style"),
      std::nullopt);
}

// The digest of a file is remembered between look-ups (a count loads and
// saves the cache of one book); a book rewritten in place, even to the same
// size with its old modification time put back, is read again.
TEST_F(LayoutCacheTest, ABookRewrittenInPlaceGetsItsNewDigest) {
  // All three texts are 13 bytes long, so the size never gives a rewrite away.
  const std::string book = writeFile("books/same-size.epub", "first version");
  // Sets the access and modification times to one fixed moment in the past. Both versions then
  // agree in size and modification time, and a digest remembered by those two alone would be given
  // for the wrong content.
  const auto backdate = [&] {
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, book.c_str(), old, 0), 0);
  };
  backdate();
  EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(book),
            pf::md5Hex(pf::Data::fromString("first version")));
  EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(book),
            pf::md5Hex(pf::Data::fromString("first version")));

  writeFile("books/same-size.epub", "other version");
  backdate();
  EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(book),
            pf::md5Hex(pf::Data::fromString("other version")));
  writeFile("books/same-size.epub", "third version");
  EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(book),
            pf::md5Hex(pf::Data::fromString("third version")));
}

// A book's digest is stored for the next run, which takes it without
// reading the book while the file is exactly as it was; a record for the
// file as it was before (another stamp), or a damaged one, is not believed.
// (The shipped book: only a file left alone for a few seconds is stored.)
TEST_F(LayoutCacheTest, TheDigestOfABookIsStoredForTheNextRun) {
  const std::string book = std::string(QV_SOURCE_DIR) + "/resources/books/lunyu.epub";
  const auto digest = pf::md5HexOfFile(book);
  ASSERT_TRUE(digest.has_value());
  // Another test in this process may have left this book's digest remembered. Forgetting it makes
  // the look-up go past the memory, so that a record is there to inspect.
  QVBookLayoutCache::forgetRememberedDigests();
  ASSERT_EQ(QVBookLayoutCache::MD5StringWithFileURL(book), digest);
  ASSERT_TRUE(pf::MainLoop::main().settle());  // the record is written on the digests' queue
  // The record is named by the digest of the book's path, not of its contents, so it can be found
  // before the book has been read.
  const std::string record = *QVBookLayoutCache::cachesFolder() + "/digests/" +
                             pf::md5Hex(pf::Data::fromString(book));
  const auto stored = pf::Data::contentsOfFile(record);
  ASSERT_TRUE(stored.has_value());
  const std::string text(stored->view());
  // 33 is the 32 hex digits and the line break that end the record. What comes before them is kept
  // as the head, to which the test attaches other digests.
  ASSERT_GT(text.size(), 33u);
  ASSERT_EQ(text.substr(text.size() - 33), *digest + "\n");
  const std::string head = text.substr(0, text.size() - 33);

  // A new run takes the stored digest: a record saying another one is believed.
  const std::string planted(32, 'a');
  ASSERT_TRUE(pf::Data::fromString(head + planted + "\n").writeToFile(record));
  QVBookLayoutCache::forgetRememberedDigests();
  EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(book), planted);

  // Not for another stamp (the size one more), nor from a damaged record.
  const size_t sizeAt = head.find(' ', head.find(' ', head.find('\n') + 1) + 1) + 1;
  const size_t sizeEnd = head.find(' ', sizeAt);
  const std::string otherSize =
      head.substr(0, sizeAt) + std::to_string(std::stoll(head.substr(sizeAt, sizeEnd - sizeAt)) + 1) +
      head.substr(sizeEnd);
  // Besides the other size, these are an empty record, a first line alone, a digest without its
  // closing line break, one in capitals, and another format number; substr(10) drops as many
  // characters as "qvdigest 1" has.
  for (const std::string& unbelieved :
       {otherSize + planted + "\n", std::string(), std::string("qvdigest 1\n"), head + planted,
        head + "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n", "qvdigest 2" + head.substr(10) + planted + "\n"}) {
    SCOPED_TRACE(unbelieved);
    ASSERT_TRUE(pf::Data::fromString(unbelieved).writeToFile(record));
    QVBookLayoutCache::forgetRememberedDigests();
    EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(book), digest);
    // The look-up may have queued a new record. Waiting for it keeps a late write from replacing
    // the damaged record that the next round puts there.
    ASSERT_TRUE(pf::MainLoop::main().settle());
  }
  QVBookLayoutCache::forgetRememberedDigests();
}

// A digest started in the background (as opening a book does) is what a
// look-up made while it runs gives; starting it twice, or for a missing book,
// is harmless.
TEST_F(LayoutCacheTest, ALookUpWaitsForTheDigestRunningInTheBackground) {
  const std::string book = std::string(QV_SOURCE_DIR) + "/resources/books/lunyu.epub";
  const auto expected = pf::md5HexOfFile(book);
  ASSERT_TRUE(expected.has_value());
  // The second call comes while the first digest may still be running, and the third has no file
  // to read. The look-ups below must give the right digest whether it is still running, finished
  // or known already.
  QVBookLayoutCache::digestInBackground(book);
  QVBookLayoutCache::digestInBackground(book);
  QVBookLayoutCache::digestInBackground(home() + "/missing.epub");
  EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(book), expected);
  EXPECT_EQ(QVBookLayoutCache::MD5StringWithFileURL(book), expected);
}

TEST_F(LayoutCacheTest, WithoutACachesFolderNothingIsWritten) {
  const std::string book = writeFile("a.epub", "content");
  // An empty home leaves no caches folder, so no path can be formed: the save returns false and
  // the load gives null instead of writing somewhere else.
  pf::Sandbox::setHome("");
  EXPECT_EQ(QVBookLayoutCache::cachesFolder(), std::nullopt);
  EXPECT_FALSE(sample()->saveForBook_withStyleDescription(book, "style"));
  EXPECT_EQ(QVBookLayoutCache::loadCacheForBook_withStyleDescription(book, "style"), nullptr);
  // The home is set for the whole process, so it is put back before the test ends.
  pf::Sandbox::setHome(home());
}

TEST_F(LayoutCacheTest, DeleteAllCachesRemovesTheFolder) {
  const std::string book = writeFile("a.epub", "content");
  ASSERT_TRUE(sample()->saveForBook_withStyleDescription(book, "style"));
  QVBookLayoutCache::deleteAllCaches();
  // The path is spelled out because cachesFolder() would create the missing folder and defeat the
  // check. For the same reason this comes before the load, which asks for the folder again.
  EXPECT_FALSE(pf::FileManager::fileExists(pf::Sandbox::cachesPath() + "/BookLayoutCaches"));
  EXPECT_EQ(QVBookLayoutCache::loadCacheForBook_withStyleDescription(book, "style"), nullptr);
}

// A count works out its cache path when it starts and saves there when it
// ends; every cache may have been deleted in between.
TEST_F(LayoutCacheTest, ASaveToAPathWorkedOutEarlierMakesTheFolderAgain) {
  const std::string book = writeFile("a.epub", "content");
  // Working out the path also creates the folder, so the deletion that follows really takes away
  // the place the path points to.
  const auto path = QVBookLayoutCache::cachedPathForBook_withStyleDescription(book, "style");
  ASSERT_TRUE(path);
  QVBookLayoutCache::deleteAllCaches();
  ASSERT_TRUE(sample()->saveToCachePath(*path));
  const auto loaded = QVBookLayoutCache::loadCacheForBook_withStyleDescription(book, "style");
  ASSERT_NE(loaded, nullptr);
  // Ten pages in the second record show that the sample's contents arrived, not merely a file.
  EXPECT_EQ(loaded->getPageCountWithChapterNum(1), 10u);

  // A path outside the caches folder is not made.
  const std::string elsewhere = home() + "/not/made/cache";
  // The folder is made again only for a path inside the caches folder; here the write fails. The
  // check after it looks at the topmost missing folder, so even a partly created path would be
  // noticed.
  EXPECT_FALSE(sample()->saveToCachePath(elsewhere));
  EXPECT_FALSE(pf::FileManager::fileExists(home() + "/not"));
}

}  // namespace

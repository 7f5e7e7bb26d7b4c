/*
 * Checks the text readers and the EPUB writer on small inputs in a temporary directory, and then
 * the shared seed as it lies on disk. The helpers at the top read written files back: minizip
 * lists an EPUB's entries, iconv turns GBK into UTF-8, and the PNG header gives a cover's size.
 * ScratchTest gives each test its own directory and removes it afterwards. SeedTest makes the
 * shared seed once for its suite and loads a Catalog anew for each test.
 */
#include "tools/bookstore/seed.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <minizip/unzip.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/bookstore/catalog.h"
#include "tools/bookstore/pictures.h"
#include "tools/bookstore/text_util.h"

namespace bookstore {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Entry {
  std::string name;
  bool stored = false;
  std::string bytes;
};

// The entries of a ZIP file in their order.
std::vector<Entry> zipEntries(const std::string& path) {
  std::vector<Entry> entries;
  unzFile zip = unzOpen(path.c_str());
  if (!zip) return entries;
  for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
    unz_file_info info;
    char name[512];
    unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    // The buffer takes its size from the entry's header before the read. Method 0 is ZIP's way of
    // storing bytes uncompressed.
    Entry entry{name, info.compression_method == 0, std::string(info.uncompressed_size, '\0')};
    unzOpenCurrentFile(zip);
    unzReadCurrentFile(zip, entry.bytes.data(), unsigned(entry.bytes.size()));
    unzCloseCurrentFile(zip);
    entries.push_back(std::move(entry));
  }
  unzClose(zip);
  return entries;
}

// Points into entries, so the vector has to outlive the result; a temporary serves where the
// pointer is just tested for null.
const Entry* entryNamed(const std::vector<Entry>& entries, const std::string& name) {
  for (const auto& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Width and height from a PNG's header.
std::pair<int, int> pngSize(const std::string& png) {
  // The signature takes 8 bytes and the first chunk's length and type another 8, so the width sits
  // at 16 and the height at 20, ending at byte 24. Other input counts as 0 by 0.
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    // char may be signed; without the casts a byte of 0x80 or more would be sign-extended and
    // spill into the higher bits.
    return (uint8_t(png[at]) << 24) | (uint8_t(png[at + 1]) << 16) | (uint8_t(png[at + 2]) << 8) | uint8_t(png[at + 3]);
  };
  return {be32(16), be32(20)};
}

std::string gbkToUTF8(std::string gbk) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  // A two-byte GBK character takes at most three bytes in UTF-8, so twice the input is room
  // enough: 100 bytes hold at most 50 of them, or 150 bytes against 216.
  std::string out(gbk.size() * 2 + 16, '\0');
  char* in = gbk.data();
  size_t inLeft = gbk.size();
  char* to = out.data();
  size_t outLeft = out.size();
  const bool whole = iconv(cd, &in, &inLeft, &to, &outLeft) != size_t(-1);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return whole ? out : "<not GBK>";
}

class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real name
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "bookstore-seed-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the text is flushed before
    // the path is returned.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    return dir_ + "/" + name;
  }
  std::string dir_;
};

TEST_F(ScratchTest, SourceTextsKeepChaptersAndParagraphsAndDropNotesAndPictures) {
  const auto text = readSourceText(std::string(QV_SOURCE_DIR) + "/resources/books/lunyu-src/lunyu.md");
  ASSERT_TRUE(text);
  // The name from the front matter; the catalogue shows the store's title, 论语, instead.
  EXPECT_EQ(text->title, "论语（选）");
  EXPECT_EQ(text->author, "孔子弟子及再传弟子");
  ASSERT_EQ(text->chapters.size(), 3u);
  EXPECT_EQ(text->chapters[0].title, "学而第一");
  EXPECT_EQ(text->chapters[0].paragraphs.front(),
            "子曰：“学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，不亦君子乎？”");
  for (const auto& chapter : text->chapters) {
    for (const auto& paragraph : chapter.paragraphs) {
      EXPECT_EQ(paragraph.find("[^"), std::string::npos) << paragraph;
      EXPECT_EQ(paragraph.find("!["), std::string::npos) << paragraph;
    }
  }
  // Last but one: the heading stays a paragraph of its own, "## " included, with one paragraph
  // after it.
  EXPECT_EQ(text->chapters[2].paragraphs.at(text->chapters[2].paragraphs.size() - 2), "## 附：英文对照");

  // A front matter alone is not enough: the line after it comes before any "# " line and is
  // dropped.
  EXPECT_FALSE(readSourceText(write("empty.md", "---\ntitle: x\n---\nno chapter\n")));
  EXPECT_FALSE(readSourceText(dir_ + "/missing.md"));
}

TEST_F(ScratchTest, PoemsLoseTheirColoursPrefixesAndDates) {
  // Between them the entries cover a title with and without prefix, both colon forms, dates after
  // a name, a blank line inside a poem and an entry too short to count.
  const std::string path = write("poems.u8",
                                 "\x1b[32m《送别》\x1b[m\n\x1b[33m作者：王维\x1b[m\n下马饮君酒，问君何所之。\n%\n"
                                 "\x1b[32m题目:《寒食》\x1b[m\n\x1b[33m作者:王禹偁（９５４－１００１）\x1b[m\n今年寒食在商山，\n\n山里风光亦可怜。\n%\n"
                                 "只有一行\n%\n");
  const auto poems = readPoems(path, 10);
  ASSERT_EQ(poems.size(), 2u) << "an entry without title, author and lines is skipped";
  EXPECT_EQ(poems[0].title, "送别");
  EXPECT_EQ(poems[0].author, "王维");
  EXPECT_EQ(poems[1].title, "寒食");
  EXPECT_EQ(poems[1].author, "王禹偁");
  EXPECT_EQ(poems[1].lines, (std::vector<std::string>{"今年寒食在商山，", "山里风光亦可怜。"}));
  EXPECT_EQ(readPoems(path, 1).size(), 1u);
}

TEST_F(ScratchTest, EpubsAreEpubTwoPackagesWrittenTheSameEveryTime) {
  EpubBook book;
  book.identifier = "urn:quorvina:1";
  book.title = "A & B <书>";
  book.author = "某人";
  book.chapters = {{"第一章", {"甲", "## 小题", "乙"}}, {"第二章", {"丙"}}};
  book.coverPng = drawCoverPng("A", "B", 1, 30, 40);
  std::string error;
  ASSERT_TRUE(writeEpub(book, dir_ + "/a.epub", &error)) << error;
  ASSERT_TRUE(writeEpub(book, dir_ + "/b.epub", &error)) << error;
  // A time of writing stored in the archive could make these differ.
  EXPECT_EQ(readAll(dir_ + "/a.epub"), readAll(dir_ + "/b.epub"));

  const auto entries = zipEntries(dir_ + "/a.epub");
  ASSERT_FALSE(entries.empty());
  // EPUB readers recognise the format by this entry, which has to be first and uncompressed.
  EXPECT_EQ(entries[0].name, "mimetype");
  EXPECT_TRUE(entries[0].stored);
  EXPECT_EQ(entries[0].bytes, "application/epub+zip");
  const Entry* container = entryNamed(entries, "META-INF/container.xml");
  ASSERT_TRUE(container);
  EXPECT_NE(container->bytes.find("full-path=\"OEBPS/content.opf\""), std::string::npos);
  const Entry* opf = entryNamed(entries, "OEBPS/content.opf");
  ASSERT_TRUE(opf);
  EXPECT_NE(opf->bytes.find("version=\"2.0\""), std::string::npos);
  EXPECT_NE(opf->bytes.find("<dc:title>A &amp; B &lt;书&gt;</dc:title>"), std::string::npos);
  EXPECT_LT(opf->bytes.find("idref=\"c1\""), opf->bytes.find("idref=\"c2\""));
  EXPECT_NE(opf->bytes.find("name=\"cover\""), std::string::npos);
  const Entry* first = entryNamed(entries, "OEBPS/chapter001.xhtml");
  ASSERT_TRUE(first);
  EXPECT_NE(first->bytes.find("<h2>小题</h2>"), std::string::npos);
  EXPECT_TRUE(entryNamed(entries, "OEBPS/toc.ncx"));
  EXPECT_TRUE(entryNamed(entries, "OEBPS/cover.png"));
}

// The shared seed, as every BookstoreTest reads it.
class SeedTest : public ::testing::Test {
 protected:
  // Runs once before the suite's tests; a seed of the current version left by an earlier run is
  // used as it is.
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(ensureSeed(defaultSeedSources(), std::string(QV_BOOKSTORE_SEED_DIR), &error)) << error;
  }
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(catalog_.load(std::string(QV_BOOKSTORE_SEED_DIR), &error)) << error;
  }
  std::string root() const { return std::string(QV_BOOKSTORE_SEED_DIR); }
  Catalog catalog_;
};

TEST_F(SeedTest, TheStoresBooksCarryTheirPricesAndProducts) {
  const Book* lunyu = catalog_.book(10001);
  ASSERT_TRUE(lunyu);
  EXPECT_EQ(lunyu->bookName, "论语");
  EXPECT_EQ(lunyu->record["iosPrice"], 100);
  EXPECT_EQ(lunyu->iapProductIds, (std::vector<std::string>{"iPhone_ebook_10001_001", "iPhone_ebook_10001_002"}));
  EXPECT_EQ(catalog_.productForIapIdentifier("iPhone_ebook_10004_002"), 10004);
  EXPECT_EQ(catalog_.book(10004)->record["iosPrice"], 1200);
  EXPECT_TRUE(catalog_.book(10005)->free);
  EXPECT_TRUE(catalog_.book(10006)->borrowable);
  EXPECT_EQ(catalog_.books().size(), 6u + 100u) << "the store's books and the fillers";
  EXPECT_EQ(catalog_.book(20001)->chapters.size(), 1u);
  // Chapter texts lie beside the catalogue.
  const std::string firstChapter = readAll(root() + "/catalog/" + lunyu->chapters[0].textFile);
  EXPECT_EQ(firstChapter.rfind("学而第一\n", 0), 0u);
  // The same seed twice: nothing is redone.
  const auto written = fs::last_write_time(Catalog::catalogFile(root()));
  std::string error;
  ASSERT_TRUE(ensureSeed(defaultSeedSources(), root(), &error)) << error;
  // seedInto rewrites the catalogue when it runs through, so an unchanged time shows that
  // ensureSeed returned without it.
  EXPECT_EQ(fs::last_write_time(Catalog::catalogFile(root())), written);
}

TEST_F(SeedTest, EachBookHasItsWholeFileSampleCoversAndCopies) {
  // This book is copied, not written from its chapters, so it equals its source byte for byte.
  EXPECT_EQ(readAll(Catalog::wholePath(root(), 10001)),
            readAll(std::string(QV_SOURCE_DIR) + "/resources/books/lunyu.epub"));
  const auto sample = zipEntries(Catalog::samplePath(root(), 10002));
  EXPECT_TRUE(entryNamed(sample, "OEBPS/chapter001.xhtml"));
  EXPECT_FALSE(entryNamed(sample, "OEBPS/chapter002.xhtml")) << "a sample is the first chapter";
  EXPECT_TRUE(entryNamed(zipEntries(Catalog::wholePath(root(), 10002)), "OEBPS/chapter003.xhtml"));
  EXPECT_EQ(catalog_.book(10002)->record["freeEpubSize"], int64_t(fs::file_size(Catalog::samplePath(root(), 10002))));

  // A store book and the last of the hundred fillers.
  for (int64_t id : {int64_t(10001), int64_t(20100)}) {
    for (const auto& size : Catalog::coverSizes()) {
      const auto png = readAll(root() + Catalog::coverPath(id, size.letter));
      EXPECT_EQ(pngSize(png), std::make_pair(size.width, size.height)) << id << " " << size.letter;
    }
  }
  const std::string utf8 = readAll(root() + "/files/txt/10003.txt");
  EXPECT_NE(utf8.find("道可道，非常道"), std::string::npos);
  const std::string gbk = readAll(root() + "/files/txt/10003-gbk.txt");
  EXPECT_NE(gbk, utf8);
  // The way back gives the same text, so no character was lost in GBK.
  EXPECT_EQ(gbkToUTF8(gbk), utf8);
  EXPECT_EQ(readAll(root() + "/files/pdf/10003.pdf").rfind("%PDF-", 0), 0u);
}

}  // namespace
}  // namespace bookstore

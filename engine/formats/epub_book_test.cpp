/*
 * Writes small books to a temporary folder, opens them through CEpubBook, and compares the reading
 * order, style sheets, contents entries and headings with what the sources should give. The
 * fixture turns a map of entry names to contents into a folder or an archive, so one set of files
 * can be tried in both forms, and dump() cuts off the book's root to make the two comparable.
 * Later tests run the three parsing readers directly, each beside a subclass that refuses the fast
 * read, and expect equal results. Tests share no files: the fixture makes a new folder for each
 * and deletes it afterwards.
 */
#include "engine/formats/epub_book.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_file.h"
#include "engine/base/zl_zip_entry_cache.h"

namespace {

// Goes by the array's length and not by a terminator, and converts one 16-bit unit at a time.
std::string utf8(const DynamicArray<unsigned short>& text) {
  std::string out;
  for (int i = 0; i < text.length; ++i) appendCodePointAsUtf8(out, text.data[i]);
  return out;
}

// The first rootfile has no full-path and must be passed over, the second is the one to take, and
// the third shows that reading stops there. A book with this container therefore has its package
// at OEBPS/content.opf.
const char* kContainer =
    "<?xml version=\"1.0\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
    "<rootfiles><rootfile media-type=\"application/oebps-package+xml\"/>"
    "<rootfile full-path=\"OEBPS/content.opf\"/><rootfile full-path=\"other.opf\"/>"
    "</rootfiles></container>";

// The manifest is given as its items alone, but the spine with its own tags, so that a test can
// set the toc attribute or close the spine and open another. The guide at the end holds an itemref
// for "c1" that must not reach the reading order, because it stands outside the spine.
std::string package(const std::string& manifest, const std::string& spine) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
         "<metadata/><manifest>" + manifest + "</manifest>" + spine +
         "<guide><reference href=\"x.xhtml\"/><itemref idref=\"c1\"/></guide></package>";
}

// Takes only what goes inside navMap. The text is not checked for balance, so tests can pass
// entries that are never closed or tags that do not match.
std::string ncx(const std::string& navMap) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><navMap>" +
         navMap + "</navMap></ncx>";
}

// Writes a book as a folder and, on request, zips the same files.
class EpubBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv_epub_XXXXXX";
    // mkdtemp replaces the X's in the array itself, which is why the pattern is a local array and
    // not a string literal. A failed assertion here keeps the test body from running with an empty
    // dir_.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The cache is reached through a static call and does not belong to one test, so it is emptied
    // before the archives it may have entries of are deleted.
    ZLZipEntryCache::clearCache();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Returns the folder path.
  std::string writeFolder(const std::string& name, const std::map<std::string, std::string>& files) {
    const std::string root = dir_ + "/" + name;
    for (const auto& [entry, content] : files) {
      const std::string path = root + "/" + entry;
      // An entry such as "OEBPS/Text/c2.xhtml" needs two folders below the root before its file
      // can be created. For an entry at the top, such as "quorvina", the parent is the root
      // itself, which is made here as well.
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before zip or a reader looks at it. Binary mode keeps line ends such as "\r\n" as given.
      std::ofstream(path, std::ios::binary) << content;
    }
    return root;
  }
  // Returns the archive path.
  std::string writeZip(const std::string& name, const std::map<std::string, std::string>& files) {
    // The ".d" keeps the files to be zipped apart from a folder book of the same name: "book"
    // becomes "book.d" and "book.epub", beside the "book" that writeFolder makes. Tests rely on
    // this when they write both forms under one name.
    const std::string folder = writeFolder(name + ".d", files);
    const std::string archive = dir_ + "/" + name + ".epub";
    // zip runs from inside the folder so that entry names start at the book's root,
    // "OEBPS/content.opf" and not "book.d/OEBPS/content.opf". The archive path is absolute, as
    // dir_ is, so it still holds after the cd.
    const int rc = std::system(("cd '" + folder + "' && zip -qXr '" + archive + "' .").c_str());
    EXPECT_EQ(rc, 0);
    return archive;
  }

  std::string dir_;
};

// The common book of these tests, with one example of each spine rule: "c1b" is the file of "c1"
// with a fragment, "nosuch" has no item, "gone" has an item but no file, and the last itemref has
// no idref. In the table of contents the playOrder of 9 must be ignored, "sec%203" decodes to "sec
// 3", and the last entry has no label.
std::map<std::string, std::string> sampleBook() {
  return {
      {"META-INF/container.xml", kContainer},
      {"quorvina", "version=1.4\r\n"},
      {"OEBPS/content.opf",
       package("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
               "<item id=\"css1\" href=\"Styles/a.css\" media-type=\"text/css\"/>"
               "<item id=\"css2\" href=\"Styles/b.css\" media-type=\"text/css\"/>"
               "<item id=\"css3\" href=\"Styles/c.css\" media-type=\"TEXT/CSS\"/>"
               "<item id=\"c1\" href=\"Text/chapter%201.xhtml\" media-type=\"application/xhtml+xml\"/>"
               "<item id=\"c1b\" href=\"Text/chapter%201.xhtml#part2\"/>"
               "<item id=\"pay\" href=\"Text/paytip.html\"/>"
               "<item id=\"c2\" href=\"Text/../Text/./c2.xhtml\"/>"
               "<item id=\"gone\" href=\"Text/missing.xhtml\"/>"
               "<item id=\"nohref\"/>",
               "<spine toc=\"ncx\"><itemref idref=\"c1\"/><itemref idref=\"pay\"/>"
               "<itemref idref=\"c1b\"/><itemref idref=\"nosuch\"/><itemref idref=\"c2\"/>"
               "<itemref idref=\"gone\"/><itemref idref=\"c1\"/><itemref/></spine>")},
      {"OEBPS/toc.ncx",
       ncx("<navPoint playOrder=\"9\"><navLabel><text>One &amp; "
           "\xE4\xB8\x80</text></navLabel><content src=\"Text/chapter%201.xhtml\"/>"
           "<ncx:navPoint><navLabel><text>Nested</text></navLabel>"
           "<content src=\"Text/chapter%201.xhtml#sec%203\"/></ncx:navPoint>"
           "</navPoint>"
           "<navPoint><content src=\"Text/c2.xhtml\"/></navPoint>")},
      {"OEBPS/Text/chapter 1.xhtml", "<html/>"},
      {"OEBPS/Text/c2.xhtml", "<html/>"},
      {"OEBPS/Text/paytip.html", "<html/>"},
      {"OEBPS/Styles/a.css", "p{}"},
      {"OEBPS/Styles/b.css", "p{}"},
  };
}

// A book's results as plain strings without the root, so that one expected value serves the folder
// and the archive.
struct Dump {
  std::vector<std::string> spine;
  std::string css;
  std::vector<std::string> cssPaths;
  std::vector<std::string> toc;  // "order level label -> src#fragment"
};

Dump dump(const CEpubBook& book) {
  const std::string& root = book.bookRoot();
  // A path that does not start with the root gets a "!" in front, so a wrong root shows up in the
  // comparison instead of being cut blindly. An empty path has no root either and comes out as
  // "!", which is why tests for an absent style sheet ask the book itself.
  auto strip = [&root](const std::string& path) {
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : "!" + path;
  };
  Dump d;
  for (const std::string& path : book.spine()) d.spine.push_back(strip(path));
  d.css = strip(book.cssPath());
  for (const std::string& path : book.cssPaths()) d.cssPaths.push_back(strip(path));
  for (const auto& [order, point] : book.navPoints()) {
    // The map's key and the number inside the entry must agree, since callers may use either one.
    EXPECT_EQ(order, point.playOrder);
    d.toc.push_back(std::to_string(order) + " " + std::to_string(point.level) + " " +
                    utf8(point.label) + " -> " + strip(point.src) + "#" + point.fragment);
  }
  return d;
}

TEST_F(EpubBookTest, ReadsZippedAndUnpackedBookAlike) {
  const std::string folder = writeFolder("book", sampleBook());
  const std::string archive = writeZip("book", sampleBook());
  for (const std::string& path : {folder, archive}) {
    CEpubBook book;
    ASSERT_EQ(book.open(path.c_str()), 1) << path;
    // The marker's text is "version=1.4\r\n", so this also shows that the line end is not taken
    // into the version.
    EXPECT_EQ(book.formatVersion(), "1.4");
    EXPECT_EQ(book.opfPath(), book.bookRoot() + "OEBPS/content.opf");
    EXPECT_EQ(book.opfDirectory(), book.bookRoot() + "OEBPS/");
    EXPECT_EQ(book.ncxPath(), book.bookRoot() + "OEBPS/toc.ncx");
    const Dump d = dump(book);
    // Repeats, a fragment-only variant, "paytip" and unknown ids are dropped;
    // a missing file stays (the kernels mark it when they open it).
    EXPECT_EQ(d.spine, (std::vector<std::string>{"OEBPS/Text/chapter 1.xhtml",
                                                 "OEBPS/Text/c2.xhtml",
                                                 "OEBPS/Text/missing.xhtml"}));
    EXPECT_EQ(d.css, "OEBPS/Styles/b.css");  // the last "text/css", not "TEXT/CSS"
    EXPECT_EQ(d.cssPaths, (std::vector<std::string>{"OEBPS/Styles/a.css", "OEBPS/Styles/b.css"}));
    // The numbers come from counting: the first entry is 0 although its playOrder says 9, and the
    // nested one is 1 at level 1. An entry without a label gets "..." as its text.
    EXPECT_EQ(d.toc, (std::vector<std::string>{
                         "0 0 One & \xE4\xB8\x80 -> OEBPS/Text/chapter 1.xhtml#",
                         "1 1 Nested -> OEBPS/Text/chapter 1.xhtml#sec 3",
                         "2 0 ... -> OEBPS/Text/c2.xhtml#",
                     }));
  }
}

TEST_F(EpubBookTest, TagCaseAndPrefixRules) {
  struct Case {
    const char* what;
    std::string opfBody;  // manifest + spine
    std::string navMap;
    size_t spine;
    size_t toc;
  };
  const std::string item = "<item id=\"a\" href=\"a.xhtml\"/>";
  const std::string nav = "<navPoint><content src=\"a.xhtml\"/></navPoint>";
  // Each row changes one thing from the plain one. With a prefixed manifest no item is known, so
  // the spine's reference and its toc id both lead nowhere and the two counts are 0. With IDREF in
  // capitals only the spine is lost, since the lower-case toc attribute still finds the NCX file.
  const Case cases[] = {
      {"plain", "<manifest>" + item + "</manifest><spine toc=\"n\"><itemref idref=\"a\"/></spine>",
       nav, 1, 1},
      {"package tags in capitals",
       "<MANIFEST><Item id=\"a\" href=\"a.xhtml\"/></MANIFEST><SPINE toc=\"n\"><ITEMREF idref=\"a\"/></SPINE>",
       nav, 1, 1},
      {"prefixed package tags are not ours",
       "<opf:manifest>" + item + "</opf:manifest><spine toc=\"n\"><itemref idref=\"a\"/></spine>",
       nav, 0, 0},
      {"prefixed NCX tags",
       "<manifest>" + item + "</manifest><spine toc=\"n\"><itemref idref=\"a\"/></spine>",
       "<ncx:navPoint><ncx:content src=\"a.xhtml\"/></ncx:navPoint>", 1, 1},
      {"NCX tags are case-sensitive",
       "<manifest>" + item + "</manifest><spine toc=\"n\"><itemref idref=\"a\"/></spine>",
       "<NavPoint><content src=\"a.xhtml\"/></NavPoint>", 1, 0},
      {"attribute names are case-sensitive",
       "<manifest><item ID=\"a\" href=\"a.xhtml\"/>" + item +
           "</manifest><spine toc=\"n\"><itemref IDREF=\"a\"/></spine>",
       nav, 0, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "case" + std::to_string(n++);
    // The first "</" in each body is the end tag of its manifest, whatever its case or prefix, so
    // the NCX item goes in as the manifest's last item. In the prefixed row it is thereby ignored
    // together with the rest.
    const std::string opfBody =
        "<package>" +
        std::string(c.opfBody).insert(c.opfBody.find("</") , "<item id=\"n\" href=\"t.ncx\"/>") +
        "</package>";
    const std::string folder = writeFolder(
        name, {{"META-INF/container.xml", kContainer},
               {"OEBPS/content.opf", opfBody},
               {"OEBPS/t.ncx", ncx(c.navMap)},
               {"OEBPS/a.xhtml", "<html/>"}});
    CEpubBook book;
    // The result is not checked, because two of the rows leave the spine empty and open() then
    // returns 0. The readers' results can still be asked for: the last row has no spine but one
    // contents entry.
    book.open(folder.c_str());
    EXPECT_EQ(book.spine().size(), c.spine) << c.what;
    EXPECT_EQ(book.navPoints().size(), c.toc) << c.what;
  }
}

// A spine of hundreds of files, each named again further on, by its own id or
// by a second item of the same file: the first mention of a file keeps its
// place and says whether it is linear, wherever the attributes stand. The
// package names its first files in a manifest and spine of their own, so the
// spine goes on growing past the room the first manifest gave it.
TEST_F(EpubBookTest, ALongSpineKeepsTheFirstMentionOfEachFile) {
  const int kFiles = 300;
  const int kFirstPart = 10;
  std::map<std::string, std::string> files = {{"META-INF/container.xml", kContainer}};
  std::string manifest;
  std::string firstManifest;
  const auto file = [](int i) { return "t/c" + std::to_string(i) + ".xhtml"; };
  const auto ref = [](const std::string& id, bool nonLinear) {
    return nonLinear ? "<itemref linear=\"no\" idref=\"" + id + "\"/>"
                     : "<itemref idref=\"" + id + "\"/>";
  };
  for (int i = 0; i < kFiles; ++i) {
    const std::string n = std::to_string(i);
    std::string& items = i < kFirstPart ? firstManifest : manifest;
    items += "<item href=\"" + file(i) + "\" media-type=\"application/xhtml+xml\" id=\"c" + n +
             "\"/>";
    // Every seventh file gets a second id whose href carries a fragment. The fragment is no part
    // of the path, so "alias21" and "c21" name the same file.
    if (i % 7 == 0) items += "<item id=\"alias" + n + "\" href=\"" + file(i) + "#top\"/>";
    files["OEBPS/" + file(i)] = "<html/>";
  }
  std::string spine = "<spine>";
  for (int i = 0; i < kFiles; ++i) {
    // Before file 10 the first spine ends, and a second manifest and spine follow. Each item
    // therefore still stands before the references to it.
    if (i == kFirstPart) spine += "</spine><manifest>" + manifest + "</manifest><spine>";
    // Files whose number is a multiple of 5 are non-linear, written in two ways: 5, 15, 25 have
    // the linear attribute after idref, while 0, 10, 20 go through ref(), which puts it first.
    spine += i % 10 == 5 ? "<itemref idref=\"c" + std::to_string(i) + "\" linear=\"no\"/>"
                         : ref("c" + std::to_string(i), i % 5 == 0);
    // An earlier file again, marked otherwise: the mark is not taken.
    const int again = i / 2;
    // For i = 21 the repeat is file 10, first marked non-linear and now named as linear; for i =
    // 42 it is file 21, named through its alias and now marked "no". File 0 is left out because i
    // / 2 would be the file just written, not an earlier one.
    if (i % 3 == 0 && i > 0) {
      spine += ref((again % 7 == 0 ? "alias" : "c") + std::to_string(again), again % 5 != 0);
    }
  }
  // Names files 299, 288, 277 and so on down to 2 once more after the whole spine is known, all
  // marked "no". File 299 was linear at its first mention and must stay so.
  for (int i = kFiles - 1; i >= 0; i -= 11) spine += ref("c" + std::to_string(i), true);
  spine += "</spine>";
  files["OEBPS/content.opf"] = package(firstManifest, spine);

  for (const std::string& path : {writeFolder("long-spine", files), writeZip("long-spine", files)}) {
    CEpubBook book;
    ASSERT_EQ(book.open(path.c_str()), 1) << path;
    // An assertion and not an expectation, because the loop below indexes the spine up to this
    // length.
    ASSERT_EQ(book.spine().size(), static_cast<size_t>(kFiles)) << path;
    for (int i = 0; i < kFiles; ++i) {
      const std::string& got = book.spine()[static_cast<size_t>(i)];
      EXPECT_EQ(got, book.bookRoot() + "OEBPS/" + file(i)) << path;
      // Only the first mention counts, so the answer depends on the file's number alone, although
      // many files were named again with the opposite mark.
      EXPECT_EQ(book.isLinear(got), i % 5 != 0) << path << " " << i;
    }
  }
}

TEST_F(EpubBookTest, NothingOutsideTheBookIsNamed) {
  // The file really exists beside the book's folder. From OEBPS/, "../../secret.xhtml" leads
  // exactly to it, so a reader that merely joined the paths would find it, and the test would not
  // pass just because nothing was there.
  const std::string outside = dir_ + "/secret.xhtml";
  std::ofstream(outside) << "<html/>";
  std::map<std::string, std::string> files = {
      {"META-INF/container.xml", kContainer},
      {"OEBPS/content.opf",
       package("<item id=\"n\" href=\"toc.ncx\"/><item id=\"ok\" href=\"ok.xhtml\"/>"
               "<item id=\"up\" href=\"../../secret.xhtml\"/>"
               "<item id=\"abs\" href=\"" + outside + "\"/>"
               "<item id=\"link\" href=\"link.xhtml\"/>"
               "<item id=\"css\" href=\"../../x.css\" media-type=\"text/css\"/>",
               "<spine toc=\"n\"><itemref idref=\"up\"/><itemref idref=\"abs\"/>"
               "<itemref idref=\"link\"/><itemref idref=\"ok\"/></spine>")},
      {"OEBPS/toc.ncx", ncx("<navPoint><content src=\"../../secret.xhtml#x\"/></navPoint>"
                            "<navPoint><content src=\"link.xhtml\"/></navPoint>"
                            "<navPoint><content src=\"ok.xhtml\"/></navPoint>")},
      {"OEBPS/ok.xhtml", "<html/>"},
  };
  const std::string folder = writeFolder("folder", files);
  // The link is added to the folder book only. writeZip below writes the same map into a folder of
  // its own, so the archive has no entry named link.xhtml at all.
  ASSERT_EQ(symlink(outside.c_str(), (folder + "/OEBPS/link.xhtml").c_str()), 0);
  const std::string archive = writeZip("zipped", files);

  for (const std::string& path : {folder, archive}) {
    QVLogCapture log;
    CEpubBook book;
    ASSERT_EQ(book.open(path.c_str()), 1) << path;
    const Dump d = dump(book);
    const bool zipped = path == archive;
    // In the archive "link.xhtml" is a missing entry, harmless; in the folder
    // it is a link out of the book and is dropped.
    const std::vector<std::string> expected =
        zipped ? std::vector<std::string>{"OEBPS/link.xhtml", "OEBPS/ok.xhtml"}
               : std::vector<std::string>{"OEBPS/ok.xhtml"};
    EXPECT_EQ(d.spine, expected) << path;
    EXPECT_EQ(book.cssPath(), "");
    ASSERT_EQ(d.toc.size(), zipped ? 2u : 1u) << path;
    // The last entry has number 2 in both forms. A dropped entry leaves a gap and the ones after
    // it are not renumbered: the folder keeps only entry 2, the archive entries 1 and 2.
    EXPECT_EQ(d.toc.back(), "2 0 ... -> OEBPS/ok.xhtml#");
    EXPECT_TRUE(log.contains("leaves the book")) << path;
    // The public call follows the same rule as the readers: an empty string for a reference that
    // leaves the book, a full path for one that stays in it.
    EXPECT_EQ(book.resolvePath(book.opfPath(), "../../secret.xhtml"), "");
    EXPECT_EQ(book.resolvePath(book.opfPath(), "ok.xhtml"), book.bookRoot() + "OEBPS/ok.xhtml");
  }
}

TEST_F(EpubBookTest, FailuresAreReportedAsZero) {
  const std::string validOpf =
      package("<item id=\"a\" href=\"a.xhtml\"/>", "<spine><itemref idref=\"a\"/></spine>");
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
  };
  // Each row breaks the chain from container to package to spine at a later link. The first has a
  // valid package in the usual place, which must not be found without a container naming it.
  const Case cases[] = {
      {"no container", {{"OEBPS/content.opf", validOpf}}},
      {"container without full-path",
       {{"META-INF/container.xml", "<container><rootfile/></container>"},
        {"OEBPS/content.opf", validOpf}}},
      {"rootfile leaving the book",
       {{"META-INF/container.xml", "<container><rootfile full-path=\"../x.opf\"/></container>"}}},
      {"missing package", {{"META-INF/container.xml", kContainer}}},
      {"malformed package",
       {{"META-INF/container.xml", kContainer}, {"OEBPS/content.opf", "<package><manifest><item"}}},
      {"empty spine",
       {{"META-INF/container.xml", kContainer},
        {"OEBPS/content.opf", package("<item id=\"a\" href=\"a.xhtml\"/>", "<spine/>")}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = std::string("f").append(std::to_string(n++));
    // Each form is opened by a new CEpubBook, so no result can come from the row before. The
    // folder "f0" and the archive made from "f0.d" do not get in each other's way.
    EXPECT_EQ(CEpubBook().open(writeFolder(name, c.files).c_str()), 0) << c.what;
    EXPECT_EQ(CEpubBook().open(writeZip(name, c.files).c_str()), 0) << c.what;
  }
  // One object goes through all the failures that follow, so each open() also starts from whatever
  // the failed one before it left behind.
  CEpubBook book;
  EXPECT_EQ(book.open(nullptr), 0);
  EXPECT_EQ(book.open((dir_ + "/nothing.epub").c_str()), 0);
  std::ofstream(dir_ + "/plain.txt") << "not a book";
  EXPECT_EQ(book.open((dir_ + "/plain.txt").c_str()), 0);
  // Starts with the letters of a zip signature but has no archive behind them, so the first two
  // bytes alone must not be enough to pass.
  std::ofstream(dir_ + "/garbage.epub") << "PK but not really a zip archive";
  EXPECT_EQ(book.open((dir_ + "/garbage.epub").c_str()), 0);
  EXPECT_TRUE(book.spine().empty());
}

TEST_F(EpubBookTest, OpeningAgainStartsAfresh) {
  // The first book is a folder with a marker, the second an archive without one, so that both the
  // kind of root and the version have to change between openings.
  const std::string first = writeFolder("first", sampleBook());
  std::map<std::string, std::string> files = sampleBook();
  files.erase("quorvina");
  const std::string second = writeZip("second", files);

  CEpubBook book;
  ASSERT_EQ(book.open(first.c_str()), 1);
  const size_t entries = book.navPoints().size();
  ASSERT_EQ(book.open(first.c_str()), 1);
  // Opening the same book twice must give the same number of entries. If the counter or the list
  // were carried over, the second reading would add its entries behind the first ones.
  EXPECT_EQ(book.navPoints().size(), entries);

  ASSERT_EQ(book.open(second.c_str()), 1);
  // The book before had version 1.4. Without a marker entry the version must go back to empty, not
  // keep the old value.
  EXPECT_EQ(book.formatVersion(), "");
  EXPECT_EQ(book.spine().front().compare(0, second.size(), second), 0);
  EXPECT_EQ(book.navPoints().begin()->second.src.compare(0, second.size(), second), 0);

  // Now the opening fails at its first step, before any package is read. The spine, entries and
  // style sheet of the second book must be gone all the same.
  files.erase("META-INF/container.xml");
  EXPECT_EQ(book.open(writeFolder("third", files).c_str()), 0);
  EXPECT_TRUE(book.spine().empty());
  EXPECT_TRUE(book.navPoints().empty());
  EXPECT_EQ(book.cssPath(), "");
}

TEST_F(EpubBookTest, MarkerEntryGivesTheFormatVersion) {
  struct Case {
    const char* marker;
    const char* version;
  };
  // The version is what follows the first "=", with white space around it cut: "v =  2.0  " gives
  // "2.0", and "a=b=c" gives "b=c". The name before the sign does not matter, and a text without a
  // sign gives nothing.
  const Case cases[] = {
      {"version=1.4\n", "1.4"},
      {"version=1.3\r\n", "1.3"},
      {"v =  2.0  ", "2.0"},
      {"1.4", ""},
      {"a=b=c", "b=c"},
      {"", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::map<std::string, std::string> files = sampleBook();
    files["quorvina"] = c.marker;
    CEpubBook book;
    // The book must open with each marker, even an empty one: the version is information and no
    // condition for opening. Each row gets an archive name of its own, "m0", "m1" and so on.
    ASSERT_EQ(book.open(writeZip(std::string("m").append(std::to_string(n++)), files).c_str()), 1);
    EXPECT_EQ(book.formatVersion(), c.version) << c.marker;
  }
}

TEST_F(EpubBookTest, OversizedTableOfContentsIsCutOff) {
  std::string flat;
  // This makes 65636 entries, 100 more than the bound, each complete in itself.
  for (int i = 0; i < NCXReader::kMaxNavPoints + 100; ++i) flat += "<navPoint/>";
  std::string deep;
  // None of these entries is ever closed, so the document is not well formed either. The reader
  // must stop at its bound before it gets that far.
  for (int i = 0; i < 100000; ++i) deep += "<navPoint>";
  for (const auto& [name, navMap] : {std::pair{"flat", flat}, std::pair{"deep", deep}}) {
    std::map<std::string, std::string> files = sampleBook();
    files["OEBPS/toc.ncx"] = ncx(navMap);
    QVLogCapture log;
    CEpubBook book;
    // A table of contents that is too long does not fail the book, since the spine is whole.
    ASSERT_EQ(book.open(writeFolder(name, files).c_str()), 1) << name;
    EXPECT_TRUE(log.contains("cut off")) << name;
    // Entries still open when the reading stops are kept too, and nesting
    // past the level cap is flattened at the cap.
    ASSERT_EQ(book.navPoints().size(), size_t{NCXReader::kMaxNavPoints}) << name;
    int32_t deepest = 0;
    for (const auto& [order, point] : book.navPoints()) deepest = std::max(deepest, point.level);
    // In the deep table, entry 64 is the first at level 64, and the later ones, down to the last,
    // stay there. The name is made a string because it is a plain pointer, and == would otherwise
    // compare addresses.
    EXPECT_EQ(deepest, std::string(name) == "flat" ? 0 : NCXReader::kMaxNavLevel) << name;
    EXPECT_EQ(book.navPoints().rbegin()->second.level, std::string(name) == "flat" ? 0 : NCXReader::kMaxNavLevel);
  }
}

}  // namespace

namespace {

// A table of contents written relative to the wrong folder, with files of
// one name in several folders, one copy of which is outside the reading
// order proper.
std::map<std::string, std::string> misplacedTocBook() {
  const std::string xhtml = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>";
  // The package lies in pkg/ but the NCX file in pkg/nav/, so "c.xhtml" as written means
  // pkg/nav/c.xhtml, which does not exist. Text/xb.xhtml is there because its name ends in the
  // letters "b.xhtml": a match must be on whole path parts, or "b.xhtml" would have two
  // candidates.
  return {
      {"META-INF/container.xml",
       "<container><rootfiles><rootfile full-path=\"pkg/content.opf\"/></rootfiles></container>"},
      {"pkg/content.opf",
       package("<item id=\"ncx\" href=\"nav/toc.ncx\"/>"
               "<item id=\"a\" href=\"Text/a.xhtml\"/><item id=\"b\" href=\"Text/b.xhtml\"/>"
               "<item id=\"c\" href=\"c.xhtml\"/><item id=\"den\" href=\"en/d.xhtml\"/>"
               "<item id=\"dfr\" href=\"fr/d.xhtml\"/><item id=\"e1\" href=\"x/e.xhtml\"/>"
               "<item id=\"e2\" href=\"y/e.xhtml\"/><item id=\"xb\" href=\"Text/xb.xhtml\"/>",
               "<spine toc=\"ncx\"><itemref idref=\"a\"/><itemref idref=\"b\" linear=\"yes\"/>"
               "<itemref idref=\"c\"/><itemref idref=\"den\"/>"
               "<itemref idref=\"dfr\" linear=\"no\"/><itemref idref=\"e1\"/>"
               "<itemref idref=\"e2\"/><itemref idref=\"xb\"/></spine>")},
      {"pkg/nav/toc.ncx",
       ncx("<navPoint><content src=\"../Text/a.xhtml\"/></navPoint>"  // right as written
           "<navPoint><content src=\"c.xhtml\"/></navPoint>"          // the package's folder
           "<navPoint><content src=\"b.xhtml#s1\"/></navPoint>"       // the one file of that name
           "<navPoint><content src=\"d.xhtml\"/></navPoint>"          // the linear one of two
           "<navPoint><content src=\"e.xhtml\"/></navPoint>"          // two linear: unresolved
           "<navPoint><content src=\"nowhere.xhtml\"/></navPoint>"
           // Files named again, for other sections: each as its first time,
           // and a file of a name already seen by its own path.
           "<navPoint><content src=\"../x/e.xhtml#s2\"/></navPoint>"
           "<navPoint><content src=\"c.xhtml#s3\"/></navPoint>"
           "<navPoint><content src=\"e.xhtml#s4\"/></navPoint>"
           "<navPoint><content src=\"../Text/a.xhtml#top\"/></navPoint>")},
      {"pkg/Text/a.xhtml", xhtml + "<h1><a id=\"top\"/></h1><p>x</p><h2>  Second\n heading "
                                   "<em>here</em></h2><h1>Third</h1></body></html>"},
      {"pkg/Text/b.xhtml", xhtml + "<p>no heading</p></body></html>"},
      {"pkg/Text/xb.xhtml", xhtml + "<h3>\xE7\xAC\xAC\xE4\xB8\x80</h3></body></html>"},
      {"pkg/c.xhtml", xhtml + "</body></html>"},
      {"pkg/en/d.xhtml", xhtml + "</body></html>"},
      {"pkg/fr/d.xhtml", xhtml + "</body></html>"},
      {"pkg/x/e.xhtml", xhtml + "</body></html>"},
      {"pkg/y/e.xhtml", xhtml + "</body></html>"},
  };
}

TEST_F(EpubBookTest, TableOfContentsForAnotherFolderResolvesToTheBooksFiles) {
  const std::string folder = writeFolder("misplaced", misplacedTocBook());
  const std::string archive = writeZip("misplaced", misplacedTocBook());
  for (const std::string& path : {folder, archive}) {
    CEpubBook book;
    ASSERT_EQ(book.open(path.c_str()), 1) << path;
    // Entry 3 finds en/d.xhtml and fr/d.xhtml, and the first wins as the only linear one. Entry 4
    // finds two linear files named e.xhtml, so its path stays as written, below pkg/nav/. Entry 6
    // names x/e.xhtml by a path that is right, and that must not settle entry 8, which is as
    // ambiguous as entry 4.
    EXPECT_EQ(dump(book).toc, (std::vector<std::string>{
                                  "0 0 ... -> pkg/Text/a.xhtml#",
                                  "1 0 ... -> pkg/c.xhtml#",
                                  "2 0 ... -> pkg/Text/b.xhtml#s1",
                                  "3 0 ... -> pkg/en/d.xhtml#",
                                  "4 0 ... -> pkg/nav/e.xhtml#",
                                  "5 0 ... -> pkg/nav/nowhere.xhtml#",
                                  "6 0 ... -> pkg/x/e.xhtml#s2",
                                  "7 0 ... -> pkg/c.xhtml#s3",
                                  "8 0 ... -> pkg/nav/e.xhtml#s4",
                                  "9 0 ... -> pkg/Text/a.xhtml#top",
                              }))
        << path;
    const std::string root = book.bookRoot();
    // linear="yes" and no attribute at all both count as linear; only "no" takes a file out. The
    // full path is needed, because that is how the spine keeps its files.
    EXPECT_TRUE(book.isLinear(root + "pkg/Text/b.xhtml"));
    EXPECT_TRUE(book.isLinear(root + "pkg/en/d.xhtml"));
    EXPECT_FALSE(book.isLinear(root + "pkg/fr/d.xhtml"));

    // A heading without text names nothing; white space is collapsed.
    EXPECT_EQ(book.firstHeadingOf(root + "pkg/Text/a.xhtml"), "Second heading here");
    EXPECT_EQ(book.firstHeadingOf(root + "pkg/Text/xb.xhtml"), "\xE7\xAC\xAC\xE4\xB8\x80");
    EXPECT_EQ(book.firstHeadingOf(root + "pkg/Text/b.xhtml"), "");
    // A file that is not there gives the same empty answer as one without a heading, so callers
    // cannot tell the two apart by this call.
    EXPECT_EQ(book.firstHeadingOf(root + "pkg/missing.xhtml"), "");
  }
}

// The answers of which files exist that the opening resolved the table of
// contents with go to one look at its entries, and tell what ZLFile tells:
// targets found as written, in the package's folder, by a spine file's name,
// and nowhere.
TEST_F(EpubBookTest, TheOpeningsAnswersOfWhichTargetsExistAreHandedOverOnce) {
  const std::string folder = writeFolder("handed", misplacedTocBook());
  const std::string archive = writeZip("handed", misplacedTocBook());
  for (const std::string& path : {folder, archive}) {
    CEpubBook book;
    EXPECT_EQ(book.takeNavTargetFiles(), nullptr) << path;
    ASSERT_EQ(book.open(path.c_str()), 1) << path;
    std::unique_ptr<ZLFileExistence> files = book.takeNavTargetFiles();
    ASSERT_NE(files, nullptr) << path;
    // Taking moves the object out of the book. The pointer held here stays valid and belongs to
    // the test.
    EXPECT_EQ(book.takeNavTargetFiles(), nullptr) << path;
    size_t missing = 0;
    for (const auto& [order, point] : book.navPoints()) {
      // ZLFile is asked again for each target as the independent answer to compare with. This
      // covers targets found by each way of resolving and those not found.
      const bool exists = ZLFile(point.src).exists();
      missing += exists ? 0 : 1;
      EXPECT_EQ(files->exists(point.src), exists) << point.src;
    }
    EXPECT_EQ(missing, 3u) << path << ": nowhere.xhtml, and the unresolved e.xhtml twice";
    // No entry names this path, so the handed-over object must also answer correctly for a file
    // that was not asked about during the opening.
    EXPECT_FALSE(files->exists(book.bookRoot() + "pkg/absent.xhtml")) << path;

    // Each opening resolves afresh; one that fails leaves nothing to hand over.
    ASSERT_EQ(book.open(path.c_str()), 1) << path;
    EXPECT_NE(book.takeNavTargetFiles(), nullptr) << path;
    // Opened once more so that there is something to hand over when the next opening fails;
    // otherwise the null below would prove nothing.
    ASSERT_EQ(book.open(path.c_str()), 1) << path;
    EXPECT_EQ(book.open((dir_ + "/nothing-here.epub").c_str()), 0) << path;
    EXPECT_EQ(book.takeNavTargetFiles(), nullptr) << path;
  }
}

// The readers of a book held to expat, for comparing with their fast reads.
class ExpatContainerReader : public ContainerFileReader {
 protected:
  // Answering false here keeps XMLReader from trying its fast read. All handlers are inherited, so
  // any difference in the results comes from the parsing.
  bool readsFast() const override { return false; }
};
class ExpatOpfReader : public COpfReader {
 protected:
  bool readsFast() const override { return false; }
};
class ExpatNcxReader : public NCXReader {
 protected:
  bool readsFast() const override { return false; }
};

// The table of contents as read: order, level, label, target and fragment.
std::vector<std::string> entries(NCXReader& reader, const std::string& path) {
  // The order matters: clear() drops the entries and counter of an earlier read, and
  // closeOpenPoints() must come before navPoints is looked at, or entries still open at the end of
  // a cut-off file would be missing.
  reader.clear();
  EXPECT_EQ(reader.readXml(path), LayoutReSuccess) << path;
  reader.closeOpenPoints();
  std::vector<std::string> out;
  for (const auto& [order, point] : reader.navPoints) {
    // No CEpubBook is involved, so src is still relative to the NCX file and only decoded:
    // "a%20b.xhtml#c%23d" appears as "a b.xhtml" and "#c#d".
    out.push_back(std::to_string(order) + " " + std::to_string(point.level) + " " +
                  utf8(point.label) + " -> " + point.src + "#" + point.fragment);
  }
  return out;
}

std::string packageDump(COpfReader& reader, const std::string& path, const std::string& root) {
  // read() clears the reader itself, so unlike in entries() no clear() is needed before it.
  EXPECT_EQ(reader.read(path, root), LayoutReSuccess) << path;
  std::string out = reader.opfDirectory + "|" + reader.cssPath + "|" + reader.ncxPath + "|";
  for (const std::string& css : reader.cssPaths) out += css + ",";
  out += "|";
  // By id, so that two reads compare whatever order the hash keeps.
  const std::map<std::string, std::string> items(reader.itemPaths.begin(),
                                                 reader.itemPaths.end());
  for (const auto& [id, file] : items) out += id + "=" + file + ",";
  out += "|";
  // The spine is dumped as it stands, unsorted, because its order is part of the result.
  for (const std::string& file : reader.spine) {
    out += file + (reader.nonLinear.count(file) != 0 ? " (non-linear)," : ",");
  }
  return out;
}

// A file's first heading is looked for in its first part before the whole
// file is read: the heading is the same wherever it lies, or none.
TEST_F(EpubBookTest, FirstHeadingOfALongFileWhereverItLies) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>";
  std::string paragraphs;
  // The text grows past 100 KB, so whatever follows it lies well beyond the first 64 KB of a file.
  while (paragraphs.size() < 100 * 1024)
    paragraphs += "<p>" + std::string(200, 'w') + "</p>\n";
  // Padding that puts the heading's start a few bytes before 64 KB.
  const std::string nearCut = "<p>" + std::string(64 * 1024 - head.size() - 12, 'v') + "</p>";
  // Book "c" is built to the byte: the head and the padding come to 64 * 1024 - 12 + 7 = 65531
  // bytes, so "<h3>A" is the last thing before the 64 KB mark and the rest of the heading lies
  // behind it. Neither half may be taken for the whole. In "e" the early h1 holds only a picture,
  // so the search has to go on to the h4 near the end.
  const std::map<std::string, std::string> files = {
      {"META-INF/container.xml", kContainer},
      {"OEBPS/content.opf",
       package("<item id=\"a\" href=\"a.xhtml\"/><item id=\"b\" href=\"b.xhtml\"/>"
               "<item id=\"c\" href=\"c.xhtml\"/><item id=\"d\" href=\"d.xhtml\"/>"
               "<item id=\"e\" href=\"e.xhtml\"/>",
               "<spine><itemref idref=\"a\"/><itemref idref=\"b\"/><itemref idref=\"c\"/>"
               "<itemref idref=\"d\"/><itemref idref=\"e\"/></spine>")},
      {"OEBPS/a.xhtml", head + "<h1>At the start</h1>" + paragraphs + "</body></html>"},
      {"OEBPS/b.xhtml", head + paragraphs + "<h2>Far in</h2>" + paragraphs + "</body></html>"},
      {"OEBPS/c.xhtml", head + nearCut + "<h3>Across the cut</h3>" + paragraphs + "</body></html>"},
      {"OEBPS/d.xhtml", head + paragraphs + paragraphs + "</body></html>"},
      {"OEBPS/e.xhtml", head + "<h1><img src=\"x.png\"/></h1>" + paragraphs +
                            "<h4>After a picture</h4></body></html>"},
  };
  const std::map<std::string, std::string> expected = {{"a", "At the start"},
                                                       {"b", "Far in"},
                                                       {"c", "Across the cut"},
                                                       {"d", ""},
                                                       {"e", "After a picture"}};
  for (const std::string& path : {writeFolder("long", files), writeZip("long", files)}) {
    CEpubBook book;
    ASSERT_EQ(book.open(path.c_str()), 1) << path;
    for (const auto& [name, heading] : expected) {
      EXPECT_EQ(book.firstHeadingOf(book.bookRoot() + "OEBPS/" + name + ".xhtml"), heading)
          << path << " " << name;
    }
  }
}

// Every book at hand, read by the fast readers and by expat alone: the
// container, the package and the table of contents come out the same. The
// books of the source tree and the sample below must read fast; books of
// the machine (the benchmark books, documentation shipped as EPUB) are read
// as well when they are there.
TEST_F(EpubBookTest, FastReadsOfEveryBookAtHandEqualExpats) {
  // The flag says whether the book must be read fast throughout. Books found on the machine get
  // false: their results must be equal too, but they may need expat.
  std::vector<std::pair<std::string, bool>> books = {
      {std::string(QV_SOURCE_DIR) + "/resources/books/lunyu.epub", true},
      {std::string(QV_SOURCE_DIR) + "/engine/formats/testdata/pandoc-labels.epub", true},
      {writeZip("sample", sampleBook()), true},
      {writeFolder("folder", sampleBook()), true},
  };
  for (const char* folder : {"/work/main/out/bench", "/usr/share/doc"}) {
    std::error_code error;
    // The error_code forms are used so that a folder that is not there, or cannot be read, ends
    // the loop instead of throwing. On such machines only the four books above are compared.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().extension() == ".epub") books.emplace_back(it->path().string(), false);
    }
  }
  for (const auto& [path, mustBeFast] : books) {
    CEpubBook book;
    ASSERT_EQ(book.open(path.c_str()), 1) << path;
    const std::string container = book.bookRoot() + "META-INF/container.xml";
    ContainerFileReader fastContainer;
    ExpatContainerReader expatContainer;
    // The return codes are not compared, only the path found: the readers stop as soon as they
    // have it.
    fastContainer.readXml(container);
    expatContainer.readXml(container);
    EXPECT_EQ(fastContainer.rootfilePath, expatContainer.rootfilePath) << path;

    COpfReader fastPackage;
    ExpatOpfReader expatPackage;
    // Both readers get the path and root that the opened book found, so they start from the same
    // place and their full paths can be compared as text.
    EXPECT_EQ(packageDump(fastPackage, book.opfPath(), book.bookRoot()),
              packageDump(expatPackage, book.opfPath(), book.bookRoot()))
        << path;

    // A book may have no NCX file and then has nothing left to compare.
    if (book.ncxPath().empty()) {
      EXPECT_FALSE(mustBeFast) << path;  // the books of the tree all have one
      continue;
    }
    NCXReader fastToc;
    ExpatNcxReader expatToc;
    const std::vector<std::string> fast = entries(fastToc, book.ncxPath());
    EXPECT_EQ(fast, entries(expatToc, book.ncxPath())) << path;
    // Two empty lists would be equal as well, so the comparison counts only if something was read.
    EXPECT_FALSE(fast.empty()) << path;
    if (mustBeFast) {
      EXPECT_TRUE(fastContainer.lastReadWasFast()) << path;
      EXPECT_TRUE(fastPackage.lastReadWasFast()) << path;
      EXPECT_TRUE(fastToc.lastReadWasFast()) << path;
    }
  }
}

// Tables of contents as books write them, and as hostile or careless ones
// do: the fast read gives expat's entries, and those it does not know for
// certain are read by expat.
TEST_F(EpubBookTest, FastTableOfContentsEqualsExpatsOnEdgeCases) {
  // The shape the kernel's test books are written in.
  const std::string kernelBook =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ncx version=\"2005-1\" "
      "xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><head/><docTitle><text>测试</text></"
      "docTitle><navMap>\n<navPoint id=\"n0\" playOrder=\"1\"><navLabel><text>一</text></"
      "navLabel><content src=\"ch1.xhtml\"/><navPoint id=\"n1\" playOrder=\"2\"><navLabel><text>"
      "二</text></navLabel><content src=\"ch1.xhtml#s1\"/></navPoint>\n</navPoint>\n</navMap></ncx>\n";
  // The flag tells whether the fast read is expected to finish by itself. In the rows with false
  // it gives up and expat reads the file again from the start; the entries must be equal in both
  // kinds.
  const struct {
    const char* name;
    std::string document;
    bool fast;
  } cases[] = {
      {"kernel test book", kernelBook, true},
      {"labels with references and line ends",
       ncx("<navPoint><navLabel><text>One &amp; &#x4E8C;\r\n\tthree&#13;</text></navLabel>"
           "<content src=\"a%20b.xhtml#c%23d\"/></navPoint>"),
       true},
      {"label in pieces", ncx("<navPoint><navLabel><text>a<!-- c -->b<i>c</i>d</text>"
                              "<text>e</text></navLabel><content src='x.xhtml'/></navPoint>"),
       true},
      {"prefixed tags", ncx("<ncx:navPoint><ncx:navLabel><ncx:text>P</ncx:text></ncx:navLabel>"
                            "<ncx:content src=\"p.xhtml\"/><navPoint/></ncx:navPoint>"),
       true},
      {"nested and empty", ncx("<navPoint><navPoint><navPoint/></navPoint></navPoint><navPoint/>"),
       true},
      {"white space in the target", ncx("<navPoint><content src=\"a\tb\r\nc.xhtml\"/></navPoint>"),
       true},
      {"label beyond the basic plane",
       ncx("<navPoint><navLabel><text>😀 &#128512;</text></navLabel></navPoint>"), true},
      {"HTML entity in a label",
       ncx("<navPoint><navLabel><text>a&nbsp;b&mdash;</text></navLabel></navPoint>"), false},
      {"byte order mark inside a label",
       ncx("<navPoint><navLabel><text>a\n\xEF\xBB\xBF" "b</text></navLabel></navPoint>"), false},
      {"cut off after some entries",
       ncx("<navPoint><navLabel><text>1</text></navLabel></navPoint><navPoint><navLabel>")
           .substr(0, 200),
       false},
      {"mismatched tags late", ncx("<navPoint/><navPoint/><navPoint><navLabel></navPoint>"), false},
      {"label in CDATA",
       ncx("<navPoint><navLabel><text><![CDATA[a<b]]></text></navLabel></navPoint>"), false},
      {"declared entity",
       "<!DOCTYPE ncx [<!ENTITY t \"x\">]><ncx><navMap><navPoint><navLabel><text>&t;</text>"
       "</navLabel></navPoint></navMap></ncx>",
       false},
  };
  // A package that the fast read gives up on half-way through the manifest:
  // expat reads it again from the start, into a reader that forgot what the
  // fast read gathered but not where the package is.
  {
    std::map<std::string, std::string> files = sampleBook();
    std::string& opf = files["OEBPS/content.opf"];
    // The extra item stands after "css1" and before "css2", so the reader has already gathered
    // results when the entity in its title makes the fast read give up. If these were not
    // forgotten, "a.css" would be listed twice.
    opf.insert(opf.find("<item id=\"css2\""), "<item id=\"x\" title=\"a&nbsp;b\"/>");
    const std::string folder = writeFolder("late", files);
    COpfReader fastPackage;
    ExpatOpfReader expatPackage;
    const std::string path = folder + "/OEBPS/content.opf";
    const std::string fast = packageDump(fastPackage, path, folder + "/");
    // The dump begins with the package's folder, so this also shows that giving up did not lose
    // where the document is: without the folder, the paths of the second reading would come out
    // differently.
    EXPECT_EQ(fast, packageDump(expatPackage, path, folder + "/"));
    EXPECT_FALSE(fastPackage.lastReadWasFast());
    // Style sheet "b.css" comes after the item that stopped the fast read. Finding it proves that
    // the second reading went past that point, which equality alone would not show.
    EXPECT_NE(fast.find("Styles/b.css"), std::string::npos) << fast;
  }
  int n = 0;
  for (const auto& c : cases) {
    const std::string path =
        writeFolder(std::string("t").append(std::to_string(n++)), {{"toc.ncx", c.document}}) + "/toc.ncx";
    NCXReader fastToc;
    ExpatNcxReader expatToc;
    const std::vector<std::string> fast = entries(fastToc, path);
    EXPECT_EQ(fast, entries(expatToc, path)) << c.name;
    // Guards against both readers failing alike; even the document that is cut off has an entry to
    // give.
    EXPECT_FALSE(fast.empty()) << c.name;
    // A change in either direction is caught: a document that loses its fast read, and one that is
    // now read fast although it should be left to expat.
    EXPECT_EQ(fastToc.lastReadWasFast(), c.fast) << c.name;
  }
}

// Entry labels of every length come out whole, each kept in no more room
// than it takes: a table of contents has thousands of them.
TEST_F(EpubBookTest, TableOfContentsLabelsKeepTheirTextInTheirOwnRoom) {
  // The lengths cover an empty label, a single letter, both sides of 128, and one of 301
  // characters whose last is not ASCII.
  const std::vector<std::string> labels = {"", "a", std::string(127, 'b'), std::string(128, 'c'),
                                           std::string(129, 'd'), std::string(300, 'e') + "章"};
  std::string points;
  for (size_t i = 0; i < labels.size(); ++i) {
    // The longest label comes in two pieces around a comment.
    std::string text = labels[i];
    // Only the longest label passes this test. The comment splits it after 150 characters, so its
    // text reaches the reader in more than one piece and has to be joined.
    if (text.size() > 200) text.insert(150, "<!-- cut -->");
    points += "<navPoint><navLabel><text>" + text + "</text></navLabel><content src=\"c" +
              std::to_string(i) + ".xhtml\"/>";
    // Entries open here and are closed in pairs: entry 1 lies in entry 0, then both end, and so
    // on. With six labels the last pair is closed too, so the document is well formed.
    if (i % 2 == 1) points += "</navPoint></navPoint>";  // every other entry nested in the one before
  }
  const std::string path = writeFolder("labels", {{"toc.ncx", ncx(points)}}) + "/toc.ncx";
  NCXReader fastToc;
  ExpatNcxReader expatToc;
  // The two readers have different types, so both pointers are cast to the base class to fit one
  // list. The virtual readsFast() still tells them apart.
  for (NCXReader* reader : {static_cast<NCXReader*>(&fastToc), static_cast<NCXReader*>(&expatToc)}) {
    reader->clear();
    ASSERT_EQ(reader->readXml(path), LayoutReSuccess);
    reader->closeOpenPoints();
    // The loop below uses a running index into labels, which holds only if there is one entry for
    // each label. The map goes by order number, which is the order in the document.
    ASSERT_EQ(reader->navPoints.size(), labels.size());
    size_t i = 0;
    for (const auto& [order, point] : reader->navPoints) {
      // An empty label is not kept empty but replaced by "...", and the checks of its room below
      // hold for that text too.
      const std::string expected = labels[i].empty() ? "..." : labels[i];
      EXPECT_EQ(utf8(point.label), expected) << "entry " << i;
      // The room is the text and one unit for the closing zero: the 301 characters of the longest
      // label take 302, and "a" takes 2. Room left over from joining the pieces would show up
      // here.
      EXPECT_EQ(point.label.capacity, point.label.length + 1) << "entry " << i;
      EXPECT_EQ(point.label.data[point.label.length], 0) << "entry " << i;
      ++i;
    }
  }
}

}  // namespace

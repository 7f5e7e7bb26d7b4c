// Book-relative references: lexical confinement to the book's root, and
// links out of an unpacked book.
#include "engine/base/book_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(ResolveBookPath, KeepsReferencesInsideTheBook) {
  struct Case {
    // Both base and expected are written without the root, which the loop puts in front of them.
    const char* base;
    const char* href;
    const char* expected;  // "" for refused
  };
  // The root's own ':' is no ground for refusal, since the resolver looks for one only in the part
  // after the root.
  const std::string root = "/b/x.epub:";
  const Case cases[] = {
      {"OEBPS/", "Text/ch1.xhtml", "OEBPS/Text/ch1.xhtml"},
      {"OEBPS/", "./a//b/../c.xhtml", "OEBPS/a/c.xhtml"},
      {"OEBPS/", "../META-INF/x.xml", "META-INF/x.xml"},
      {"", "content.opf", "content.opf"},
      {"OEBPS/", "../../etc/passwd", ""},
      {"OEBPS/", "a/../../../x", ""},
      {"OEBPS/", "/etc/passwd", ""},
      {"OEBPS/", "http://example.com/x.html", ""},
      {"OEBPS/", "inner.zip:entry", ""},
      {"OEBPS/", "..", ""},
      {"OEBPS/", "a/..", "OEBPS"},
      {"", "a/..", ""},
      {"OEBPS/", "", ""},
      {"OEBPS/", "a//b", "OEBPS/a/b"},
      {"OEBPS/", "a/b/", "OEBPS/a/b"},
      {"OEBPS//", "x.xhtml", "OEBPS/x.xhtml"},
      {"OEBPS/", "Text/.hidden.xhtml", "OEBPS/Text/.hidden.xhtml"},
      {"", "./a.xhtml", "a.xhtml"},
      {"", "../a.xhtml", ""},
      {"", ".hidden/a.xhtml", ".hidden/a.xhtml"},
  };
  for (const Case& c : cases) {
    // A refusal is an entirely empty string, not the bare root, so the root is added only to a
    // non-empty expectation.
    const std::string expected = *c.expected ? root + c.expected : "";
    EXPECT_EQ(resolveBookPath(root, root + c.base, c.href), expected) << c.base << c.href;
  }
  EXPECT_EQ(resolveBookPath(root, "/elsewhere/", "a.xhtml"), "");
  EXPECT_EQ(resolveBookPath("/b/folder/", "/b/folder/OEBPS/", "../x.xhtml"), "/b/folder/x.xhtml");
  // The first ".." already finds no step to drop, so the path is refused before folder2 is looked
  // at.
  EXPECT_EQ(resolveBookPath("/b/folder/", "/b/folder/", "../folder2/x.xhtml"), "");
  // The explicit length 3 keeps the NUL and the "b"; a plain C string in the table would end after
  // "a".
  EXPECT_EQ(resolveBookPath(root, root, std::string("a\0b", 3)), "");
  EXPECT_EQ(resolveBookPath("", "", "css/../a.png"), "a.png");
  EXPECT_EQ(resolveBookPath("", "", "../a.png"), "");
}

TEST(ResolveBookPath, LinksOutOfAnUnpackedBookAreNotInside) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/qv-book-paths-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::filesystem::create_directories(dir + "/book/OEBPS");
  std::ofstream(dir + "/secret.txt") << "x";
  std::ofstream(dir + "/bookish") << "x";
  std::ofstream(dir + "/book/OEBPS/ok.xhtml") << "x";
  ASSERT_EQ(symlink((dir + "/secret.txt").c_str(), (dir + "/book/OEBPS/out.xhtml").c_str()), 0);
  // A relative target is looked up from the link's own folder, so this one stays within OEBPS.
  ASSERT_EQ(symlink("ok.xhtml", (dir + "/book/OEBPS/in.xhtml").c_str()), 0);
  // The book reached through a link to its folder is still the same book.
  ASSERT_EQ(symlink((dir + "/book").c_str(), (dir + "/alias").c_str()), 0);

  // The trailing slash is required: realBookFolder answers a root without one with an empty
  // string.
  const std::string real = realBookFolder(dir + "/alias/");
  // canonical also resolves any link in the temporary folder's own path, as realpath does.
  EXPECT_EQ(real, std::filesystem::canonical(dir + "/book").string());
  EXPECT_EQ(realBookFolder("/b/x.epub:"), "");
  EXPECT_EQ(realBookFolder(dir + "/missing/"), "");
  EXPECT_TRUE(staysInRealFolder(real, dir + "/alias/OEBPS/ok.xhtml"));
  EXPECT_TRUE(staysInRealFolder(real, dir + "/alias/OEBPS/in.xhtml"));
  EXPECT_FALSE(staysInRealFolder(real, dir + "/alias/OEBPS/out.xhtml"));
  EXPECT_TRUE(staysInRealFolder(real, dir + "/alias/OEBPS/absent.xhtml"));  // nothing to open
  // After the shared "book" the next character is 'i' rather than '/', which tells a sibling from
  // a child.
  EXPECT_FALSE(staysInRealFolder(real, dir + "/bookish"));  // a shared prefix is not inside
  EXPECT_TRUE(staysInRealFolder("", dir + "/secret.txt"));  // a zipped book's names are names
  std::filesystem::remove_all(dir);
}

}  // namespace

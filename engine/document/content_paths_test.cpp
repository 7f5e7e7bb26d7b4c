// References from content files: the root they are kept under and the
// references that must resolve to nothing.
#include "engine/document/content_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(ContentPathsTest, ReferencesStayInsideTheirBook) {
  // mkdtemp writes the generated name over the X's, so the pattern has to be a writable array and
  // is read into `dir` only after the call.
  char pattern[] = "/tmp/qv-content-paths-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string book = dir + "/book/";
  std::filesystem::create_directories(book + "META-INF");
  std::filesystem::create_directories(book + "OEBPS/images");
  std::ofstream(book + "META-INF/container.xml") << "<container/>";
  std::ofstream(book + "OEBPS/images/a.png") << "png";
  std::ofstream(dir + "/secret.png") << "png";
  // The link's own path lies under the book root while its target does not, so only the comparison
  // of real folders can refuse it.
  ASSERT_EQ(symlink((dir + "/secret.png").c_str(), (book + "OEBPS/images/out.png").c_str()), 0);
  const std::string chapter = book + "OEBPS/ch1.xhtml";

  // The search starts in OEBPS/, finds no META-INF/container.xml there, and goes up one folder to
  // book/, which has it.
  EXPECT_EQ(contentRootOf(chapter), book);
  // With a colon in the path the root is cut right after it without looking at the disk, so this
  // archive need not exist.
  EXPECT_EQ(contentRootOf("/b/x.epub:OEBPS/ch1.xhtml"), "/b/x.epub:");
  EXPECT_EQ(contentRootOf("ch1.xhtml"), "");

  // The case with a NUL gives its length, 14, because a plain literal would stop at the NUL and
  // become the valid "images/a.png".
  struct Case {
    std::string from;
    std::string href;
    std::string expected;  // "" for refused
  } cases[] = {
      {chapter, "images/a.png", book + "OEBPS/images/a.png"},
      {chapter, "../META-INF/container.xml", book + "META-INF/container.xml"},
      {chapter, "images/out.png", ""},  // a link out of the unpacked book
      {chapter, "../../secret.png", ""},
      {chapter, dir + "/secret.png", ""},
      {chapter, "file:///etc/passwd", ""},
      {chapter, std::string("images/a.png\0x", 14), ""},
      {chapter, "", ""},
      {"/b/x.epub:OEBPS/ch1.xhtml", "../img/p.png", "/b/x.epub:img/p.png"},
      {"/b/x.epub:OEBPS/ch1.xhtml", "../../p.png", ""},
      {"ch1.xhtml", "img/../p.png", "p.png"},  // a loose file keeps to its folder
      {"ch1.xhtml", "../p.png", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveContentPath(c.from, c.href), c.expected) << c.from << " -> " << c.href;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

/*
 * Checks how CEBookParams derives its key for each book type, and that copied records share no
 * buffers or strings with their source.
 */
#include "engine/base/engine_records.h"

#include <gtest/gtest.h>

namespace {

TEST(CEBookParamsTest, Keys) {
  CEBookParams txt("/b.txt", EBookTypeTxt);
  EXPECT_EQ(txt.key, "");  // byte range still unset
  txt.startByte = 0;
  txt.endByte = 1023;
  txt.ComputeKey();
  // The two numbers follow the path with no separator, so 0 and 1023 read as "01023".
  EXPECT_EQ(txt.key, "/b.txt01023");

  CEBookParams epub("/books/a.epub:OEBPS/ch1.xhtml", EBookTypeEpub);
  EXPECT_EQ(epub.key, "/books/a.epub:OEBPS/ch1.xhtml");
  EXPECT_EQ(epub.pageIndex, -1);
  EXPECT_EQ(epub.galleryPage, -1);
  EXPECT_EQ(epub.elementsOnly, 0);

  CEBookParams text(nullptr, EBookTypeString);
  EXPECT_EQ(text.path, "");
  EXPECT_EQ(text.key, "");

  // The 1100-character path alone fills the key buffer: snprintf keeps 1023 bytes plus the
  // terminator, so neither 5 nor 9 reaches the key.
  CEBookParams longPath(std::string(1100, 'p').c_str(), EBookTypeTxt);
  longPath.startByte = 5;
  longPath.endByte = 9;
  longPath.ComputeKey();
  EXPECT_EQ(longPath.key, std::string(1023, 'p'));
}

TEST(CEBookParamsTest, CopiesAreDeep) {
  CEBookParams a("/x.epub:c.xhtml", EBookTypeEpub);
  const unsigned short units[] = {'h', 'i'};
  a.text.addData(units, 2);
  CEBookParams b = a;
  b.text.data[0] = 'H';
  b.path += "2";
  EXPECT_EQ(a.text.data[0], 'h');
  EXPECT_EQ(a.path, "/x.epub:c.xhtml");

  __ClickInfo info;
  EXPECT_EQ(info.type, 0);
  EXPECT_EQ(info.linkKind, 0);
  EXPECT_EQ(info.text.capacity, 256);
  EXPECT_EQ(info.box.left, 0.0);
  // The appended units must land in the copy's own buffer, leaving the source's length at 0.
  __ClickInfo copy = info;
  copy.text.addData(units, 2);
  EXPECT_EQ(info.text.length, 0);
}

}  // namespace

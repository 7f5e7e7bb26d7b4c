#include "engine/render/picture_size_memo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string writeFile(const std::string& name, const std::string& bytes) {
  const std::string path =
      ::testing::TempDir() + "/picture_memo_" + std::to_string(::getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

timespec now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

}  // namespace

// Every path inside a book's archive, however deeply nested, is held by the
// archive file itself; a plain picture file holds itself.
TEST(PictureSizeMemo, APictureIsHeldByTheOutermostFile) {
  const std::string book = writeFile("held.epub", "archive bytes");
  const std::string plain = writeFile("held.png", "picture bytes");
  const auto bookStamp = fileStampOf(book);
  ASSERT_TRUE(bookStamp.has_value());
  for (const std::string& path :
       {book + ":OEBPS/p.png", book + ":inner.zip:p.png", book + ":OEBPS/../Images/p.png"}) {
    EXPECT_EQ(holderStampOf(path), bookStamp) << path;
  }
  EXPECT_EQ(holderStampOf(plain), fileStampOf(plain));
  EXPECT_NE(holderStampOf(plain), bookStamp);
  EXPECT_EQ(holderStampOf(book + ".missing:p.png"), std::nullopt);
  EXPECT_EQ(holderStampOf(::testing::TempDir()), std::nullopt);  // a folder holds nothing
  std::remove(book.c_str());
  std::remove(plain.c_str());
}

// A size is found while the archive is the one it was read from; once the
// archive is rewritten (another picture at the same path) it is read anew.
TEST(PictureSizeMemo, ARewrittenArchiveIsReadAnew) {
  PictureSizeMemo memo(/*settledSeconds=*/0);
  const std::string book = writeFile("rewritten.epub", "first archive");
  const std::string picture = book + ":OEBPS/p.png";
  const auto first = holderStampOf(picture);
  ASSERT_TRUE(first.has_value());
  memo.keep(picture, *first, now(), PictureSizeMemo::Size{16, 10});
  const auto found = memo.find(picture, *holderStampOf(picture));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->width, 16);
  EXPECT_EQ(found->height, 10);
  EXPECT_FALSE(memo.find(book + ":OEBPS/q.png", *first).has_value());

  writeFile("rewritten.epub", "the second, longer archive");
  const auto second = holderStampOf(picture);
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(memo.find(picture, *second).has_value());
  memo.keep(picture, *second, now(), PictureSizeMemo::Size{30, 40});
  EXPECT_EQ(memo.find(picture, *second)->width, 30);
  EXPECT_FALSE(memo.find(picture, *first).has_value());
  EXPECT_EQ(memo.size(), 1u);
  std::remove(book.c_str());
}

// A holder changed just before the read may change again within the same
// tick of the file times without its stamp showing it: nothing read from it
// is kept.
TEST(PictureSizeMemo, NothingIsKeptFromAFileJustWritten) {
  PictureSizeMemo memo(/*settledSeconds=*/3600);
  const std::string book = writeFile("fresh.epub", "archive");
  const auto stamp = holderStampOf(book);
  ASSERT_TRUE(stamp.has_value());
  memo.keep(book + ":p.png", *stamp, now(), PictureSizeMemo::Size{1, 2});
  EXPECT_FALSE(memo.find(book + ":p.png", *stamp).has_value());
  EXPECT_EQ(memo.size(), 0u);
  std::remove(book.c_str());
}

TEST(PictureSizeMemo, KeepsAtMostItsCapacityDroppingTheOldest) {
  PictureSizeMemo memo(/*settledSeconds=*/0, /*capacity=*/2);
  const std::string book = writeFile("capacity.epub", "archive");
  const FileStamp stamp = *holderStampOf(book);
  const timespec read = now();
  memo.keep("a", stamp, read, {1, 1});
  memo.keep("b", stamp, read, {2, 2});
  memo.keep("a", stamp, read, {3, 3});  // replaces, takes no more room
  EXPECT_EQ(memo.size(), 2u);
  memo.keep("c", stamp, read, {4, 4});
  EXPECT_EQ(memo.size(), 2u);
  EXPECT_FALSE(memo.find("a", stamp).has_value());
  EXPECT_EQ(memo.find("b", stamp)->width, 2);
  EXPECT_EQ(memo.find("c", stamp)->width, 4);
  std::remove(book.c_str());
}

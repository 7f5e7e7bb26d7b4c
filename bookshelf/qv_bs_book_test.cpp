/*
 * Checks the shelf item in its two forms, one around a single book and one around a list of books.
 * The tests go through its accessors, its description text and the reading and writing of
 * properties by name, with the bookshelf classes registered by the fixture beforehand.
 */
#include "bookshelf/qv_bs_book.h"

#include <gtest/gtest.h>

#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/bookshelf_test_support.h"
#include "platform/core/key_value.h"
#include "platform/testing/platform_test.h"

namespace {

using bookshelf_test::makeBook;

class QVBSBookTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerBookshelfClasses();
  }
};

TEST_F(QVBSBookTest, SingleBookAndGroup) {
  auto book = makeBook({.name = "论语"});
  auto single = QVBSBook::bsBookWithEBook(book);
  EXPECT_FALSE(single->isGrouped());
  EXPECT_EQ(single->eBook(), book);
  EXPECT_FALSE(single->hasBooksArray());
  EXPECT_EQ(single->groupId(), 0);
  EXPECT_DOUBLE_EQ(single->operationTime(), 0);
  EXPECT_EQ(single->description(),
            "[Name (null) Book " + book->description() + " BooksArray (null) Grouped 0 ]");

  auto group = QVBSBook::bsBookWithEBookArray({book, makeBook({.name = "孟子"})});
  // The ungrouped books form a group as well: isGrouped is expected to hold even with this id.
  group->setGroupId(QVBSBook::kUngroupedGroupId);
  group->setGroupName(pf::String(QVBSBook::kUngroupedGroupName));
  EXPECT_TRUE(group->isGrouped());
  EXPECT_EQ(group->booksArray().size(), 2u);
  EXPECT_EQ(group->eBook(), nullptr);
  const std::string text = group->description();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("[Name 未分组 Book (null) BooksArray (", 0), 0u) << text;
  EXPECT_NE(text.find(book->description()), std::string::npos) << text;
  // The expected ending "Grouped 1 ]" is 11 characters long.
  EXPECT_EQ(text.substr(text.size() - 11), "Grouped 1 ]") << text;

  // The state flags start NO whatever the kind.
  for (const auto& item : {single, group}) {
    EXPECT_FALSE(item->editing() || item->isDownloading() || item->isDownloadFinished() || item->isPaused() ||
                 item->isSelected() || item->isStealed());
  }
}

TEST_F(QVBSBookTest, PropertiesByName) {
  // Built from an empty list, yet isGrouped reads true below: the kind does not depend on how many
  // books there are.
  auto item = QVBSBook::bsBookWithEBookArray({});
  ASSERT_TRUE(pf::setValueForKey(*item, pf::Value("经典"), "groupName"));
  ASSERT_TRUE(pf::setValueForKey(*item, pf::Value(12), "groupId"));
  ASSERT_TRUE(pf::setValueForKey(*item, pf::Value(true), "isStealed"));
  EXPECT_EQ(item->groupName(), pf::String("经典"));
  EXPECT_EQ(item->groupId(), 12);
  EXPECT_TRUE(item->isStealed());
  EXPECT_EQ(pf::valueForKey(*item, "isGrouped").boolValue(), true);
  // An empty value clears the name to no value at all, which is not the same as an empty string.
  ASSERT_TRUE(pf::setValueForKey(*item, pf::Value(), "groupName"));
  EXPECT_FALSE(item->groupName());
}

}  // namespace

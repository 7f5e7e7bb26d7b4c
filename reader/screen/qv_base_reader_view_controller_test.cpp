/*
 * Checks the base reading screen against real shelf tables. Each test starts from one stored group
 * and one stored book in it, drives a screen over the shared book_, and compares the book in
 * memory with the row read back by id. Times are compared for exact equality, which needs a clock
 * that stands still between calls and moves through advance.
 */
#include "reader/screen/qv_base_reader_view_controller.h"

#include <gtest/gtest.h>

#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook_group.h"
#include "platform/testing/ui_test.h"

namespace {

using pf::Ref;

class BaseReaderScreenTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerModelClasses();
    manager_ = QVDatabaseManager::defaultManager();
    manager_->createAllBookShelfTables();
    group_ = pf::make<QVEBookGroup>();
    group_->setName("旅行");
    group_->setLastOperaTime(100);
    int64_t groupRow = 0;
    // The group goes in before the book, because the book's row carries the group's row id and
    // closing finds the group by it.
    ASSERT_TRUE(manager_->insertModelWithWithObject(group_, &groupRow));
    group_->set_id(int32_t(groupRow));

    auto stored = QVEBook::buildEbook();
    stored->setBookId("b-1");
    stored->setName("论语");
    stored->setIsNew(1);
    stored->setGroupId(int32_t(groupRow));
    int64_t row = 0;
    ASSERT_TRUE(manager_->insertModelWithWithObject(stored, &row));
    stored->set_id(int32_t(row));
    // Made only after the row id is set on the stored book, since storedBook looks the row up by
    // this object's id.
    book_ = QVReadBook::readBookWithEBook(stored);
  }

  Ref<QVEBook> storedBook() {
    return std::dynamic_pointer_cast<QVEBook>(manager_->getModelWithModelClass_modelId(
        *pf::classFor<QVEBook>(), pf::Value(pf::String(std::to_string(book_->_id())))));
  }
  double groupTime() {
    auto g = std::dynamic_pointer_cast<QVEBookGroup>(manager_->getModelWithModelClass_modelId(
        *pf::classFor<QVEBookGroup>(), pf::Value(pf::String(std::to_string(group_->_id())))));
    // The -1 marks a missing group and cannot be mistaken for the starting 100 or a clock time.
    return g ? g->lastOperaTime() : -1;
  }
  Ref<QVBaseReaderViewController> screen() {
    auto s = pf::make<QVBaseReaderViewController>(&QVBaseReaderViewController::init);
    s->setBook(book_);
    return s;
  }

  Ref<QVDatabaseManager> manager_;
  Ref<QVEBookGroup> group_;
  Ref<QVReadBook> book_;
};

TEST_F(BaseReaderScreenTest, FirstOpeningStampsTheBookOnceAndWritesItsRow) {
  const double opened = pf::Date::now().timeIntervalSince1970();
  // Asking for the view loads it, which runs viewDidLoad; the show block plays no part in the
  // stamp.
  screen()->view();
  EXPECT_EQ(book_->isNew(), 0);
  EXPECT_EQ(book_->firstReadTime(), opened);
  ASSERT_TRUE(storedBook());
  EXPECT_EQ(storedBook()->isNew(), 0);
  EXPECT_EQ(storedBook()->firstReadTime(), opened);

  // A later opening leaves the first reading alone.
  advance(60);
  // A new screen over the same book, whose flag is now 0; a second stamp would be 60 seconds later
  // than the first.
  screen()->view();
  EXPECT_EQ(book_->firstReadTime(), opened);
  EXPECT_EQ(storedBook()->firstReadTime(), opened);
}

TEST_F(BaseReaderScreenTest, ClosingStampsSavesMovesTheGroupAndHides) {
  auto s = screen();
  Ref<QVBaseReaderViewController> hidden;
  int shown = 0;
  s->setShowBlock([&](const Ref<QVBaseReaderViewController>&) { ++shown; });
  s->setHideBlock([&](const Ref<QVBaseReaderViewController>& v) { hidden = v; });
  s->show();
  EXPECT_EQ(shown, 1);
  advance(30);
  const double closed = pf::Date::now().timeIntervalSince1970();
  s->close();
  EXPECT_EQ(hidden, s);
  EXPECT_EQ(book_->lastReadTime(), closed);
  EXPECT_EQ(book_->operationTime(), closed);
  EXPECT_EQ(storedBook()->lastReadTime(), closed);
  EXPECT_EQ(storedBook()->operationTime(), closed);
  // The group started at 100, so this value can only have come through the book's group id on
  // closing.
  EXPECT_EQ(groupTime(), closed);
}

// Calling an empty std::function throws, so this passes only while show and close test their
// blocks first.
TEST_F(BaseReaderScreenTest, ClosingWithoutBlocksStillStoresTheTimes) {
  auto s = screen();
  s->show();
  s->close();
  EXPECT_EQ(storedBook()->lastReadTime(), pf::Date::now().timeIntervalSince1970());
  EXPECT_EQ(QVBaseReaderViewController::openReaderWithReadBook_showBlock_hideBlock(book_, {}, {}),
            nullptr);
}

}  // namespace

// An opened shelf group against the bookstore: an expired borrowed book
// returned from the group leaves the device at once, whatever the store
// answers, and nothing is shown of the answer.
#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/qv_bs_expand_group_controller.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "foundation/qv_global.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "model/qv_ebook_group.h"
#include "platform/ui/navigation_controller.h"
#include "tools/bookstore/testing/bookstore_fixture.h"
#include "tools/bookstore/text_util.h"

namespace bookstore {
namespace {

// The fixture writes an expired borrowed book into the device's database, then reaches it as a
// reader would, through the shelf, its first group and the book's cell.
class ShelfGroupReturnTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    registerBookshelfClasses();
    db_ = QVDatabaseManager::defaultManager();
    // The tables come first, because a trigger can be created only on a table that exists.
    db_->createAllBookShelfTables();
    db_->createAllBookShelfTriggers();
    QVGlobal::setBookshelfSortedMode(1);
  }

  // A group holding the borrowed book `productId`, its period over.
  void shelveExpired(const std::string& productId, const std::string& groupName) {
    auto group = pf::make<QVEBookGroup>();
    group->setName(groupName);
    group->setCTime(1);
    group->setLastOperaTime(1);
    int64_t groupId = 0;
    // The group is inserted before the book because its new row id is what ties the book to it.
    ASSERT_TRUE(db_->insertModelWithWithObject(group, &groupId));
    auto book = QVEBook::buildEbook();
    book->setBookId(productId);
    book->setName(productId);
    book->setGroupId(static_cast<int>(groupId));
    book->setType(2);
    book->setDownloadState(QVEBook::kDownloadDone);
    book->setDownloadProgress(1);
    // A period that starts at 0 and lasts 60 ended long before the present time, so the book
    // counts as expired without moving a clock.
    book->setBorrowCreateTime(0);
    book->setBorrowDuration(60);
    ASSERT_TRUE(db_->insertModelWithWithObject(book));
  }
  // Asks the database and not the screen. A failed read gives an empty list and so counts as not
  // on the shelf.
  bool onShelf(const std::string& productId) {
    for (const auto& book : db_->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{})) {
      if (book->bookId().utf8() == productId) return true;
    }
    return false;
  }
  // Opens the shelf's first group and taps its first book.
  pf::Ref<QVBSExpandGroupController> tapFirstBookOfFirstGroup() {
    // The shelf controller is made once and kept for the later cases; refreshBookShelf() then
    // picks up the rows inserted since.
    if (!shelf_) {
      shelf_ = pf::cast<QVBSViewController>(
          QVControllerManager::shareManager()->controllerWithClassName("QVBSViewController"));
      window()->setRootViewController(pf::ui::NavigationController::withRoot(shelf_));
    }
    shelf_->refreshBookShelf();
    advance(0.5);
    // Item 0 is the new group only while the shelf holds nothing else, which is why a case must
    // end with an empty shelf.
    shelf_->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(0, 0));
    auto group = shelf_->expandGroupController();
    if (!group) return nullptr;
    advance(0.3);
    auto cell = group->collectionView()->cellForItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(0, 0));
    if (!cell) return nullptr;
    const pf::Rect f = cell->convertRect_toView(cell->bounds(), nullptr);
    // The cell's bounds are converted to window coordinates for tap(). The point is halfway across
    // and 60 down, so the cell must be taller than that.
    tap({f.minX() + f.width() / 2, f.minY() + 60});
    advance(0.5);
    return group;
  }

  pf::Ref<QVDatabaseManager> db_;
  pf::Ref<QVBSViewController> shelf_;
};

TEST_F(ShelfGroupReturnTest, TheBookGoesWhateverTheStoreAnswersAndNothingShows) {
  const Account reader = loginAs("group-return@example.com");
  struct Case {
    const char* what;
    // With no fault set, the store carries out the return normally.
    std::optional<Fault> fault;
    int64_t productId;
  };
  const Case cases[] = {
      {"accepted", std::nullopt, 10003},
      {"refused", Fault{Fault::Kind::kCode, 1008, true}, 10002},
      {"a page that is not JSON", Fault{Fault::Kind::kNotJson, 0, true}, 10004},
      {"no answer", Fault{Fault::Kind::kStall, 0, true}, 10001},
  };
  // The store keeps its requests from one case to the next, so the wait is for one more than
  // before: the second case waits for a total of two.
  size_t asked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = std::to_string(c.productId);
    // The store must hold a borrowed right as well, or an accepted return would have nothing to
    // end.
    grant(reader, c.productId, RightKind::kBorrowed);
    if (c.fault) store().setFault("returnBorrowBook", *c.fault);
    shelveExpired(id, std::string("组") + c.what);
    auto group = tapFirstBookOfFirstGroup();
    ASSERT_NE(group, nullptr);
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, pf::String(QVBSExpandGroupController::kExpiredMessage));
    ASSERT_TRUE(tapAlertButton(pf::String("狠心还书")));
    // Checked before any time passes, so the removal cannot have waited for an answer.
    EXPECT_FALSE(onShelf(id)) << "gone before the store answers";
    EXPECT_TRUE(group->booksArray().empty());
    ASSERT_TRUE(runUntil([&] { return store().requestsWithAction("returnBorrowBook").size() == asked + 1; }));
    ++asked;
    EXPECT_EQ(store().requestsWithAction("returnBorrowBook").back().param("productId"), id);
    // Gives an answer time to arrive and show something before the checks that nothing is shown.
    advance(2);
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(group->hud() && group->hud()->superview()) << "no tip";
    EXPECT_FALSE(onShelf(id));
    tap({160, 100});
    advance(0.5);
    // Neither the book nor its emptied group may stay behind; the next case relies on that to find
    // its own group first.
    EXPECT_TRUE(shelf_->booksArray().empty());
    // The store's own record: ended when it took the return, kept when it
    // refused it.
    if (!c.fault) { EXPECT_FALSE(store().database().right(reader.id, c.productId, nowSeconds())); }
    // Only the refusal is checked for a kept right; for the other two faults the store's record is
    // left unchecked.
    if (c.fault && c.fault->kind == Fault::Kind::kCode) {
      EXPECT_TRUE(store().database().right(reader.id, c.productId, nowSeconds()));
    }
  }
}

}  // namespace
}  // namespace bookstore

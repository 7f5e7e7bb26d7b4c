// The shelf against the bookstore: the strip's three lists asked for in the
// order the protocol has them and shown from the catalogue's columns, and
// an expired borrowed book given back from the shelf's alert, which the
// store hears of whatever it answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/frame/qv_controller_manager.h"
#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/ui/navigation_controller.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// Runs the shelf on the real database classes against the bookstore. Expected names are read
// straight from the catalogue document, so they do not depend on the replies being tested.
class ShelfStripTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    registerBookshelfClasses();
    auto db = QVDatabaseManager::defaultManager();
    // Tables come before triggers, since a trigger can only be created on a table that exists.
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
  }
  // Puts the shelf in a new navigation controller at the window's root. When the manager yields no
  // such controller, the window is left alone and null comes back, which callers must check.
  pf::Ref<QVBSViewController> showShelf() {
    auto shelf = pf::cast<QVBSViewController>(
        QVControllerManager::shareManager()->controllerWithClassName("QVBSViewController"));
    if (shelf) window()->setRootViewController(pf::ui::NavigationController::withRoot(shelf));
    return shelf;
  }
  // The names of the column's first `n` books, as the catalogue has them.
  std::vector<std::string> columnNames(const std::string& code, size_t n) {
    // An unknown code gives an empty list, and a short column fewer than n names. The ids looked
    // up must name books in the catalogue, as the result is dereferenced unchecked; once n names
    // are there, no more are looked up.
    std::vector<std::string> names;
    for (const auto& column : store().catalog().document()["columns"]) {
      if (column["columnCode"] != code) continue;
      for (const auto& id : column["productIds"]) {
        if (names.size() < n) names.push_back(store().catalog().book(id.get<int64_t>())->bookName);
      }
    }
    return names;
  }
  static std::vector<std::string> names(const QVBSBook::Books& books) {
    std::vector<std::string> out;
    for (const auto& book : books) out.push_back(book->name().utf8());
    return out;
  }
};

// The strip's own parameters of a logged request, in the order sent (the
// common parameters and the token left out).
std::vector<std::string> stripParams(const LoggedRequest& request) {
  // The set serves for lookup only; the result keeps the order of request.params. A parameter not
  // listed here drops out unnoticed, so a new one of the strip's must be added to be checked.
  static const std::set<std::string> own = {"action",        "columnCode",        "pageNum", "pageSize",
                                            "textFieldType", "ebookReturnFields", "method"};
  std::vector<std::string> out;
  for (const auto& [name, value] : request.params) {
    if (own.count(name)) out.push_back(name + "=" + value);
  }
  return out;
}

TEST_F(ShelfStripTest, ThePanelsAskInTheProtocolsOrderAndShowTheColumnsBooks) {
  auto shelf = showShelf();
  ASSERT_NE(shelf, nullptr);
  auto strip = shelf->showView();
  ASSERT_NE(strip, nullptr);
  // The three lists come from separate requests, so the wait ends only when all of them hold
  // books.
  ASSERT_TRUE(runUntil([&] {
    return !strip->recommendArray().empty() && !strip->freeArray().empty() && !strip->borrowArray().empty();
  })) << failureContext();

  const auto recommended = store().requestsWithAction("guessulike");
  ASSERT_EQ(recommended.size(), 1u);
  // Comparing whole vectors checks the order as well as the values, and also that nothing else
  // from the set above was sent.
  EXPECT_EQ(stripParams(recommended[0]),
            (std::vector<std::string>{"action=guessulike", "columnCode=iphone40_teVeryCheap", "pageNum=1",
                                      "pageSize=4", "textFieldType=txt",
                                      "ebookReturnFields=imgUrl,editorRecommend,freeBook", "method=ulikeebook"}));
  auto lists = store().requestsWithAction("bookList");
  ASSERT_EQ(lists.size(), 2u);
  // Sorting makes the checks independent of which request was logged first. Upper case sorts
  // before lower, so iPhone_borrowRead becomes lists[0] and iphone40_teFreeRob lists[1].
  std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) {
    return a.param("columnCode") < b.param("columnCode");
  });
  // Only the recommended list names a method.
  EXPECT_EQ(stripParams(lists[0]), (std::vector<std::string>{"action=bookList", "columnCode=iPhone_borrowRead",
                                                             "pageNum=1", "pageSize=4", "textFieldType=txt",
                                                             "ebookReturnFields=imgUrl"}));
  EXPECT_EQ(stripParams(lists[1]), (std::vector<std::string>{"action=bookList", "columnCode=iphone40_teFreeRob",
                                                             "pageNum=1", "pageSize=4", "textFieldType=txt",
                                                             "ebookReturnFields=imgUrl"}));

  // Page 1 of size 4 covers indexes 0 to 3 of the column, so the names must match its first four
  // books, in the same order.
  EXPECT_EQ(names(strip->recommendArray()), columnNames("iphone40_teVeryCheap", 4));
  EXPECT_EQ(names(strip->freeArray()), columnNames("iphone40_teFreeRob", 4));
  EXPECT_EQ(names(strip->borrowArray()), columnNames("iPhone_borrowRead", 4));
  for (const auto& book : strip->freeArray()) {
    EXPECT_FALSE(book->author().utf8().empty()) << book->name().utf8();
    EXPECT_EQ(book->cover().utf8().rfind(storeURL("/files/covers/"), 0), 0u) << book->cover().utf8();
    EXPECT_EQ(book->_id(), 0) << "a strip book is never stored";
  }
  // The middle panel is given the free list; only the number of books is compared here.
  EXPECT_EQ(strip->middle()->booksArray()->size(), strip->freeArray().size());
}

TEST(StripCoverNameTest, TheClientsCoverNamesLeadToTheDrawnCovers) {
  // The client puts the id first and the store puts it last: 10001_cover_c becomes cover_c_10001,
  // while the letter h leads to the g cover. The others must give nullopt: an unknown letter, a
  // name already in the store's form, a path stepping up a folder, a doubled letter and another
  // folder.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"covers/10001_cover_c.png", "covers/cover_c_10001.png"},
      {"covers/10001_cover_h.png", "covers/cover_g_10001.png"},  // the panel's 35 x 50 at scale 2
      {"covers/10001_cover_z.png", std::nullopt},
      {"covers/cover_c_10001.png", std::nullopt},
      {"covers/../10001_cover_c.png", std::nullopt},
      {"covers/10001_cover_cc.png", std::nullopt},
      {"other/10001_cover_c.png", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(Catalog::coverOfClientName(name), expected) << name;
}

TEST_F(ShelfStripTest, AReturnedExpiredBookLeavesTheShelfAndTheStoreHearsOfItWhateverItAnswers) {
  const Account reader = loginAs("strip@example.com");
  // Only 10001 is granted, so the store accepts its return with 0 and answers 1008 for 10002,
  // although the local record marks both as borrowed.
  grant(reader, 10001, RightKind::kBorrowed);
  struct Case {
    const char* what;
    const char* productId;
    int code;  // what the store answers
  } cases[] = {{"a book the account borrows", "10001", 0}, {"one it does not borrow", "10002", 1008}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the second case would still find the first one's return and count two.
    store().clearRequests();
    auto book = QVEBook::buildEbook();
    book->setBookId(c.productId);
    book->setName(c.productId);
    book->setType(2);
    book->setDownloadState(QVEBook::kDownloadDone);
    book->setDownloadProgress(1);
    // One day's loan begun two days ago: the start is now - 172800 s, so it ended at now - 86400
    // s, a full day past.
    book->setBorrowDuration(86400);
    book->setBorrowCreateTime(pf::Date::now().timeIntervalSince1970() - 2 * 86400);
    // Stored before the shelf is shown, so that the shelf finds the book when it loads.
    ASSERT_TRUE(QVDatabaseManager::defaultManager()->insertModelWithWithObject(book));

    auto shelf = showShelf();
    ASSERT_NE(shelf, nullptr);
    ASSERT_TRUE(settle());
    // Exactly one book: the second case relies on the first having removed its own.
    ASSERT_EQ(shelf->booksArray().size(), 1u);
    shelf->tapItemAtIndexPath(pf::ui::IndexPath::forItem_inSection(0, 0));
    advance(1);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].message.utf8(), QVBSViewController::kExpiredMessage);
    ASSERT_TRUE(tapAlertButton(pf::String("狠心还书")));
    advance(1);  // the alert fades out
    // The return is sent after the alert's button is tapped, so the test waits for it to reach the
    // log.
    ASSERT_TRUE(runUntil([&] { return !store().requestsWithAction("returnBorrowBook").empty(); }))
        << failureContext();
    const auto returned = store().requestsWithAction("returnBorrowBook");
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(returned[0].param("productId"), c.productId);
    EXPECT_EQ(returned[0].code, c.code);
    ASSERT_TRUE(settle());
    // Both the shelf and the database must have lost the book, even where the store answered 1008:
    // the local removal does not hang on the store's consent.
    EXPECT_TRUE(shelf->booksArray().empty());
    EXPECT_TRUE(QVDatabaseManager::defaultManager()->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{}).empty());
  }
}

}  // namespace
}  // namespace bookstore

// The shelf's upload at start: the list made of the shelf's items, and the
// one upload per launch of a logged-in reader, against the test server.
#include "bookshelf/qv_bs_view_controller_startup.h"

#include <gtest/gtest.h>

#include "bookshelf/shelf_screen_test_support.h"
#include "foundation/qv_global.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/json.h"
#include "platform/system/application.h"
#include "service/qv_http_client.h"

namespace {

using QVBSViewController_Startup::bookshelfListForUpload;
using QVBSViewController_Startup::ItemSnapshot;
using QVBSViewController_Startup::snapshotOfItems;

// With the defaults the book is uploaded; imported = 1 or an import type of -1 makes it one that
// is left out.
pf::Ref<QVEBook> book(const std::string& id, double time, int imported = 0,
                      int importType = QVEBook::kImportTypeBuilt) {
  auto b = ebook_test::downloadedStoreBook(id);
  b->setOperationTime(time);
  b->setImported(imported);
  b->setImportType(importType);
  return b;
}

// An id of -1 makes the ungrouped item, whose given name must then not appear in the upload.
pf::Ref<QVBSBook> group(int id, const std::string& name, double time, QVBSBook::Books books) {
  auto item = QVBSBook::bsBookWithEBookArray(std::move(books));
  item->setGroupId(id);
  item->setGroupName(pf::String(name));
  item->setOperationTime(time);
  return item;
}

// "?" is not valid JSON, so a value that cannot be written shows up as a mismatch instead of
// passing unseen.
std::string json(const pf::Value& value) { return pf::jsonString(value).value_or("?"); }

// Each item goes through both steps, snapshot and list, and the result is compared as whole text.
// Key order and number form therefore count too: a time given as 2 is expected as 2.0.
TEST(ShelfUploadListTest, EachItemBecomesOneEntryInOrder) {
  struct Case {
    const char* what;
    pf::Ref<QVBSBook> item;
    const char* expected;
  } cases[] = {
      {"the ungrouped books under the no-group name, at the time the shelf built them",
       group(-1, "未分组", 100.5, {book("11", 1.25), book("12", 2)}),
       R"([{"categoryName":"qv_no_group","lastChangedDate":100.5,"books":[)"
       R"({"productId":"11","lastChangedDate":1.25},{"productId":"12","lastChangedDate":2.0}]}])"},
      {"a group by its name and last change, imported and preset books left out",
       group(7, "经典", 300, {book("21", 5), book("", 6, 1, QVEBook::kImportTypeTxt), book("p", 7, 0, -1)}),
       R"([{"categoryName":"经典","lastChangedDate":300.0,"books":[{"productId":"21","lastChangedDate":5.0}]}])"},
      {"a group of only imported and preset books is sent with no books",
       group(8, "导入", 400, {book("", 1, 1, QVEBook::kImportTypePdf), book("p", 2, 0, -1)}),
       R"([{"categoryName":"导入","lastChangedDate":400.0,"books":[]}])"},
      {"an empty group", group(9, "空", 500, {}), R"([{"categoryName":"空","lastChangedDate":500.0,"books":[]}])"},
      {"a single book under the no-group name with its own time", QVBSBook::bsBookWithEBook(book("31", 9.5)),
       R"([{"categoryName":"qv_no_group","lastChangedDate":9.5,"books":[{"productId":"31","lastChangedDate":9.5}]}])"},
      {"a single imported book keeps its place as an empty entry",
       QVBSBook::bsBookWithEBook(book("", 3, 1, QVEBook::kImportTypeTxt)), "[{}]"},
      {"a single preset book too", QVBSBook::bsBookWithEBook(book("p", 3, 0, -1)), "[{}]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(json(bookshelfListForUpload(snapshotOfItems({c.item}))), c.expected);
  }
  EXPECT_EQ(json(bookshelfListForUpload(snapshotOfItems({}))), "[]");
  // The imported single book stands between two groups, so its empty object must hold index 1 and
  // leave the last group at index 2. Dropping it would give two entries and move that group up.
  const auto both = bookshelfListForUpload(
      snapshotOfItems({group(-1, "未分组", 1, {}), QVBSBook::bsBookWithEBook(book("", 3, 1, 1)), group(4, "诗", 2, {})}));
  ASSERT_EQ(both.count(), 3u);
  EXPECT_EQ(both.at(0).dictionary()->get("categoryName"), pf::Value("qv_no_group"));
  EXPECT_TRUE(both.at(1).dictionary()->isEmpty());
  EXPECT_EQ(both.at(2).dictionary()->get("categoryName"), pf::Value("诗"));
}

// The name, the book's id and the list of books all change after the copy. A snapshot that still
// pointed at the shelf's objects would show the new name and no books, so the old text proves the
// values were copied.
TEST(ShelfUploadListTest, TheSnapshotIsAPlainCopyTheShelfMayChangeUnder) {
  auto first = book("41", 1);
  auto item = group(3, "旧名", 10, {first});
  const auto snapshot = snapshotOfItems({item});
  item->setGroupName(pf::String("新名"));
  first->setBookId("99");
  item->setBooksArray(QVBSBook::Books{});
  EXPECT_EQ(json(bookshelfListForUpload(snapshot)),
            R"([{"categoryName":"旧名","lastChangedDate":10.0,"books":[{"productId":"41","lastChangedDate":1.0}]}])");
}

class ShelfStartupUploadTest : public shelf_test::ShelfScreenTest {
 protected:
  static constexpr const char* kToken = "tok-startup-7f3a";

  void SetUp() override {
    ShelfScreenTest::SetUp();
    // The configuration has to be in place before a test shows the shelf, so that the upload
    // reaches the test server's /service address.
    pf::Dictionary config{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, pf::String(serverURL("/service"))}};
    QVVersionManager::defaultVersionManager()->setIVerDic(pf::Value(config));
    QVHTTPClient::cleanUp();
    replyJSON("uploadBookList", pf::Dictionary{{"status", pf::Dictionary{{"code", 0}, {"message", ""}}}});
  }
  // Both settings matter: the flag lets uploadBookshelfInfo go on, and the token goes into the
  // document. Its fixed text can be looked for in the request and in the logs.
  void logIn() {
    QVGlobal::setIsLogin(true);
    QVGlobal::setToken(std::string(kToken));
  }
  // Posts by hand the notification that registerStartupNotification observes, so a test decides
  // when the launch ends.
  void finishLaunching() {
    pf::NotificationCenter::defaultCenter()->postNotificationName(pf::Application::kDidFinishLaunchingNotification);
  }
  // The uploaded object: {data: list, token}.
  std::vector<pf::Dictionary> uploads() {
    std::vector<pf::Dictionary> out;
    for (const auto& request : requestsWithAction("uploadBookList")) {
      const auto parsed = pf::jsonParse(request.formValue("data").value_or(""));
      EXPECT_TRUE(parsed && parsed->dictionary()) << request.formValue("data").value_or("");
      if (parsed && parsed->dictionary()) out.push_back(*parsed->dictionary());
    }
    return out;
  }
};

// A book is on the shelf, so the silence is due to the missing login and not to an empty list.
TEST_F(ShelfStartupUploadTest, ALoggedOutStartUploadsNothing) {
  addBook({.name = "10001", .operationTime = 5});
  showShelf();
  finishLaunching();
  settle();
  EXPECT_TRUE(requestsWithAction("uploadBookList").empty());
}

// The shelf holds one ungrouped book and a group of three, of which only 10002 may be uploaded:
// mine.txt is imported and the last is preset. The group's time stays its own 50, not the latest
// of its books.
TEST_F(ShelfStartupUploadTest, ALoggedInLaunchUploadsTheShelfByGroupOnceAndNotItsLaterChanges) {
  logIn();
  const int classics = addGroup("经典", 50);
  addBook({.name = "10001", .operationTime = 5});
  addBook({.name = "10002", .groupId = classics, .operationTime = 6});
  addBook({.name = "mine.txt", .groupId = classics, .operationTime = 7, .imported = 1,
           .importType = QVEBook::kImportTypeTxt});
  addBook({.name = "preset", .groupId = classics, .operationTime = 8, .importType = QVEBook::kImportTypePreset});
  showShelf();
  finishLaunching();
  // A change right after the launch is not in what goes out.
  addBook({.name = "10003", .operationTime = 9});
  shelf_->refreshBookShelf();
  settle();
  // The list passes through a global queue before the request is made, so the test waits for the
  // request itself.
  runUntil([&] { return !requestsWithAction("uploadBookList").empty(); });
  auto sent = uploads();
  // The refresh that followed the launch must not have caused a second upload.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].get("token"), pf::Value(kToken));
  // `list` is a pointer obtained from this value, which is therefore kept in a local for as long
  // as the list is read.
  const pf::Value data = sent[0].get("data");
  const pf::Array* list = data.array();
  ASSERT_NE(list, nullptr);
  // The ungrouped books come first, then the group; 10003, added after the launch notification,
  // must appear in neither.
  ASSERT_EQ(list->count(), 2u);
  const pf::Dictionary ungrouped = *list->at(0).dictionary();
  EXPECT_EQ(ungrouped.get("categoryName"), pf::Value("qv_no_group"));
  EXPECT_EQ(json(ungrouped.get("books")), R"([{"productId":"10001","lastChangedDate":5.0}])");
  EXPECT_EQ(json(list->at(1)), R"({"categoryName":"经典","lastChangedDate":50.0,"books":[)"
                               R"({"productId":"10002","lastChangedDate":6.0}]})");
  // The request's own form: the action, the document, then the client's token.
  const auto request = requestsWithAction("uploadBookList").front();
  EXPECT_EQ(request.formValue("token"), kToken);

  // Later changes of the shelf and its coming back send nothing more.
  addBook({.name = "10004", .operationTime = 10});
  shelf_->refreshBookShelf();
  shelf_->viewWillAppear(false);
  // Anything still waiting is given time to run, so that a late second upload would be counted.
  settle();
  EXPECT_EQ(requestsWithAction("uploadBookList").size(), 1u);
  expectNoSecretInLogs({kToken});
}

// The reader is logged in, so an upload would go out if the screen still listened. The window, the
// navigation controller and the fixture each hold the screen, directly or through another, and all
// three must let go before the launch is announced.
TEST_F(ShelfStartupUploadTest, AScreenThatIsGoneNoLongerListens) {
  logIn();
  showShelf();
  window()->setRootViewController(nullptr);
  navigation_ = nullptr;
  shelf_ = nullptr;
  // The screen's destructor is what unregisters it, so pending work that may still hold the screen
  // is run off before the notification.
  settle();
  finishLaunching();
  settle();
  EXPECT_TRUE(requestsWithAction("uploadBookList").empty());
}

}  // namespace

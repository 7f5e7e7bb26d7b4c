// Readers nearby against the bookstore: the requests as they arrive, what the
// store keeps of a shelf and a position and answers from them, and taking a
// book through the overlay, down to the download of the taken book.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/frame/qv_controller_manager.h"
#include "app/launch/launch_test_support.h"
#include "app/screens/qv_navigation.h"
#include "bookshelf/nearby/bookshelf_nearby_classes.h"
#include "bookshelf/nearby/nearby_test_support.h"
#include "bookshelf/nearby/qv_http_client_nearby.h"
#include "bookshelf/nearby/qv_steal_view_controller.h"
#include "bookshelf/qv_bs_view_controller_startup.h"
#include "foundation/qv_bs_user_defaults.h"
#include "foundation/qv_global.h"
#include "model/qv_database_manager.h"
#include "platform/core/json.h"
#include "platform/system/reachability.h"
#include "service/qv_http_client.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

namespace nearby = QVHTTPClient_Nearby;

// Calls the client's nearby functions directly, with no screen between, and checks both ends: the
// request as the store logged it and the value the callback brings back. The helpers turn the
// callbacks into plain return values, so a test reads as a sequence of steps.
class NearbyTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerBookshelfNearbyClasses();
    auto db = QVDatabaseManager::defaultManager();
    db->createAllBookShelfTables();
    db->createAllBookShelfTriggers();
    client_ = QVHTTPClient::defaultClient();
  }
  void TearDown() override {
    // The generator that TakingTest installs captures its fixture, so it has to be gone before
    // that object is destroyed. The client is likewise released before the base class tears down.
    QVStealViewController::setRandomGenerator(nullptr);
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    client_ = nullptr;
    BookstoreTest::TearDown();
  }
  // True as soon as the store has logged `count` requests of this action over the whole test. The
  // client may not have handled the reply yet.
  bool awaitAction(const std::string& action, size_t count = 1) {
    return runUntil([&] { return store().requestsWithAction(action).size() >= count; });
  }
  // The names of `request`'s parameters among `names`, in the order sent.
  static std::vector<std::string> order(const LoggedRequest& request, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& [name, value] : request.params) {
      if (std::find(names.begin(), names.end(), name) != names.end()) out.push_back(name);
    }
    return out;
  }
  // Searches and waits for the answer. A refusal comes through the first callback, with no list
  // and with `error` filled; a failed request comes through the second and leaves `error` as it
  // was. Longitude stands before latitude here, the other way round from the stored position.
  std::optional<nearby::NearbyList> search(double lng, double lat, int start, int limit,
                                           nearby::ErrorDictionary* error = nullptr) {
    bool done = false;
    std::optional<nearby::NearbyList> list;
    nearby::getNearbyInfoAndUploadLocationWithCompletion_failed_longitude_latitude_start_limit(
        *client_,
        [&](pf::net::Request&, const std::optional<nearby::NearbyList>& l, const nearby::ErrorDictionary& e) {
          done = true;
          list = l;
          if (error) *error = e;
        },
        [&](pf::net::Request&, const pf::Dictionary&) { done = true; }, lng, lat, start, limit);
    // Both callbacks write into this function's locals, so it has to wait for one of them before
    // it returns.
    EXPECT_TRUE(runUntil([&] { return done; }));
    return list;
  }
  // Gives an empty shelf for a failure as well as for a reader without books, so a test that
  // expects books also shows that the request succeeded.
  nearby::Shelf shelfOf(const std::string& userId) {
    bool done = false;
    nearby::Shelf shelf;
    nearby::getOtherBookshelfBooksWithUserId_completion_failed(
        *client_, userId,
        [&](pf::net::Request&, const nearby::Shelf& s, const nearby::ErrorDictionary&) {
          done = true;
          shelf = s;
        },
        [&](pf::net::Request&, const pf::Dictionary&) { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }));
    return shelf;
  }
  // Writes a single book as its id and a group as its name with the ids in brackets, each followed
  // by a space: "经典[10002 10003 10004 ]", and "收藏[]" for an empty one.
  static std::vector<std::string> describe(const nearby::Shelf& shelf) {
    std::vector<std::string> lines;
    for (const auto& item : shelf) {
      if (!item->isGrouped()) {
        lines.push_back(item->eBook()->bookId().utf8());
        continue;
      }
      std::string line = item->groupName().value_or(pf::String()).utf8() + "[";
      for (const auto& b : item->booksArray()) line += b->bookId().utf8() + " ";
      lines.push_back(line + "]");
    }
    return lines;
  }
  pf::Ref<QVHTTPClient> client_;
};

// The five requests are sent one after another without callbacks and awaited afterwards, so each
// is looked up by its action and not by its place in the log.
TEST_F(NearbyTest, RequestsArriveWithTheirParametersInOrder) {
  const Account reader = loginAs("nearby@example.com");
  // Kept so that the end of the test can search the logs for it, after every kind of request has
  // been made.
  const std::string token = QVGlobal::getToken().value_or("");
  nearby::getNearbyInfoAndUploadLocationWithCompletion_failed_longitude_latitude_start_limit(
      *client_, nullptr, nullptr, 116.397128, 39.916527, 20, 10);
  nearby::clearLocationWithCompletion_failed(*client_, nullptr, nullptr);
  nearby::getOtherBookshelfBooksWithUserId_completion_failed(*client_, "90001", nullptr, nullptr);
  nearby::getOtherBookInfoWithProductId_completion_failed(*client_, "10001", nullptr, nullptr);
  QVHTTPClient_Nearby::uploadBookshelfInfo(*client_, pf::Array{pf::Dictionary{
      {"categoryName", "qv_no_group"}, {"lastChangedDate", 1.5}, {"books", pf::Array{}}}});
  for (const char* action : {"nearbySearch", "nearbyClearLocation", "downloadBookList", "getBookInfo", "uploadBookList"}) {
    ASSERT_TRUE(awaitAction(action)) << action;
  }
  struct Case {
    const char* action;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> values;
  } cases[] = {
      {"nearbySearch",
       {"lat", "uToken", "lng", "start", "limit"},
       {{"lat", "39.916527"}, {"lng", "116.397128"}, {"start", "20"}, {"limit", "10"}}},
      {"nearbyClearLocation", {"uToken"}, {}},
      {"downloadBookList", {"uId"}, {{"uId", "90001"}}},
      {"getBookInfo", {"productId", "textFieldType"}, {{"productId", "10001"}, {"textFieldType", "txt"}}},
      {"uploadBookList", {"data"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const LoggedRequest request = store().requestsWithAction(c.action).front();
    EXPECT_EQ(order(request, c.names), c.names);
    for (const auto& [name, value] : c.values) EXPECT_EQ(request.param(name), value) << name;
    EXPECT_EQ(request.code, 0);
  }
  const auto upload = pf::jsonParse(store().requestsWithAction("uploadBookList").front().param("data"));
  // The log masks the token where it sees one; the store kept the shelf.
  ASSERT_TRUE(upload && upload->dictionary());
  // The parameter is itself a JSON object whose "data" member holds the groups. Writing that
  // member out again shows that the keys kept their order and that 1.5 was not rounded.
  EXPECT_EQ(pf::jsonString(upload->dictionary()->get("data")).value_or(""),
            R"([{"categoryName":"qv_no_group","lastChangedDate":1.5,"books":[]}])");
  EXPECT_TRUE(store().database().setting("nearby.shelf." + std::to_string(reader.id)).has_value());
  expectNoSecretInLogs({token});
}

TEST_F(NearbyTest, ASearchKeepsThePositionAndFindsReadersWithBooksNearestFirst) {
  // Another reader who uploaded a shelf and was found 1.9 km to the north.
  const Account other = loginAs("neighbour@example.com");
  // One of the two books, 99999, is not in the store's catalogue, and the array ends with an empty
  // dictionary in place of a group. The reader is still found below, with one book counted.
  QVHTTPClient_Nearby::uploadBookshelfInfo(
      *client_, pf::Array{pf::Dictionary{{"categoryName", "经典"},
                                         {"lastChangedDate", 2.0},
                                         {"books", pf::Array{pf::Dictionary{{"productId", "10003"}, {"lastChangedDate", 1.0}},
                                                             pf::Dictionary{{"productId", "99999"}, {"lastChangedDate", 1.0}}}}},
                          pf::Dictionary{}});
  ASSERT_TRUE(awaitAction("uploadBookList"));
  // Searching is also what stores a position, so the neighbour has to search once before others
  // can find them.
  ASSERT_TRUE(search(116.4, 39.917, 0, 20).has_value());

  loginAs("nearby@example.com");
  nearby::ErrorDictionary error;
  const auto list = search(116.4, 39.9, 0, 20, &error);
  ASSERT_TRUE(list.has_value()) << (error ? pf::jsonString(*error).value_or("") : "");
  std::vector<std::string> found;
  for (const auto& info : *list) found.push_back(pf::format("%@ %.2f %d", info->userId(), info->distance(),
                                                             static_cast<int>(info->userBooks().count())));
  ASSERT_EQ(found.size(), 20u);
  // The neighbour stands 0.017 degrees to the north, and at about 111.2 km to a degree that is
  // 1.89 km. This puts them fourth, between the readers at 1.20 and 5.00.
  EXPECT_EQ(std::vector<std::string>(found.begin(), found.begin() + 6),
            (std::vector<std::string>{"90001 0.00 6", "90002 0.30 6", "90003 1.20 6", other.userPubId() + " 1.89 1",
                                      "90004 5.00 6", "90005 5.01 6"}));
  EXPECT_EQ(store().database().setting("nearby.position." + std::to_string(other.id) ), "39.917000,116.400000");
  // Paged: the second of one; the last page holds the farthest readers, the
  // one without books left out by the client.
  const auto page = search(116.4, 39.9, 1, 1);
  ASSERT_TRUE(page && page->size() == 1);
  EXPECT_EQ((*page)[0]->userId(), pf::String("90002"));
  const auto last = search(116.4, 39.9, 20, 20);
  ASSERT_TRUE(last);
  // With the neighbour there are 26 readers who have books: 20 on the first page and 6 from start
  // 20.
  EXPECT_EQ(last->size(), 6u);
  EXPECT_EQ(last->back()->userId(), pf::String("90025"));

  // A cleared position is found no more.
  loginAs("neighbour@example.com");
  bool cleared = false;
  nearby::clearLocationWithCompletion_failed(
      *client_, [&](pf::net::Request&, const pf::Value&, const pf::Value& e) { cleared = e.isNil(); }, nullptr);
  ASSERT_TRUE(runUntil([&] { return cleared; }));
  loginAs("nearby@example.com");
  const auto after = search(116.4, 39.9, 0, 20);
  ASSERT_TRUE(after);
  // The fourth place, the neighbour's before, now goes to the next reader.
  EXPECT_EQ((*after)[3]->userId(), pf::String("90004"));
}

// Only the longitude is out of range, and the message names it. The error arrives through the
// completion callback, because the server did answer.
TEST_F(NearbyTest, ASearchOutOfRangeIsRefusedWithTheServersMessage) {
  loginAs("nearby@example.com");
  nearby::ErrorDictionary error;
  EXPECT_FALSE(search(200, 39.9, 0, 20, &error).has_value());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->get("code"), pf::Value(kBadParameter));
  EXPECT_EQ(error->get("message"), pf::Value("参数不正确：lng"));
}

TEST_F(NearbyTest, AReadersShelfComesBackAsItemsOfTheCatalogue) {
  EXPECT_EQ(describe(shelfOf("90001")),
            (std::vector<std::string>{"10001", "10005", "10006", "经典[10002 10003 10004 ]", "收藏[]"}));
  const auto untitled = shelfOf("90002");
  EXPECT_EQ(describe(untitled), (std::vector<std::string>{"20001", "10006", "唐诗[20002 20003 ]", "宋诗[20004 20005 ]"}));
  EXPECT_EQ(untitled[0]->eBook()->name(), pf::String(""));
  // A reader the store does not know has an empty shelf.
  EXPECT_TRUE(shelfOf("123456789").empty());
  const auto shelf = shelfOf("90004");
  ASSERT_FALSE(shelf.empty());
  EXPECT_EQ(shelf[0]->groupName(), pf::String("宋诗"));
  EXPECT_EQ(shelf[0]->booksArray().at(0)->name(), pf::String("宋诗一百首（选）"));
  // Only the path is looked for, so the address the store runs under does not matter.
  EXPECT_NE(shelf[0]->booksArray().at(0)->cover().utf8().find("/files/covers/cover_c_10006.png"), std::string::npos);
}

// The shelf's upload when the application has launched.
class StartupUploadTest : public NearbyTest {
 protected:
  // Adds what a launch needs to the base set-up, then puts two books on the shelf: a downloaded
  // one that belongs in the upload and a preset one that does not. The tables are made by the base
  // class, so it has to run before the inserts.
  void SetUp() override {
    NearbyTest::SetUp();
    registerPlaceholderClasses();
    placeholders_test::registerStoreStandIn();
    placeholders_test::registerReviewsStandIn();
    registerScreensClasses();
    launch_test::registerTestScreens();
    registerBookshelfNearbyClasses();
    auto book = QVEBook::buildEbook();
    book->setBookId("10004");
    book->setName("庄子");
    book->setOperationTime(1000.5);
    book->setDownloadState(QVEBook::kDownloadDone);
    auto preset = QVEBook::buildEbook();
    preset->setBookId("preset-1");
    preset->setImportType(QVEBook::kImportTypePreset);
    auto db = QVDatabaseManager::defaultManager();
    ASSERT_TRUE(db->insertModelWithWithObject(book));
    ASSERT_TRUE(db->insertModelWithWithObject(preset));
  }
  void TearDown() override {
    // Only a test that called launch() has a delegate, so an application that was never started is
    // not terminated.
    if (delegate_) pf::Application::sharedApplication()->terminate();
    delegate_ = nullptr;
    NearbyTest::TearDown();
  }
  void launch() {
    // Drops the shared application first, so the launch begins with a new one. The delegate has to
    // be set before launch().
    pf::Application::resetSharedApplication();
    delegate_ = pf::make<QVAppDelegate>();
    auto application = pf::Application::sharedApplication();
    application->setDelegate(delegate_);
    ASSERT_TRUE(application->launch());
    settle();
  }
  pf::Ref<QVAppDelegate> delegate_;
};

// The shelf has the same books as in the next test, so being logged out is the only reason why
// nothing is sent in these ten seconds.
TEST_F(StartupUploadTest, ALoggedOutLaunchUploadsNothing) {
  launch();
  advance(10);
  settle();
  EXPECT_TRUE(store().requestsWithAction("uploadBookList").empty());
}

TEST_F(StartupUploadTest, ALoggedInLaunchUploadsTheShelfOnce) {
  const Account reader = loginAs("launch@example.com");
  launch();
  ASSERT_TRUE(awaitAction("uploadBookList")) << failureContext();
  // Ten more seconds after the first upload, in which a second one would show up in the log.
  advance(10);
  settle();
  ASSERT_EQ(store().requestsWithAction("uploadBookList").size(), 1u);
  EXPECT_EQ(store().requestsWithAction("uploadBookList").front().code, kOk);
  // What the store keeps: the ungrouped books, the preset one left out.
  EXPECT_EQ(store().database().setting("nearby.shelf." + std::to_string(reader.id)),
            R"([{"books":["10004"],"categoryName":"qv_no_group"}])");
}

// Taking a book, from the overlay opened over the window to what the shelf
// holds afterwards.
class TakingTest : public NearbyTest {
 protected:
  void SetUp() override {
    NearbyTest::SetUp();
    QVBSUserDefaults::setHasShowStealBookNewcomerGuide();
    pf::Reachability::setStatusForTesting(pf::Reachability::Status::ReachableViaWiFi,
                                          pf::Reachability::Status::ReachableViaWiFi);
    // Fixes the outcome of each draw and counts the draws, so a test can tell a draw that was won
    // from one that was never made.
    QVStealViewController::setRandomGenerator([this] {
      ++draws_;
      return draw_;
    });
  }
  pf::Ref<QVStealViewController> open(const std::string& productId) {
    auto steal = nearby_test::openStealOverlay(window(), productId);
    EXPECT_TRUE(steal);
    return steal;
  }
  std::vector<pf::Ref<QVEBook>> shelf() {
    return QVDatabaseManager::defaultManager()->getAllEBooks().value_or(std::vector<pf::Ref<QVEBook>>{});
  }
  std::string tip(const pf::Ref<QVStealViewController>& steal) const {
    return steal->hud() && steal->hud()->superview() ? steal->hud()->caption().utf8() : "";
  }
  // Taps the spot on the waiting picture and lets the taking picture play.
  void take(const pf::Ref<QVStealViewController>& steal) {
    ASSERT_TRUE(runUntil([&] { return steal->contentView() != nullptr; }));
    ASSERT_TRUE(steal->stealButton());
    const pf::Rect zone = steal->stealButton()->convertRect_toView(steal->stealButton()->bounds(), nullptr);
    tap({zone.minX() + zone.width() / 2, zone.minY() + zone.height() / 2});
    ASSERT_TRUE(steal->imageView());
    EXPECT_FALSE(steal->beforeImageView()->superview());
    ASSERT_TRUE(runUntil([&] {
      // The virtual clock moves only when told to, so the condition itself pushes it on by a tenth
      // until the picture is taken away.
      advance(0.1);
      return !steal->imageView()->superview();
    }));
  }
  uint32_t draw_ = 0;
  int draws_ = 0;
};

// The case that takes 10003 has to be the last, because with that book on the shelf the cases
// before it would end as already owned. A draw is made only for a book that is not owned and whose
// details arrived; 0 takes it and 1 means being noticed.
TEST_F(TakingTest, OutcomesAfterTheTakingPicture) {
  loginAs("taker@example.com");
  auto mine = QVEBook::buildEbook();
  mine->setBookId("10002");
  mine->setName("孟子");
  ASSERT_TRUE(QVDatabaseManager::defaultManager()->insertModelWithWithObject(mine));
  struct Case {
    const char* what;
    std::string productId;
    uint32_t draw;
    const char* fault;  // on getBookInfo, once
    const char* tip;
    int drawsMade;
    bool added;
  } cases[] = {
      {"already on the shelf: no draw", "10002", 1, nullptr, QVStealViewController::kAlreadyOnShelfTip, 0, false},
      {"noticed: one in ten", "10003", 1, nullptr, QVStealViewController::kNoticedTip, 1, false},
      {"a refusal shows the server's words", "10003", 0, "code:7,once", "故障：getBookInfo", 0, false},
      {"a reply without the book", "99999", 0, nullptr, QVStealViewController::kServerFaultTip, 0, false},
      {"taken", "10003", 0, nullptr, QVStealViewController::kTakenTip, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    draw_ = c.draw;
    draws_ = 0;
    // The fault meets the details request sent on opening, yet the overlay still shows its content
    // and can be tapped. The server's words appear only after the taking picture.
    if (c.fault) store().setFault("getBookInfo", *parseFault(c.fault));
    const size_t before = shelf().size();
    auto steal = open(c.productId);
    take(steal);
    EXPECT_EQ(tip(steal), c.tip);
    EXPECT_EQ(draws_, c.drawsMade);
    EXPECT_EQ(shelf().size(), before + (c.added ? 1 : 0));
    // Stops just short of the closing delay to show that the overlay is still up, then adds the
    // last hundredth and the fade.
    advance(QVStealViewController::kOutcomeCloseDelay - 0.01);
    EXPECT_TRUE(steal->view()->superview());
    advance(0.01 + QVStealViewController::kFadeDuration);
    settle();
    EXPECT_FALSE(steal->view()->superview());
  }
  // The taken book: free to read, downloaded from the store.
  auto taken = QVNavigation::eBookFromBookShelfWithProductId("10003");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->type(), 3);
  EXPECT_EQ(taken->name(), pf::String("道德经"));
  EXPECT_GT(taken->categoryId(), 0);
  // The row is read again on each round, since the download changes the state after the book was
  // added.
  ASSERT_TRUE(runUntil([&] {
    auto row = QVNavigation::eBookFromBookShelfWithProductId("10003");
    return row && row->downloadState() == QVEBook::kDownloadDone;
  }, 60));
  ASSERT_EQ(store().requestsWithAction("getReadBookFile").size(), 1u);
  EXPECT_EQ(store().requestsWithAction("getReadBookFile").front().param("productId"), "10003");
  // A reply without the book made no category.
  auto categories = QVDatabaseManager::defaultManager()->getAllEBooksCategory().value_or(
      std::vector<pf::Ref<QVEBookCategory>>{});
  // Product 10003 was opened three times, and still there is a single category: opening a book
  // again makes no second one.
  EXPECT_EQ(categories.size(), 1u);
}

// None of the three overlays gets as far as showing content, so there is nothing to tap and each
// has to close by itself. A dropped connection differs here from a refusal, which keeps the
// overlay open.
TEST_F(TakingTest, ItClosesAtOnceWhenTheRequestFailsOrIsCancelledAndAfterASecondWithoutNetwork) {
  // The connection drops.
  store().setFault("getBookInfo", *parseFault("drop,once"));
  auto dropped = open("10001");
  ASSERT_TRUE(runUntil([&] { return !dropped->view()->superview(); }));
  EXPECT_EQ(dropped->contentView(), nullptr);

  // The nearby shelf cancels its key while the book loads.
  store().setFault("getBookInfo", *parseFault("delay:5,once"));
  auto cancelled = open("10001");
  // The overlay is closed through the key of the shelf's request, so its own request is cancelled
  // under that key too.
  client_->cancelRequestForKey(nearby::kDownloadBookListKey);
  ASSERT_TRUE(runUntil([&] { return !cancelled->view()->superview(); }));
  EXPECT_EQ(cancelled->contentView(), nullptr);

  // No network: the tip, then gone after a second, nothing asked.
  const size_t asked = store().requestsWithAction("getBookInfo").size();
  pf::Reachability::setStatusForTesting(pf::Reachability::Status::NotReachable, pf::Reachability::Status::NotReachable);
  auto offline = open("10001");
  EXPECT_EQ(tip(offline), QVStealViewController::kNoNetworkTip);
  advance(QVStealViewController::kNoNetworkCloseDelay + QVStealViewController::kFadeDuration);
  settle();
  EXPECT_FALSE(offline->view()->superview());
  EXPECT_EQ(store().requestsWithAction("getBookInfo").size(), asked);
  EXPECT_TRUE(shelf().empty());
}

// The category is stored as soon as the details are shown, and the overlay's book already carries
// its id, while the book itself is not stored before the tap.
TEST_F(TakingTest, TheBooksCategoryExistsOnceItsDetailsShow) {
  auto steal = open("10004");
  ASSERT_TRUE(runUntil([&] { return steal->contentView() != nullptr; }));
  EXPECT_EQ(steal->nameLabel()->text(), pf::String("庄子"));
  EXPECT_NE(steal->stealLabel()->text().utf8().find("可免费拿走"), std::string::npos);
  auto categories = QVDatabaseManager::defaultManager()->getAllEBooksCategory().value_or(
      std::vector<pf::Ref<QVEBookCategory>>{});
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_EQ(categories[0]->_id(), steal->eBook()->categoryId());
  EXPECT_TRUE(shelf().empty()) << "nothing is taken before the tap";
}

}  // namespace
}  // namespace bookstore

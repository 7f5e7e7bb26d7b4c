// One store book against the bookstore: its detail read into the detail
// model with the account's rights, its reviews, and its catalogue paged
// through on the catalogue screen.
#include <gtest/gtest.h>

#include "platform/testing/scrolling.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_http_client.h"
#include "store/qv_book_catalog_view_controller.h"
#include "store/qv_store_book_info_model.h"
#include "store/store_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// Checks one book's store requests from both ends: the replies the bookstore sends and what the
// client's models and catalogue screen make of them. The detail and review tests post a request,
// take the reply apart with field() and read the same data into the models. The catalogue tests
// put up a real screen with openCatalog(), page it with pullUp() and compare the page numbers the
// store recorded. Those records add up over a test, so an expected page list names the requests
// since its start, not those of the last pull.
constexpr double kDayMs = 86400 * 1000.0;

class BookActionsTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerStoreClasses();
  }

  // Gives an empty value when `value` is no dictionary, so calls can be nested without a check at
  // every level: a reply that lacks its status fails in the comparison instead of on a null
  // pointer.
  static pf::Value field(const pf::Value& value, const char* key) {
    const pf::Dictionary* dictionary = value.dictionary();
    return dictionary ? dictionary->get(key) : pf::Value();
  }
  // Returns the whole reply, status and data together. The id goes out as text whatever its
  // parity; the parity matters only in what comes back.
  pf::Value bookInfo(int64_t productId) {
    return post(pf::Dictionary{{"action", "getBookInfo"},
                               {"productId", pf::String(std::to_string(productId))},
                               {"textFieldType", "txt"},
                               {"referType", "search"},
                               {"referParams", "论语"}});
  }

  // The catalogue of `productId` (none when 0) at the root of a navigation
  // controller, its first page asked for and answered.
  pf::Ref<QVBookCatalogViewController> openCatalog(int64_t productId, size_t firstPage) {
    // Id, name and author are all set before the screen becomes the root, because showing it is
    // what starts the first request.
    auto screen = pf::make<QVBookCatalogViewController>();
    if (productId != 0) screen->setProductId(pf::Value(pf::String(std::to_string(productId))));
    screen->setBookName("书名(电子书)");
    screen->setAuthor("作者");
    window()->setRootViewController(pf::ui::NavigationController::withRoot(screen));
    // With a firstPage of 0 the size matches from the start, so the hidden indicator is then the
    // part that waits for the reply. A timeout is reported but the screen is still returned, and
    // the test goes on.
    EXPECT_TRUE(runUntil([&] { return screen->catalogList().size() == firstPage && !screen->hud()->isVisible(); }))
        << failureContext();
    settle();
    return screen;
  }
  // A fling that brings the table to rest at its bottom, where an offered
  // footer asks for the next page; waits until that page has come (or, with
  // no footer, a moment in which nothing should be asked).
  void pullUp(QVBookCatalogViewController& screen) {
    // Both values are read before the drag, since the pull changes them: the request count grows,
    // and a short page takes the footer's offer away.
    const size_t asked = store().requestsWithAction("getCatalog").size();
    const bool offered = footerOffered(screen);
    pf::testing::drag(*screen.tableView(), {0, -300}, {0, -4000});
    advance(3);
    // The result is dropped on purpose. With no footer the wait is expected to run out after its
    // second, and the caller's check of the pages asked decides. With one footer pull after the
    // first page, it ends once a second request is recorded and the indicator is gone.
    runUntil([&] { return store().requestsWithAction("getCatalog").size() > asked && !screen.hud()->isVisible(); },
             offered ? kWaitSeconds : 1.0);
    settle();
  }
  // Checks the method and page size of each recorded request on the way. A request whose reply was
  // cut off is listed too, which the dropped-connection test relies on.
  std::vector<std::string> pagesAsked() {
    std::vector<std::string> pages;
    for (const auto& request : store().requestsWithAction("getCatalog")) {
      EXPECT_EQ(request.method, "GET");
      EXPECT_EQ(request.param("pageSize"), "10");
      pages.push_back(request.param("pageNum"));
    }
    return pages;
  }
  // A footer view alone is no offer: once the screen is at its tail this is false, whether or not
  // the view is still attached.
  static bool footerOffered(const QVBookCatalogViewController& screen) {
    return screen.tableView()->tableFooterView() != nullptr && !screen.isTail();
  }
};

TEST_F(BookActionsTest, TheDetailCarriesTheBookAndTheAccountsRights) {
  const Account reader = loginAs("reader@example.com");
  // Without a kind the grant counts as a purchase: the case for 10002 expects isBuy with no
  // borrowing.
  grant(reader, 10002);
  grant(reader, 10004, RightKind::kBorrowed);
  struct Case {
    int64_t productId;
    bool buy;
    bool borrow;
    double borrowDays;
    bool running;  // a borrowing in force: createDate set
  } cases[] = {
      {10001, false, false, 0, false},  // priced, no right
      {10002, true, false, 0, false},   // bought
      {10004, true, true, 30, true},    // borrowed for thirty days
      {10006, false, true, 30, false},  // a borrowing on offer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.productId);
    const pf::Value reply = bookInfo(c.productId);
    ASSERT_EQ(field(field(reply, "status"), "code"), pf::Value(0));
    const pf::Value data = field(reply, "data");
    // The kinds mix as the service mixes them.
    const bool even = c.productId % 2 == 0;
    // Of the four ids 10001 alone is odd, so it covers the integer form and the other three the
    // text form. The models below have to read both alike.
    EXPECT_EQ(field(data, "isBuy").kind(), even ? pf::Value::Kind::String : pf::Value::Kind::Integer);
    EXPECT_EQ(field(field(data, "ebook"), "productId").kind(), even ? pf::Value::Kind::String : pf::Value::Kind::Integer);

    auto info = QVObject::withDictionary<QVStoreBookInfoModel>(data);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->isBuy(), c.buy);
    EXPECT_EQ(info->isBorrow(), c.borrow);
    // The model holds the duration in milliseconds: thirty days are 30 * 86,400,000 =
    // 2,592,000,000. A book without a borrowing gives 0.
    EXPECT_EQ(info->borrowDuration_.doubleValue(), c.borrowDays * kDayMs);
    const double now = info->systemDate_.doubleValue();
    // The bound tells the units apart: a clock sent in seconds would be near 1.7e9, a thousand
    // times too small.
    EXPECT_GT(now, 1.7e12) << "the server's clock, in milliseconds";
    if (c.running) {
      // The grant was made moments ago, so its start lies within the minute before the server's
      // clock. The upper bound includes equality, as both may fall in the same millisecond.
      EXPECT_GT(info->createDate_.doubleValue(), now - 60000);
      EXPECT_LE(info->createDate_.doubleValue(), now);
    } else {
      // A borrowing merely on offer, as for 10006, has a duration but no start.
      EXPECT_EQ(info->createDate_.doubleValue(), 0);
    }
    auto ebook = info->ebook();
    ASSERT_TRUE(ebook);
    // The id has to equal its text form even for 10001, which came as an integer.
    EXPECT_EQ(ebook->productId_, pf::Value(std::to_string(c.productId)));
    EXPECT_FALSE(ebook->bookName_.stringValue().isEmpty());
    EXPECT_FALSE(ebook->wordsNum_.stringValue().isEmpty());
    EXPECT_EQ(field(data, "probationProportion").kind(), pf::Value::Kind::Integer);

    // The shelf record of a borrowed book keeps the e-book's seconds.
    auto shelf = ebook->convertToQVEbook();
    EXPECT_EQ(shelf->type(), 1);
    // The shelf record counts in seconds, the model in milliseconds: the same thirty days are
    // 2,592,000 here.
    EXPECT_EQ(shelf->borrowDuration(), c.borrowDays * 86400);
    // The start is cut down to whole seconds, not rounded: 1700000000999 ms becomes 1700000000. No
    // borrowing stays 0.
    EXPECT_EQ(shelf->borrowCreateTime(), std::floor(info->createDate_.doubleValue() / 1000));
  }
}

TEST_F(BookActionsTest, TheEbookSendsEveryFieldAndItsCategories) {
  const pf::Value data = field(bookInfo(10006), "data");
  const pf::Value ebookSent = field(data, "ebook");
  const pf::Dictionary* sent = ebookSent.dictionary();
  ASSERT_NE(sent, nullptr);
  auto probe = pf::make<QVStoreEbookInfo>();
  // The names come from the model class itself, through an instance made just to ask for them. A
  // property added to the model that the store does not send therefore fails here, under its own
  // name.
  for (const auto& name : QVObjectHelper::shareObjectHelper()->objectPropertyNamesWithClass(pf::classOf(*probe))) {
    EXPECT_TRUE(sent->contains(name)) << name;
  }
  auto info = QVObject::withDictionary<QVStoreBookInfoModel>(data);
  auto ebook = info->ebook();
  ASSERT_TRUE(ebook);
  EXPECT_EQ(ebook->bookName_, pf::Value("宋诗一百首（选）"));
  EXPECT_EQ(ebook->category_, pf::Value("2"));
  EXPECT_EQ(ebook->categoryType_, pf::Value("诗词选本"));
  EXPECT_EQ(ebook->iosPrice_, pf::Value("500"));
  EXPECT_EQ(info->authorformat_, pf::Value("佚名"));
  const pf::Array* categories = ebook->categories_.array();
  ASSERT_NE(categories, nullptr);
  ASSERT_EQ(categories->count(), 1u);
  // The nested entry has to become a category object while the model is filled; an entry left as a
  // plain dictionary would not do.
  auto category = categories->at(0).object<QVStoreEBookCategory>();
  ASSERT_TRUE(category);
  EXPECT_EQ(category->name_, pf::Value("诗词选本"));
  EXPECT_EQ(category->count_, pf::Value(2)) << "the two anthologies";
  ASSERT_TRUE(ebook->mainCategory());
  EXPECT_EQ(ebook->mainCategory()->code_, pf::Value("2"));

  // Its cart entry, as the detail writes it.
  const pf::Dictionary entry = info->getBookStoreeBookInfo();
  // Compared with the model's own key list, so a key added there has to reach the entry as well.
  EXPECT_EQ(entry.count(), std::size(QVStoreBookInfoModel::kCartKeys));
  EXPECT_EQ(entry.get("productId"), pf::Value("10006"));
  EXPECT_EQ(entry.get("isbn"), pf::Value("978-7-0000-10006"));
  EXPECT_GT(entry.get("fullFileSize").doubleValue(), 1000);
}

// An unknown id is no error for this action: the status is 0 and the server's clock is there, but
// the e-book is missing, so users of the model must test ebook() first. The review action answers
// kNoSuchBook to the same id.
TEST_F(BookActionsTest, AnUnknownBookComesWithoutEbook) {
  const pf::Value reply = bookInfo(99999);
  ASSERT_EQ(field(field(reply, "status"), "code"), pf::Value(0));
  auto info = QVObject::withDictionary<QVStoreBookInfoModel>(field(reply, "data"));
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->ebook());
  EXPECT_FALSE(info->isBuy());
  EXPECT_GT(info->systemDate_.doubleValue(), 0);
  // The parameters the detail sends are all taken.
  const auto asked = store().requestsWithAction("getBookInfo");
  // The record is taken before the request below that has no productId, which would make it two.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("referType"), "search");
  EXPECT_EQ(asked[0].param("textFieldType"), "txt");
  // Leaving the id out is refused, unlike an id that is well formed but unknown.
  EXPECT_EQ(field(field(post(pf::Dictionary{{"action", "getBookInfo"}}), "status"), "code"), pf::Value(kBadParameter));
}

TEST_F(BookActionsTest, ReviewsOfReadersAndOfWellKnownReaders) {
  struct Case {
    int64_t productId;
    size_t stars;
  } cases[] = {{10001, 6}, {10002, 4}, {10003, 2}, {10004, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.productId);
    const pf::Value data = field(post(pf::Dictionary{{"action", "bookInfoGetBookReview"},
                                                     {"productId", pf::String(std::to_string(c.productId))}}),
                                 "data");
    const pf::Value lists = field(data, "bookReviews");
    // Both lists are kept in named values so that the array pointers taken from them stay valid to
    // the end of the case.
    const pf::Value starList = field(lists, "starBookReview");
    const pf::Value readerList = field(lists, "recommendBookReview");
    const pf::Array* stars = starList.array();
    const pf::Array* readers = readerList.array();
    ASSERT_NE(stars, nullptr);
    ASSERT_NE(readers, nullptr);
    EXPECT_EQ(stars->count(), c.stars);
    // This starCount is the number of well-known readers' reviews. Inside a single review the same
    // key holds that review's score, as compared further down.
    EXPECT_EQ(field(data, "starCount"), pf::Value(int64_t(c.stars)));
    // Both sections come from the book's list of reviews, the community's
    // one table, in its order: the well-known readers' in theirs, every
    // other in the readers'; each with the score the list gives it.
    const pf::Value more = field(field(post(pf::Dictionary{{"action", "bookReviewMore"},
                                                           {"productId", pf::String(std::to_string(c.productId))},
                                                           {"pageIndex", "1"}}),
                                       "data"),
                                 "bookReviews");
    ASSERT_TRUE(more.array());
    // The list is asked for page 1 alone, so this holds as long as that page has room for all of a
    // seeded book's reviews.
    EXPECT_EQ(readers->count() + stars->count(), more.array()->count());
    EXPECT_EQ(field(data, "recommendCount"), pf::Value(int64_t(readers->count())));
    // Two cursors walk the sections while the loop walks the full list. For a list S1, R1, S2 with
    // S1 and S2 by well-known readers: S1 matches stars[0] and s becomes 1, R1 does not match
    // stars[1] and is compared with readers[0], then S2 matches stars[1].
    size_t r = 0, s = 0;
    for (const pf::Value& review : *more.array()) {
      const pf::Array* section = readers;
      size_t* at = &r;
      // The bound is tested first, because s stands past the last star review once all of them
      // have been matched.
      if (s < stars->count() && field((*stars)[s], "reviewId") == field(review, "reviewId")) {
        section = stars;
        at = &s;
      }
      // Stops the test before a read past the section. As the two sizes add up to the list's
      // length, reaching the end of the loop also means that both sections were used up.
      ASSERT_LT(*at, section->count());
      EXPECT_EQ(field((*section)[*at], "reviewId"), field(review, "reviewId"));
      EXPECT_EQ(field((*section)[*at], "starCount"), field(review, "score"));
      ++*at;
    }
    for (const pf::Value& item : *stars) {
      auto review = QVObject::withDictionary<QVStoreBookReviewModel>(item);
      ASSERT_TRUE(review);
      EXPECT_FALSE(review->custNickName_.stringValue().isEmpty());
      EXPECT_FALSE(review->comment_.stringValue().isEmpty());
      EXPECT_EQ(review->ebook_, pf::Value(c.productId));
      EXPECT_EQ(review->custImg_, pf::Value(storeURL("/files/avatars/default.png")));
      EXPECT_GT(review->customerId_.doubleValue(), 0);
    }
  }
  const pf::Value unknown = post(pf::Dictionary{{"action", "bookInfoGetBookReview"}, {"productId", "99999"}});
  EXPECT_EQ(field(field(unknown, "status"), "code"), pf::Value(kNoSuchBook));
}

// A page with fewer than the ten entries asked for ends the paging: 10, 20, then 25 rows, the last
// page bringing five.
TEST_F(BookActionsTest, TwentyFiveEntriesAreReadInThreePages) {
  auto screen = openCatalog(10005, 10);
  EXPECT_EQ(screen->catalogList().front()->name_, pf::Value("前言"));
  EXPECT_TRUE(footerOffered(*screen));
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 10);
  pullUp(*screen);
  EXPECT_EQ(screen->catalogList().size(), 20u);
  EXPECT_TRUE(footerOffered(*screen));
  pullUp(*screen);
  EXPECT_EQ(screen->catalogList().size(), 25u);
  EXPECT_FALSE(footerOffered(*screen)) << "five entries end the catalogue";
  // One pull more than there are pages, to show that no page 4 is asked for.
  pullUp(*screen);
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 25);
  EXPECT_FALSE(screen->isLoadding());
  EXPECT_EQ(store().requestsWithAction("getCatalog")[0].param("productId"), "10005");
}

// Twenty is an exact multiple of the page size, so page 2 comes full and the end shows only when
// page 3 comes back empty.
TEST_F(BookActionsTest, TwentyEntriesEndAfterTheEmptyThirdPage) {
  auto screen = openCatalog(10006, 10);
  pullUp(*screen);
  ASSERT_EQ(screen->catalogList().size(), 20u);
  EXPECT_TRUE(footerOffered(*screen)) << "twenty may not be all";
  pullUp(*screen);
  EXPECT_EQ(screen->catalogList().size(), 20u);
  EXPECT_FALSE(footerOffered(*screen)) << "an empty page ends the paging";
  EXPECT_FALSE(screen->isLoadding());
  pullUp(*screen);
  pullUp(*screen);
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3"})) << "page 3 is asked for once";
}

TEST_F(BookActionsTest, AnEmptyFirstPageSaysSo) {
  auto screen = openCatalog(99999, 0);
  ASSERT_EQ(pagesAsked(), std::vector<std::string>{"1"});
  // True although the reply has come: in these tests the flag goes with a tip being shown, as
  // after the dropped page below, and not with a request under way.
  EXPECT_TRUE(screen->isLoadding());
  ASSERT_TRUE(screen->GIFView());
  EXPECT_EQ(screen->GIFView()->label()->text(), QVBookCatalogViewController::kEmptyTip);
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_FALSE(footerOffered(*screen));
}

TEST_F(BookActionsTest, ADroppedConnectionKeepsTheRowsShownAndWaitsForTheNextPull) {
  auto screen = openCatalog(10005, 10);
  // Cut inside the body: a connection closed before any byte would be
  // tried again by the transfer library.
  store().setFault("getCatalog", Fault{Fault::Kind::kDrop, 10, false});
  pullUp(*screen);
  // Leaves ten seconds in which an automatic second attempt would show up in the store's record.
  advance(10);
  settle();
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2"})) << "a failure is not asked again by itself";
  EXPECT_EQ(screen->catalogList().size(), 10u);
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 10);
  EXPECT_TRUE(screen->isLoadding());
  ASSERT_TRUE(screen->GIFView());
  EXPECT_EQ(screen->GIFView()->label()->text(), QVBookCatalogViewController::kFailedTip);
  EXPECT_FALSE(screen->hud()->isVisible()) << "the indicator is hidden";
  EXPECT_TRUE(footerOffered(*screen)) << "ten entries may have more";

  // The connection is back: a tap on the footer brings the page.
  store().clearFault("getCatalog");
  auto footer = screen->loadMoreControl();
  // Converted to the window's coordinates, which the tap takes. The check that follows keeps the
  // tap from landing below the window's edge.
  const pf::Rect shown = footer->convertRect_toView(footer->bounds(), nullptr);
  ASSERT_LE(shown.maxY(), window()->bounds().height()) << "the footer is in view";
  tap({shown.minX() + shown.width() / 2, shown.minY() + shown.height() / 2});
  EXPECT_TRUE(runUntil([&] { return screen->catalogList().size() == 20u; })) << failureContext();
  settle();
  // Page 2 is asked for again, so a failed page must not move the page number on: going to 3 would
  // leave out entries 11 to 20.
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "2"}));
  EXPECT_EQ(screen->catalogList().size(), 20u);
  EXPECT_FALSE(screen->isLoadding());
}

TEST_F(BookActionsTest, WithoutAProductIdNothingIsAsked) {
  auto screen = openCatalog(0, 0);
  // Gives a late request time to appear, since openCatalog() has nothing to wait for when no id is
  // set.
  settle();
  EXPECT_TRUE(store().requestsWithAction("getCatalog").empty());
  ASSERT_TRUE(screen->headerView());
  // The screen was given "书名(电子书)"; the header shows the name without the bracketed ending.
  EXPECT_EQ(screen->titleLabel()->text(), "书名");
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_FALSE(screen->isLoadding());
}

}  // namespace
}  // namespace bookstore

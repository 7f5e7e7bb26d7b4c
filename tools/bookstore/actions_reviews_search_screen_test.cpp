// The review search against the bookstore: the words it suggests and the
// reviews it finds, then the page: a suggestion's results under the text as
// typed, the page without results, and what a result row and its "更多书评"
// open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame/frame_classes.h"
#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_search_view_controller.h"
#include "reviews/reviews_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

using Page = QVBookReviewsSearchViewController;

// A reply that is not a dictionary, or has no data, gives an empty dictionary, so the callers can
// look up keys without checking each level.
pf::Dictionary dataOf(const pf::Value& reply) {
  const pf::Dictionary* whole = reply.dictionary();
  const pf::Value data = whole ? whole->get("data") : pf::Value();
  return data.dictionary() ? *data.dictionary() : pf::Dictionary();
}
std::string codeOf(const pf::Value& reply) {
  const pf::Value status = reply.dictionary() ? reply.dictionary()->get("status") : pf::Value();
  return status.dictionary() ? status.dictionary()->get("code").description() : "";
}
// A missing list comes back as an empty one. The items must be dictionaries, as those of
// searchwords and bookReviews are.
std::vector<pf::Dictionary> listOf(const pf::Value& reply, const char* key) {
  std::vector<pf::Dictionary> out;
  const pf::Value list = dataOf(reply).get(key);
  if (const pf::Array* array = list.array()) {
    for (const pf::Value& item : *array) out.push_back(*item.dictionary());
  }
  return out;
}
std::string text(const pf::Dictionary& d, const char* key) { return d.get(key).stringValue().utf8(); }

class ReviewSearchTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerFrameClasses();
    registerReviewsClasses();
  }
  // The order matters: the window lets go of the controllers first, then the test does, then the
  // clock runs so that pending work can end, and after that the shared navigation is emptied. It
  // outlives a test, so pages left in it would carry over into the next one.
  void TearDown() override {
    window()->setRootViewController(nullptr);
    nav_.reset();
    page_.reset();
    advance(1);
    settle();
    QVBookReviewsControllerNavigation::defaultNavigation()->removeAllPages();
    BookstoreTest::TearDown();
  }
  void openPage() {
    auto manager = QVControllerManager::shareManager();
    page_ = std::dynamic_pointer_cast<Page>(manager->controllerWithClassName("QVBookReviewsSearchViewController"));
    ASSERT_TRUE(page_);
    nav_ = manager->navControllerWithClassName_child("QVNavigationViewController", page_);
    window()->setRootViewController(nav_);
    settle();
  }
  // Null until the page has a results controller; count is asked first because at throws on a
  // missing key.
  pf::Ref<QVBookReviewsSearchResultViewController> results() {
    return std::dynamic_pointer_cast<QVBookReviewsSearchResultViewController>(
        page_->controllers().count(Page::kTypeResults) ? page_->controllers().at(Page::kTypeResults) : nullptr);
  }
  // Asks the table's data source directly. -1 means there is no list at all, as against 0 for a
  // list without rows.
  int64_t rows(const pf::Ref<QVBookReviewsDataTableViewController>& list) {
    return list ? list->tableView_numberOfRowsInSection(*list->tableView(), 0) : -1;
  }
  // True once a search was sent and the list is not loading. The request log is what tells a
  // finished search from one not begun, so a test that searches again clears it first; otherwise
  // the earlier request could satisfy this at once.
  bool searched() {
    auto list = results();
    return list && !list->isLoadding() && !store().requestsWithAction("bookReviewSearch").empty();
  }

  pf::Ref<Page> page_;
  pf::Ref<pf::ui::NavigationController> nav_;
};

TEST_F(ReviewSearchTest, TheBookstoreSuggestsWordsAndFindsReviews) {
  const Book& book = store().catalog().books()[0];
  // Every word holds the key, the most found first.
  const std::string key = book.bookName.substr(0, 3);  // its first character
  const auto suggested = listOf(post({{"action", "searchRelation"}, {"key", key}, {"pageSize", "10"}}), "searchwords");
  ASSERT_FALSE(suggested.empty());
  for (size_t i = 0; i < suggested.size(); ++i) {
    EXPECT_NE(text(suggested[i], "name").find(key), std::string::npos);
    EXPECT_GE(suggested[i].get("count").integerValue(), 1);
    // Equal counts may follow each other: 3, 2, 2 passes, while 2, 3 does not.
    if (i > 0) { EXPECT_LE(suggested[i].get("count").integerValue(), suggested[i - 1].get("count").integerValue()); }
  }
  EXPECT_LE(listOf(post({{"action", "searchRelation"}, {"key", key}, {"pageSize", "1"}}), "searchwords").size(), 1u);
  // An empty key is a valid question with an empty answer, whereas a page size of 0 lies below the
  // accepted range of 1 to 50 and is refused.
  EXPECT_TRUE(listOf(post({{"action", "searchRelation"}, {"key", ""}}), "searchwords").empty());
  EXPECT_NE(codeOf(post({{"action", "searchRelation"}, {"key", key}, {"pageSize", "0"}})), "0");

  // Reviews by their title, their book's name or its author.
  struct Case {
    std::string key;
    const char* field;
  } const cases[] = {{book.bookName, "bookName"}, {book.author, "bookAuthor"}, {"札记", "title"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const auto found = listOf(post({{"action", "bookReviewSearch"}, {"key", c.key}}), "bookReviews");
    ASSERT_FALSE(found.empty());
    // The search looks in three fields at once, yet each key is chosen so that its hits hold it in
    // the field named beside it.
    for (const auto& review : found) {
      EXPECT_NE(text(review, c.field).find(c.key), std::string::npos);
      // The action fills in 98 where a review has no ebook value of its own.
      EXPECT_EQ(text(review, "isEbook"), "98");
      EXPECT_FALSE(review.get("subjectId").isNil());
    }
  }
  EXPECT_TRUE(listOf(post({{"action", "bookReviewSearch"}, {"key", "没有这样的书"}}), "bookReviews").empty());
  EXPECT_NE(codeOf(post({{"action", "bookReviewSearch"}})), "0");
}

TEST_F(ReviewSearchTest, ASuggestionShowsItsResultsUnderTheTextAsTyped) {
  const Book& book = store().catalog().books()[0];
  openPage();
  // substr counts bytes, and a common Chinese character takes three in UTF-8, so a Chinese title
  // gives one whole character to type.
  const std::string typed = book.bookName.substr(0, book.bookName.size() >= 3 ? 3 : book.bookName.size());
  // No tap comes first: the page has to give its field the keyboard on opening.
  typeText(pf::String(typed));
  auto words = page_->controllers().at(Page::kTypeWords);
  ASSERT_TRUE(runUntil([&] { return rows(words) > 0; })) << failureContext();
  const auto asked = store().requestsWithAction("searchRelation");
  EXPECT_EQ(asked.back().param("key"), typed);
  EXPECT_EQ(asked.back().param("pageSize"), "10");

  words->tableView_didSelectRowAtIndexPath(*words->tableView(), pf::ui::IndexPath{0, 0});
  ASSERT_TRUE(runUntil([&] { return searched(); })) << failureContext();
  settle();
  auto word = words->objectAtIndex_source(0, words->listWithSection(0)).object<QVBookReviewsSearchWord>();
  ASSERT_TRUE(word);
  // The search goes out with the suggestion's name, not with the text in the field.
  EXPECT_EQ(store().requestsWithAction("bookReviewSearch").back().param("key"), word->name_.stringValue().utf8());
  EXPECT_EQ(page_->textField()->text(), pf::String(typed)) << "the field keeps what was typed";
  EXPECT_FALSE(page_->textField()->isFirstResponder());
  EXPECT_GT(rows(results()), 0);
  EXPECT_EQ(page_->containerView()->subviews().back(), results()->view()) << "the results are in front";

  // Dragging the results takes the keyboard away again.
  page_->textField()->becomeFirstResponder();
  // Focus was given back just before, since choosing the suggestion had taken it away and the
  // check after the drag would otherwise pass whatever the drag did.
  results()->scrollViewWillBeginDragging(*results()->tableView());
  EXPECT_FALSE(page_->textField()->isFirstResponder());

  // Typing brings the suggestions back over the results.
  page_->textField()->becomeFirstResponder();
  typeText(pf::String("x"));
  // The last subview is drawn in front, so this tells which list the user sees without waiting for
  // new suggestions to arrive.
  EXPECT_EQ(page_->containerView()->subviews().back(), words->view());
}

TEST_F(ReviewSearchTest, NoResultsAndWhatTheRowsOpen) {
  openPage();
  page_->inner_ShowSearchResultControllerWithKeyword(pf::String("没有这样的书"));
  ASSERT_TRUE(runUntil([&] { return searched(); })) << failureContext();
  auto list = results();
  ASSERT_TRUE(list->informationView());
  EXPECT_EQ(list->informationView()->tips(), std::optional<pf::String>(pf::String("我们已掘地三尺，目前还未找到…")));

  const Book& book = store().catalog().books()[0];
  // Without this, searched() could be true straight away because of the search above. The test
  // keeps using the same list, so the page has to show both searches in one results controller.
  store().clearRequests();
  page_->inner_ShowSearchResultControllerWithKeyword(pf::String(book.bookName));
  ASSERT_TRUE(runUntil([&] { return searched(); })) << failureContext();
  settle();
  // The view may be dropped altogether or merely taken out of its superview; both count as gone.
  EXPECT_FALSE(list->informationView() && list->informationView()->superview()) << "the empty page went";
  ASSERT_GT(rows(list), 0);
  auto result = list->objectAtIndex_source(0, list->listWithSection(0)).object<QVBookReviewsSearchResult>();
  ASSERT_TRUE(result);

  list->tableView_didSelectRowAtIndexPath(*list->tableView(), pf::ui::IndexPath{0, 0});
  advance(1);
  ASSERT_EQ(nav_->topViewController()->className(), "QVBookReviewsDetailViewController");
  nav_->popViewControllerAnimated(false);
  advance(1);

  auto cell = std::dynamic_pointer_cast<QVBookReviewsSearchResultCell>(
      list->tableView_cellForRowAtIndexPath(*list->tableView(), pf::ui::IndexPath{0, 0}));
  ASSERT_TRUE(cell);
  // Area 1 of the cell leads to the page with more reviews, while selecting the row led to the
  // detail.
  list->bookReviewsSearchResultCell_area(*cell, 1);
  advance(1);
  ASSERT_EQ(nav_->topViewController()->className(), "QVBookReviewsMoreViewController");
  // The same book is not opened twice in one chain.
  list->bookReviewsSearchResultCell_area(*cell, 1);
  advance(1);
  // The repeated call went to the search list although the other page was already on top. Two
  // controllers, the search page and the one it opened, show that nothing was pushed a second
  // time.
  EXPECT_EQ(nav_->viewControllers().size(), 2u);
}

TEST_F(ReviewSearchTest, InATabTheResultsEndAboveTheTabBar) {
  // Pushed on a tab's stack, the lists fill what lies between the bar and
  // the tab bar, whether the page starts under a translucent bar or below an
  // opaque one: a result's last "更多书评" sat under the tab bar, where a tap
  // reaches the tab.
  const Book& book = store().catalog().books()[0];
  for (const bool translucent : {true, false}) {
    SCOPED_TRACE(translucent ? "translucent bar" : "opaque bar");
    auto manager = QVControllerManager::shareManager();
    page_ = std::dynamic_pointer_cast<Page>(manager->controllerWithClassName("QVBookReviewsSearchViewController"));
    ASSERT_TRUE(page_);
    nav_ = manager->navControllerWithClassName_child("QVNavigationViewController", page_);
    // Set before the stack gets into the window, so the first layout there already follows it.
    nav_->navigationBar()->setTranslucent(translucent);
    auto tabs = pf::make<QVMainTabBarController>(
        &QVMainTabBarController::initWithViewControllers_imageArray, std::vector<pf::Ref<pf::ui::ViewController>>{nav_},
        pf::Array{pf::Value(pf::Dictionary{{kQVTabTitleKey, pf::String("书评")}})});
    window()->setRootViewController(tabs);
    settle();
    store().clearRequests();
    page_->inner_ShowSearchResultControllerWithKeyword(pf::String(book.bookName));
    ASSERT_TRUE(runUntil([&] { return searched(); })) << failureContext();
    settle();
    window()->layoutIfNeeded();

    ASSERT_FALSE(tabs->tabBarHidden());
    // A null target converts to window coordinates, which makes rectangles from different parents
    // comparable. With a bar ending at 64 and a tab bar starting at 519, the container and the
    // results must both run from 64 to 519.
    const pf::Rect bar = nav_->navigationBar()->convertRect_toView(nav_->navigationBar()->bounds(), nullptr);
    const pf::Rect tabBar = tabs->tabBar()->convertRect_toView(tabs->tabBar()->bounds(), nullptr);
    for (const auto& view : {page_->containerView(), results()->view()}) {
      const pf::Rect shown = view->convertRect_toView(view->bounds(), nullptr);
      EXPECT_DOUBLE_EQ(shown.minY(), bar.maxY()) << pf::describe(shown);
      EXPECT_DOUBLE_EQ(shown.maxY(), tabBar.minY()) << pf::describe(shown);
    }
    window()->setRootViewController(nullptr);
    advance(1);
  }
}

}  // namespace
}  // namespace bookstore

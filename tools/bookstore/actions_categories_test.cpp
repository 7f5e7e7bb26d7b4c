// The category screens against the bookstore: the category list's four
// sorts (which lists it asks for and when, the price arrow, lists kept as
// they were), paging and an empty leaf, a book opened through the store
// tab, and the whole way from the store tab's "分类" through two
// sub-category pages to a leaf's books and a book's detail.
#include <gtest/gtest.h>

#include <set>

#include "platform/runtime/notification_center.h"
#include "platform/system/reachability.h"
#include "platform/ui/navigation_controller.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/qv_category_list_view_controller.h"
#include "store/store_classes.h"
#include "store/web/qv_book_store_view_controller.h"
#include "store/web/qv_category_view_controller.h"
#include "store/web/store_web_classes.h"
#include "store/web/store_web_test_support.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

using pf::Ref;
using Bar = QVStoreCatagoryTopSegmentControl;
using List = QVCategoryListViewController;

class CategoryScreensTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    // The real screens first: the stand-ins only fill what is missing.
    registerStoreWebClasses();
    registerStoreClasses();
    registerBookDetailClasses();
    store_web_test::registerStandIns();
    pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::ReachableViaWiFi);
  }
  void TearDown() override {
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    BookstoreTest::TearDown();
  }

  // The list of `cat` at the root of a navigation controller, its first
  // list in.
  Ref<List> show(const char* cat) {
    auto list = pf::make<List>();
    list->setCategoryCatCode(pf::String(cat));
    list->setTitle(pf::String("宋诗"));
    navigation_ = pf::ui::NavigationController::withRoot(list);
    window()->setRootViewController(navigation_);
    settle();
    waitForLists(list);
    return list;
  }
  void waitForLists(const Ref<List>& list) {
    EXPECT_TRUE(runUntil([&] {
      for (const auto& [type, page] : list->iControllers()) {
        if (page->bookListRequest())
          return false;
      }
      return true;
    })) << failureContext();
    settle();
  }
  void tapSort(const Ref<List>& list, unsigned index) {
    list->topTypeBar()->buttonsArray().at(index)->sendActionsForControlEvents(
        pf::ui::ControlEventTouchUpInside);
    waitForLists(list);
  }
  std::vector<LoggedRequest> asked() { return store().requestsWithAction("getBookListOfCategory"); }
  static std::vector<std::string> ids(const Ref<QVStoreBookListViewController>& page) {
    std::vector<std::string> out;
    for (const auto& book : page->bookModelArray())
      out.push_back(book->productId_.description());
    return out;
  }
  std::string js(const Ref<QVBookStoreWebViewController>& page, const std::string& script) {
    return page->webView()->stringByEvaluatingJavaScriptFromString(script);
  }
  // A store web page on top of `navigation`, loaded and filled.
  template <class T>
  Ref<T> filledTop(const Ref<pf::ui::NavigationController>& navigation) {
    Ref<T> page;
    EXPECT_TRUE(runUntil([&] {
      page = pf::cast<T>(navigation->topViewController());
      return page && page->isViewLoaded() && !page->webView()->isLoading() &&
             js(page, "document.querySelectorAll('.waiting').length") == "0";
    })) << failureContext();
    advance(0.5);
    return page;
  }

  Ref<pf::ui::NavigationController> navigation_;
};

TEST_F(CategoryScreensTest, EachSortIsAskedForOnceAndKeptAsItWas) {
  auto list = show("4");
  auto requests = asked();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].param("cat"), "4");
  EXPECT_EQ(requests[0].param("displayType"), "editorRecommend");
  EXPECT_EQ(requests[0].param("displayOrder"), "saled");
  EXPECT_EQ(list->iControllers().size(), 1u);
  EXPECT_EQ(list->currentList()->view()->frame().minY(), Bar::kHeight);
  EXPECT_EQ(list->topTypeBar()->priceImageName(), Bar::kPriceImage);

  // The selected sales sort tapped: nothing at all.
  tapSort(list, 0);
  EXPECT_EQ(asked().size(), 1u);
  EXPECT_EQ(list->topTypeBar()->currentType(), Bar::kSales);

  struct Step {
    unsigned button;
    unsigned type;
    const char* arrow;
    size_t requests;
    const char* displayType;
    const char* order;
  } steps[] = {
      {1, Bar::kPriceUp, Bar::kPriceUpImage, 2, "asc", "saleprice"},
      {1, Bar::kPriceDown, Bar::kPriceDownImage, 3, "editorRecommend", "saleprice"},
      {1, Bar::kPriceUp, Bar::kPriceUpImage, 3, nullptr, nullptr},  // up again: the list as it was
      {2, Bar::kTime, Bar::kPriceImage, 4, "editorRecommend", "pubdate"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.type);
    tapSort(list, step.button);
    EXPECT_EQ(list->topTypeBar()->currentType(), step.type);
    EXPECT_EQ(list->topTypeBar()->priceImageName(), step.arrow);
    EXPECT_TRUE(list->topTypeBar()->priceImgview()->image());
    ASSERT_EQ(asked().size(), step.requests);
    EXPECT_EQ(list->currentList(), list->iControllers().at(step.type));
    EXPECT_EQ(list->currentList()->displayType(), step.type);
    if (step.displayType) {
      EXPECT_EQ(asked().back().param("displayType"), step.displayType);
      EXPECT_EQ(asked().back().param("displayOrder"), step.order);
    }
  }
  // Cheapest first going up, dearest first going down.
  auto up = list->iControllers().at(Bar::kPriceUp);
  auto down = list->iControllers().at(Bar::kPriceDown);
  ASSERT_EQ(up->bookModelArray().size(), 10u);
  EXPECT_LE(up->bookModelArray().front()->iosPrice_.integerValue(),
            up->bookModelArray().back()->iosPrice_.integerValue());
  EXPECT_GE(down->bookModelArray().front()->iosPrice_.integerValue(),
            down->bookModelArray().back()->iosPrice_.integerValue());

  // Back from time to price: the direction it was left in, its books as they were.
  const auto before = ids(up);
  tapSort(list, 1);
  EXPECT_EQ(list->topTypeBar()->currentType(), Bar::kPriceUp);
  EXPECT_EQ(list->topTypeBar()->priceImageName(), Bar::kPriceUpImage);
  EXPECT_EQ(asked().size(), 4u);
  EXPECT_EQ(ids(list->currentList()), before);
  EXPECT_EQ(list->currentList()->view()->superview(), list->view().get());
  EXPECT_FALSE(list->iControllers().at(Bar::kTime)->view()->superview());
  // Only the shown list lies under the bar; the cart stays over it.
  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  ASSERT_EQ(cart->superview(), list->view().get());
  EXPECT_EQ(list->view()->subviews().back(), cart);
}

TEST_F(CategoryScreensTest,
       ALeafPagesThroughItsBooksAnEmptyOneShowsEmptyAndABookGoesToTheStoreTab) {
  auto list = show("4");
  auto sales = list->currentList();
  for (size_t shown : {20u, 30u}) {
    sales->loadMoreControlDidLoadding(*sales->loadMoreControl());
    waitForLists(list);
    EXPECT_EQ(sales->bookModelArray().size(), shown);
  }
  const auto requests = asked();
  ASSERT_EQ(requests.size(), 3u);
  for (size_t i = 0; i < requests.size(); ++i)
    EXPECT_EQ(requests[i].param("pageNum"), std::to_string(i + 1));
  const auto all = ids(sales);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 30u);

  // The embedded list has no navigation controller: the detail goes to the
  // store tab.
  store_web_test::PostedScreens posted;
  sales->tableView_didSelectRowAtIndexPath(*sales->tableView(), {0, 0});
  ASSERT_EQ(posted.posts, 1);
  auto detail = pf::cast<QVBookDetailViewController>(posted.last);
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->productId().stringValue().utf8(), ids(sales).front());
  EXPECT_EQ(navigation_->viewControllers().size(), 1u);

  auto empty = show("5");
  // The empty list by POST: no rows and nothing over them.
  EXPECT_TRUE(empty->currentList()->bookModelArray().empty());
  EXPECT_EQ(empty->currentList()->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(asked().back().param("cat"), "5");
}

TEST_F(CategoryScreensTest, FromTheStoreTabToASubCategorysBooksByPriceAndABooksDetailAndBack) {
  auto storeTab = pf::make<QVBookStoreViewController>();
  auto navigation = pf::ui::NavigationController::withRoot(storeTab);
  window()->setRootViewController(navigation);
  settle();
  storeTab->topSegmentTypeControl()->buttonsArray().at(3)->sendActionsForControlEvents(
      pf::ui::ControlEventTouchUpInside);
  auto categories = pf::cast<QVCategoryViewController>(storeTab->getSubViwControllerWithType(3));
  ASSERT_TRUE(categories);
  ASSERT_TRUE(runUntil([&] {
    return !categories->webView()->isLoading() &&
           js(categories, "document.querySelectorAll('.waiting').length") == "0";
  })) << failureContext()
      << [&] {
           std::string out = std::to_string(categories->webView()->scriptErrorCount());
           for (const auto& r : store().requests())
             out += " " + r.path + ":" + std::to_string(r.status);
           return out;
         }();
  EXPECT_EQ(js(categories, "document.querySelectorAll('.category').length"), "2");
  EXPECT_EQ(categories->webView()->scriptErrorCount(), 0u);

  // A parent whose name holds "&" opens its own page with the name whole.
  js(categories, "document.querySelector('[data-code=\"shici\"]').click()");
  auto shici = filledTop<QVCategoryWebViewController>(navigation);
  ASSERT_TRUE(shici);
  EXPECT_EQ(shici->categoryCode(), pf::String("shici"));
  EXPECT_EQ(shici->title(), pf::String("诗&词"));
  EXPECT_EQ(js(shici, "document.getElementById('title').textContent"), "诗&词");
  EXPECT_EQ(js(shici, "document.querySelectorAll('[data-category]').length"), "5");

  // Two levels down, then a leaf's books.
  js(shici, "document.querySelector('[data-code=\"gushi\"]').click()");
  auto gushi = filledTop<QVCategoryWebViewController>(navigation);
  ASSERT_TRUE(gushi && gushi != shici);
  EXPECT_EQ(gushi->title(), pf::String("古诗"));
  js(gushi, "document.querySelector('[data-code=\"4\"]').click()");
  advance(1);
  auto list = pf::cast<List>(navigation->topViewController());
  ASSERT_TRUE(list) << navigation->topViewController()->className();
  EXPECT_EQ(list->title(), pf::String("宋诗"));
  EXPECT_EQ(navigation->viewControllers().size(), 4u);
  waitForLists(list);
  tapSort(list, 1);
  tapSort(list, 1);
  EXPECT_EQ(asked().back().param("cat"), "4");
  EXPECT_EQ(asked().back().param("displayOrder"), "saleprice");
  ASSERT_FALSE(list->currentList()->bookModelArray().empty());

  // A book's detail on the store tab's stack, and back to the list.
  list->currentList()->tableView_didSelectRowAtIndexPath(*list->currentList()->tableView(), {0, 0});
  advance(1);
  auto detail = pf::cast<QVBookDetailViewController>(navigation->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->productId().stringValue().utf8(), ids(list->currentList()).front());
  navigation->popViewControllerAnimated(false);
  settle();
  EXPECT_EQ(navigation->topViewController(), list);
  EXPECT_EQ(list->topTypeBar()->currentType(), Bar::kPriceDown);
}

}  // namespace
}  // namespace bookstore

// The store tab: pages made on first selection by tap or swipe, a chosen
// page asked to load again, what the segment control sends and does not
// send, the screens posted for it to push, and the hand-over of a search
// keyword from the cloud shelf. The special-price, ranking and category
// pages are plain store web screens that count the requests they are asked
// for (their own loads are tested with each page).
#include "store/web/qv_book_store_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/services/qv_stand_in.h"
#include "platform/core/key_value.h"
#include "platform/system/reachability.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "store/web/qv_recommend_view_controller.h"
#include "store/web/qv_subject_view_controller.h"
#include "store/web/store_web_classes.h"
#include "store/web/store_web_test_support.h"
#include "ui/qv_navigation_bar_button.h"

namespace {

using pf::Ref;
using store_web_test::ScreenStandIn;

// Entry N belongs to NamedPage<N> and stands for store type N + 1, since type 0 is the real
// recommendation page.
constexpr const char* kPageNames[] = {"QVSpecialPriceViewController", "QVBandListViewController",
                                      "QVCategoryViewController"};

// Counts the repeat requests the store makes and does not call the base method, so a request
// changes nothing but the counter.
class CountingPage : public QVBookStoreWebViewController {
 public:
  void postWebRequest() override { ++requests; }
  int requests = 0;
};

// One C++ type per name, so that each page reports the class name it is registered under.
template <int N>
class NamedPage : public CountingPage {
 public:
  std::string className() const override { return kPageNames[N]; }
};

// Runs the store tab in a window against served page data, with recorded service calls and a
// forced network state. A test calls showStore first, because the other helpers read store_ or
// navigation_, which it fills.
class StoreTabTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The counting pages and the stand-ins go in before the real screens,
    // which the registry then drops (it keeps the first class of a name).
    registerScreensClasses();
    pf::ClassBuilder<QVBookStoreWebViewController, QVBaseViewController>("QVBookStoreWebViewController").commit();
    pf::ClassBuilder<NamedPage<0>, QVBookStoreWebViewController>(kPageNames[0]).commit();
    pf::ClassBuilder<NamedPage<1>, QVBookStoreWebViewController>(kPageNames[1]).commit();
    pf::ClassBuilder<NamedPage<2>, QVBookStoreWebViewController>(kPageNames[2]).commit();
    store_web_test::registerStandIns();
    registerStoreWebClasses();
    // The record of calls is shared by the tests, so it is emptied for recommendLoads to count
    // from zero.
    QVStandIn::clearCalls();
    store_web_test::servePageData(server(), serverURL("/reader/h5"));
    // Forced, so that results do not depend on the machine's own network; a test may override it
    // before showStore.
    pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::ReachableViaWiFi);
  }
  void TearDown() override {
    // Lifts the forced status, so that it does not carry over into the next test.
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    UiTest::TearDown();
  }

  // The store tab's root in a navigation controller, shown and loaded.
  Ref<QVBookStoreViewController> showStore() {
    store_ = pf::make<QVBookStoreViewController>();
    navigation_ = pf::ui::NavigationController::withRoot(store_);
    window()->setRootViewController(navigation_);
    settle();
    // viewDidLoad has already made page 0, so this returns the cached one and makes nothing new.
    auto first = pf::cast<QVRecommendViewController>(store_->getSubViwControllerWithType(0));
    EXPECT_TRUE(first && runUntil([&] { return !first->webView()->isLoading(); }));
    advance(0.5);
    return store_;
  }
  // Looks in the map, because getSubViwControllerWithType would make a missing page and so hide
  // that it had not been selected. It also gives null for type 0, whose page is not a
  // CountingPage.
  Ref<CountingPage> page(unsigned type) const {
    auto it = store_->iControllers().find(type);
    return it == store_->iControllers().end() ? nullptr : pf::cast<CountingPage>(it->second);
  }
  void tapSegment(unsigned index) {
    // Sends the button's own event as a tap would, then allows more time than the line's 0.3
    // second slide needs.
    store_->topSegmentTypeControl()->buttonsArray().at(index)->sendActionsForControlEvents(
        pf::ui::ControlEventTouchUpInside);
    advance(0.5);
  }
  // Swipes across the pages with a finger on the window, one page a swipe,
  // until the paging comes to rest on page `index`; on the page shown, a
  // short swipe that springs back.
  void restOn(unsigned index) {
    auto scroll = store_->mainPageScrollView();
    const double width = scroll->frame().width();
    const pf::Rect bounds = store_->view()->bounds();
    const pf::Point middle = store_->view()->convertPoint_toView(
        pf::Point{bounds.minX() + bounds.width() / 2, bounds.minY() + bounds.height() / 2}, nullptr);
    // Rounds to the nearest page, so an offset slightly short still counts: 639.6 / 320 gives 2.
    auto shown = [&] { return unsigned(std::lround(scroll->contentOffset().x / width)); };
    if (shown() == index) {
      swipe(middle, pf::Point{middle.x - 20, middle.y});
      advance(1);
      return;
    }
    while (shown() != index) {
      const unsigned before = shown();
      // A higher page is reached by dragging the finger left. At width 320 half is 96, so the
      // finger goes from middle + 96 to middle - 96; a lower page flips the sign.
      const double half = (index > before ? 1 : -1) * width * 0.3;
      swipe(pf::Point{middle.x + half, middle.y}, pf::Point{middle.x - half, middle.y});
      advance(1);
      // Without this exit, a swipe that turns no page would keep the loop going for ever.
      if (shown() == before) {
        ADD_FAILURE() << "the swipe did not turn the page from " << before;
        return;
      }
    }
    advance(0.5);
  }
  // Counts all recorded analytics events and takes each as one recommendation load, so an event
  // recorded for another reason would raise the number too.
  int recommendLoads() const {
    int n = 0;
    for (const auto& c : QVStandIn::calls()) n += c.service == "analytics" && c.name == "event";
    return n;
  }
  Ref<pf::ui::ViewController> top() const { return navigation_->topViewController(); }

  Ref<QVBookStoreViewController> store_;
  Ref<pf::ui::NavigationController> navigation_;
};

TEST_F(StoreTabTest, OnlyTheFirstPageAtFirstAndTheOthersOnTheirFirstSelection) {
  auto store = showStore();
  const double width = store->mainPageScrollView()->frame().width();
  EXPECT_EQ(store->iControllers().size(), 1u);
  EXPECT_EQ(store->mainPageScrollView()->contentSize().width, width * 4);
  EXPECT_EQ(store->topSegmentTypeControl()->currentType(), 0u);

  tapSegment(2);
  ASSERT_TRUE(page(2));
  EXPECT_EQ(store->iControllers().size(), 2u);
  EXPECT_EQ(page(2)->view()->superview(), store->mainPageScrollView().get());
  EXPECT_EQ(page(2)->view()->frame().minX(), width * 2);
  EXPECT_EQ(store->mainPageScrollView()->contentOffset().x, width * 2);
  // The first selection only places the page; postWebRequest is kept for later ones.
  EXPECT_EQ(page(2)->requests, 0);
  EXPECT_TRUE(store->topSegmentTypeControl()->buttonsArray()[2]->isSelected());
  EXPECT_FALSE(store->topSegmentTypeControl()->buttonsArray()[0]->isSelected());
  // The literals repeat kLeft and kStep, so a change to either constant has to be made here too.
  EXPECT_EQ(store->topSegmentTypeControl()->bottomLineView()->frame().minX(), 15 + 65 * 2);

  restOn(3);
  ASSERT_TRUE(page(3));
  EXPECT_EQ(page(3)->className(), "QVCategoryViewController");
  EXPECT_EQ(store->topSegmentTypeControl()->currentType(), 3u);
  EXPECT_EQ(page(3)->view()->frame().minX(), width * 3);
  // The swipe went from page 2 straight to page 3, so page 1 was not selected and must not have
  // been made.
  EXPECT_FALSE(page(1));
  // Type 4 is the first one past the end. Its null must not enter the map, which still holds just
  // pages 0, 2 and 3.
  EXPECT_FALSE(store->getSubViwControllerWithType(4));
  EXPECT_EQ(store->iControllers().size(), 3u);
}

TEST_F(StoreTabTest, APageChosenAgainIsAskedToLoadAgainButNotTheSelectedOneTapped) {
  auto store = showStore();
  tapSegment(1);
  tapSegment(1);  // already selected: no event
  EXPECT_EQ(page(1)->requests, 0);
  tapSegment(0);
  tapSegment(1);
  // The first tap placed page 1, so only the return to it counts as a request.
  EXPECT_EQ(page(1)->requests, 1);
  restOn(1);  // a swipe resting on the page shown asks it again
  // The count rises although the type stays 1, because setCurrentType_animation does not compare
  // the new type with the old.
  EXPECT_EQ(page(1)->requests, 2);
  EXPECT_EQ(store->topSegmentTypeControl()->currentType(), 1u);
}

TEST_F(StoreTabTest, TheRecommendationReloadsWhenChosenAgainOnlyAfterAnOfflineLoad) {
  // Set before showStore, so that the first load already finds no network.
  pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::NotReachable);
  auto store = showStore();
  auto first = pf::cast<QVRecommendViewController>(store->getSubViwControllerWithType(0));
  EXPECT_EQ(recommendLoads(), 1);
  EXPECT_TRUE(first->webView()->isHidden());
  // Chosen again while still offline: loaded again.
  tapSegment(2);
  tapSegment(0);
  ASSERT_TRUE(runUntil([&] { return !first->webView()->isLoading(); }));
  EXPECT_EQ(recommendLoads(), 2);
  EXPECT_TRUE(first->webView()->isHidden());
  // The network back: its offline state loads it by itself, once.
  pf::Reachability::setStatusForTesting(std::nullopt, pf::Reachability::Status::ReachableViaWiFi);
  ASSERT_TRUE(runUntil([&] { return first->webLoadFinish() && !first->webView()->isLoading(); }));
  EXPECT_EQ(recommendLoads(), 3);
  EXPECT_FALSE(first->webView()->isHidden());
  // webLoadFinish() is true by now, so choosing the page again must leave the count at 3.
  tapSegment(2);
  tapSegment(0);
  EXPECT_EQ(recommendLoads(), 3);
}

TEST_F(StoreTabTest, PostedScreensArePushedAndAnythingElseIsNot) {
  showStore();
  auto screen = pf::make<ScreenStandIn>();
  pf::NotificationCenter::defaultCenter()->postNotificationName(QVBookStoreWebViewController::kPushNotification, screen);
  advance(1);
  EXPECT_EQ(top(), screen);
  navigation_->popToRootViewControllerAnimated(false);
  // A plain view is an object of the wrong class and the empty Ref is no object; both must fail
  // the cast and leave the root alone on the stack.
  for (const Ref<pf::Object>& object : {Ref<pf::Object>(pf::ui::View::viewWithFrame(pf::Rect{})), Ref<pf::Object>()}) {
    pf::NotificationCenter::defaultCenter()->postNotificationName(QVBookStoreWebViewController::kPushNotification,
                                                                  object);
    advance(1);
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);
  }
  // The logged name comes from __func__, so renaming the method breaks this check.
  EXPECT_TRUE(logsContain("observerSelecterPushVC errorClass......"));
}

TEST_F(StoreTabTest, AKeywordHandedOverOrSetByKeyOpensTheHotWordsPageAtOnce) {
  auto store = showStore();
  store->bookShelfSearchPageTurnToBookStoreSearchPageWithSearchKeyword(pf::String("三国"));
  // No animation: the page is on top before the main loop turns.
  auto hot = pf::cast<ScreenStandIn>(top());
  ASSERT_TRUE(hot);
  EXPECT_EQ(hot->className(), "QVHotWordViewController");
  EXPECT_TRUE(hot->parameter("isNeedGoSearchResultPage").boolValue());
  EXPECT_EQ(hot->parameter("searchKeyword").stringValue(), pf::String("三国"));
  navigation_->popToRootViewControllerAnimated(false);
  advance(1);

  // The key's setter goes through the same hand-over method, so setting it must push a page and
  // not merely store the text.
  ASSERT_TRUE(pf::setValueForKey(*store, pf::Value(pf::String("红楼")), "searchKeyword"));
  hot = pf::cast<ScreenStandIn>(top());
  ASSERT_TRUE(hot);
  EXPECT_EQ(hot->parameter("searchKeyword").stringValue(), pf::String("红楼"));
  // The root and one page: the earlier page was popped, and setting the key pushed exactly once.
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);
}

TEST_F(StoreTabTest, TheSearchAndCartButtonsOpenTheirScreens) {
  auto store = showStore();
  // The handler decides by the button's style, so the store's real search button is passed in.
  store->navigationBarButtonAction(store->buttonWithStyle_position(QVNavigationBarButtonStyleStoreSearch, 1).get());
  advance(1);
  EXPECT_EQ(top()->className(), "QVHotWordViewController");
  navigation_->popToRootViewControllerAnimated(false);
  advance(1);

  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  EXPECT_EQ(cart->superview(), store->view().get());
  // At a width of 320 the right edge is 320 - 15 = 305; the 15 repeats kCartMargin.
  EXPECT_EQ(cart->frame().maxX(), store->view()->bounds().width() - 15);
  store->shoppingCarButtonClicked(*cart);
  advance(1);
  EXPECT_EQ(top()->className(), "QVShoppingCarViewController");
  EXPECT_TRUE(top()->hidesBottomBarWhenPushed());
}

// The subject's own handler answers both of its buttons here; the store is only the root that the
// back button must return to.
TEST_F(StoreTabTest, ASubjectsSearchButtonOpensTheHotWordsPageAndBackReturns) {
  showStore();
  auto subject = pf::make<QVSubjectViewController>();
  navigation_->pushViewController_animated(subject, false);
  advance(1);
  subject->navigationBarButtonAction(subject->buttonWithStyle_position(QVNavigationBarButtonStyleSearchWhite, 1).get());
  advance(1);
  EXPECT_EQ(top()->className(), "QVHotWordViewController");
  // Brings the subject back to the top, so that its back button pops the subject itself.
  navigation_->popViewControllerAnimated(false);
  advance(1);
  subject->navigationBarButtonAction(subject->buttonWithStyle_position(QVNavigationBarButtonStyleBackWhite, 0).get());
  advance(1);
  EXPECT_EQ(top(), store_);
}

}  // namespace

// The category pages on their own: when the category page loads and counts
// (inside the store tab, on the virtual clock), what the sub-category page
// answers and shows for a title holding "&", its search and cart buttons,
// and both pages given data they cannot use. Against the bookstore's tree:
// tools/bookstore/actions_categories_test.cpp.
#include "store/web/qv_category_view_controller.h"

#include <gtest/gtest.h>

#include "app/services/qv_stand_in.h"
#include "platform/system/reachability.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "store/web/qv_book_store_view_controller.h"
#include "store/web/store_web_classes.h"
#include "store/web/store_web_test_support.h"

namespace {

using pf::Ref;
using store_web_test::PostedScreens;
using store_web_test::ScreenStandIn;
namespace web = pf::ui::web;

class CategoryPagesTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerStoreWebClasses();  // the real category pages before the stand-ins
    store_web_test::registerStandIns();
    QVStandIn::clearCalls();
    store_web_test::servePageData(server(), serverURL("/reader/h5"));
    online(true);
  }
  void TearDown() override {
    pf::Reachability::setStatusForTesting(std::nullopt, std::nullopt);
    UiTest::TearDown();
  }
  static void online(bool on) {
    pf::Reachability::setStatusForTesting(
        std::nullopt,
        on ? pf::Reachability::Status::ReachableViaWiFi : pf::Reachability::Status::NotReachable);
  }
  static int counted() {
    int n = 0;
    for (const auto& c : QVStandIn::calls()) {
      n += c.service == "analytics" && c.name == "event" &&
           c.arguments.firstObject().stringValue() ==
               pf::String(QVCategoryViewController::kLoadEvent);
    }
    return n;
  }
  bool loaded(const Ref<QVBookStoreWebViewController>& page) {
    const bool done = runUntil([&] { return !page->webView()->isLoading(); });
    advance(0.5);
    return done;
  }
  std::string js(const Ref<QVBookStoreWebViewController>& page, const std::string& script) {
    return page->webView()->stringByEvaluatingJavaScriptFromString(script);
  }
  std::string call(const Ref<QVBookStoreWebViewController>& page, const std::string& name) {
    js(page, "window.__answer = '<none>'; QVBridge.callHandler('" + name +
                 "', null, function (a) { window.__answer = String(a); });");
    advance(0.5);
    return js(page, "window.__answer");
  }
  // A sub-category page of `code` and `title` at the root of a navigation
  // controller, loaded.
  Ref<QVCategoryWebViewController> showChild(const char* code, const char* title) {
    auto page = pf::make<QVCategoryWebViewController>();
    page->setCategoryCode(pf::String(code));
    page->setTitle(pf::String(title));
    navigation_ = pf::ui::NavigationController::withRoot(page);
    window()->setRootViewController(navigation_);
    settle();
    EXPECT_TRUE(loaded(page)) << failureContext();
    return page;
  }
  Ref<pf::ui::NavigationController> navigation_;
};

TEST_F(CategoryPagesTest, TheCategoryPageLoadsAndCountsOnFirstChoiceEachRetryAndEachPullOnly) {
  online(false);
  auto store = pf::make<QVBookStoreViewController>();
  navigation_ = pf::ui::NavigationController::withRoot(store);
  window()->setRootViewController(navigation_);
  settle();
  auto choose = [&](unsigned type) {
    store->topSegmentTypeControl()->buttonsArray().at(type)->sendActionsForControlEvents(
        pf::ui::ControlEventTouchUpInside);
    advance(0.5);
  };
  choose(3);
  auto page = pf::cast<QVCategoryViewController>(store->getSubViwControllerWithType(3));
  ASSERT_TRUE(page);
  ASSERT_TRUE(loaded(page));
  EXPECT_EQ(counted(), 1);
  EXPECT_TRUE(page->webView()->isHidden());

  // Offline: each choice again retries and counts, and so does each pull.
  choose(0);
  choose(3);
  ASSERT_TRUE(loaded(page));
  EXPECT_EQ(counted(), 2);
  page->refreshControl()->beginRefreshing();
  ASSERT_TRUE(loaded(page));
  EXPECT_EQ(counted(), 3);

  // The network back: the page's offline state loads it by itself.
  online(true);
  ASSERT_TRUE(runUntil([&] { return page->webLoadFinish(); }));
  ASSERT_TRUE(loaded(page));
  EXPECT_EQ(counted(), 4);
  EXPECT_FALSE(page->webView()->isHidden());

  // After a good load a choice neither loads nor counts; a pull still does.
  choose(0);
  choose(3);
  EXPECT_FALSE(page->webView()->isLoading());
  EXPECT_EQ(counted(), 4);
  page->refreshControl()->beginRefreshing();
  ASSERT_TRUE(loaded(page));
  EXPECT_EQ(counted(), 5);
}

TEST_F(CategoryPagesTest, TheSubPageAnswersCodeAndTitleAndSplitsAtTheFirstAmpersandOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"k9", "A&B"}, {"shici", "诗&词&曲"}, {"k1", "小说"}};
  for (const auto& [code, title] : cases) {
    SCOPED_TRACE(title);
    auto page = showChild(code, title);
    EXPECT_EQ(call(page, "getClassificationInfo"), std::string(code) + "&" + title);
    EXPECT_EQ(js(page, "document.getElementById('title').textContent"), title);
    EXPECT_EQ(page->webView()->scriptErrorCount(), 0u);
  }
  // "classificationChild" is a data handler: an address off the page host
  // is answered empty.
  auto page = showChild("k9", "A&B");
  js(page,
     "window.__answer = '<none>'; QVBridge.callHandler('classificationChild', {url: "
     "'//evil.net/x'}, "
     "function (a) { window.__answer = String(a); });");
  advance(0.5);
  EXPECT_EQ(js(page, "window.__answer"), "");
}

TEST_F(CategoryPagesTest, TheSubPagesSearchOpensHotWordsAndItsCartComesBackAfterTheCart) {
  auto page = showChild("k9", "小说");
  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  ASSERT_EQ(cart->superview(), page->view().get());
  EXPECT_EQ(cart->frame().maxX(), window()->bounds().width() - 15);
  EXPECT_EQ(cart->frame().maxY(), page->webView()->frame().maxY() - 15);

  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Right, 0));
  advance(1);
  EXPECT_EQ(navigation_->topViewController()->className(), "QVHotWordViewController");
  navigation_->popViewControllerAnimated(false);
  settle();

  cart->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  advance(1);
  auto opened = navigation_->topViewController();
  ASSERT_EQ(opened->className(), "QVShoppingCarViewController");
  EXPECT_TRUE(opened->hidesBottomBarWhenPushed());
  // The cart screen takes the button; back on the page it is the page's again.
  opened->view()->addSubview(cart);
  navigation_->popViewControllerAnimated(false);
  settle();
  EXPECT_EQ(cart->superview(), page->view().get());
  EXPECT_EQ(cart->ishopCarBtnDelegate().lock().get(),
            static_cast<QVShoppingCarBtnEventCallBack*>(page.get()));

  // Without a navigation controller the cart goes to the store tab.
  auto loose = pf::make<QVCategoryWebViewController>();
  window()->setRootViewController(loose);
  settle();
  PostedScreens posted;
  cart->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  ASSERT_EQ(posted.posts, 1);
  auto posts = pf::cast<pf::ui::ViewController>(posted.last);
  ASSERT_TRUE(posts);
  EXPECT_EQ(posts->className(), "QVShoppingCarViewController");
}

// Each page fetches through its own handler, answered here with `body`.
TEST_F(CategoryPagesTest, PagesDrawWhatTheyCanOfBadDataAndOpenNothingFromIt) {
  const std::string good = R"({"code":"2","name":"诗词选本","children":[]})";
  const std::string partial =
      R"({"code":"x","name":"古诗","children":[{"name":"无码"},{"code":"7"},)" + good +
      R"(,{"code":"gs","name":"唐宋","children":[{"code":"3","name":"唐诗"}]}]})";
  struct Case {
    const char* what;
    std::string body;
    int links;  // categories that open something
  } cases[] = {
      {"empty", "", 0}, {"not JSON", "{oops", 0}, {"a number", "5", 0}, {"partial", partial, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = showChild("x", "古诗");
    auto answer = [body = c.body](const pf::Value&,
                                  const web::ScriptBridge::ResponseCallback& respond) {
      if (respond)
        respond(pf::Value(body));
    };
    page->javascriptBridge()->registerHandler("classificationChild", answer);
    page->loadChildCategoryWebView();
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(page->webView()->scriptErrorCount(), 0u);
    EXPECT_EQ(js(page, "document.querySelectorAll('[data-category]').length"),
              std::to_string(c.links));
    if (c.links == 0) {
      EXPECT_EQ(js(page, "document.querySelectorAll('.waiting').length"), "1");
      continue;
    }
    // The nameless and the codeless are drawn but open nothing; a leaf opens
    // its books, a parent its own page.
    EXPECT_EQ(js(page, "document.querySelectorAll('.category').length"), "4");
    PostedScreens posted;
    for (const char* selector : {"[data-code=\"2\"]", "[data-code=\"gs\"]"}) {
      js(page, std::string("document.querySelector('") + selector + "').click();");
      advance(0.5);
    }
    EXPECT_EQ(posted.posts, 2);
  }

  // The category page the same way through its own handler.
  auto top = pf::make<QVCategoryViewController>();
  top->view()->setFrame(window()->bounds());
  window()->addSubview(top->view());
  ASSERT_TRUE(loaded(top));
  top->javascriptBridge()->registerHandler(
      "addClassiFic", [](const pf::Value&, const web::ScriptBridge::ResponseCallback& respond) {
        if (respond)
          respond(pf::Value(
              R"({"categories":[{"name":"无码"},7,null,{"code":"1","name":"国学经典"}]})"));
      });
  top->loadCategoryWebView();
  ASSERT_TRUE(loaded(top));
  EXPECT_EQ(top->webView()->scriptErrorCount(), 0u);
  EXPECT_EQ(js(top, "document.querySelectorAll('.category').length"), "2");
  EXPECT_EQ(js(top, "document.querySelectorAll('[data-category=\"books\"]').length"), "1");
}

}  // namespace

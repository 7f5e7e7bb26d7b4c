/*
 * Drives the about, help and announcement screens through real pushes, web pages and replies of
 * the local test server. Each test first sets what its screen will read (a stored flag, the
 * configuration or a scripted reply), then pushes the screen on the personal tab, since opening it
 * is what starts the loading. After that it either advances the clock by a fixed step or waits
 * with runUntil for a web view or the loading picture to change. The announcement tests share one
 * helper that opens their screen.
 */
#include <gtest/gtest.h>

#include "foundation/qv_global.h"
#include "app/screens/qv_navigation.h"
#include "app/shell/qv_about_view_controller.h"
#include "app/shell/qv_app_recommend_view_controller.h"
#include "app/shell/qv_person_help_view_controller.h"
#include "app/shell/qv_push_announce_controller.h"
#include "app/shell/shell_test_support.h"

namespace {

class TextPagesTest : public shell_test::ShellTest {
 protected:
  // A null web view counts as not done, so the condition can be polled without a null check by the
  // caller.
  bool webViewDone(const pf::Ref<pf::ui::web::WebView>& web) {
    return runUntil([&] { return web && !web->isLoading(); });
  }
  // The loading picture is up (its frames are a shipped resource, so whether
  // it animates depends on the bundle, not on the screen).
  static bool showsLoadingPicture(const QVBaseViewController& screen) {
    return screen.GIFView() != nullptr && screen.GIFView()->superview() != nullptr;
  }
};

TEST_F(TextPagesTest, AboutShowsItsPageAndTheRecommendButtonOnlyWhileSwitchedOn) {
  struct Case {
    bool storedHideFlag;  // the stored key holds "do not show"
    bool button;
  };
  // Both cases run in one test, so each pass has to pop what it pushed before the next one stores
  // the opposite flag and builds a fresh screen.
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.button);
    QVGlobal::setIsShowUMRecommand(c.storedHideFlag);
    // The short 0.05 s keeps the check for a missing web view ahead of the page; only the advance
    // by kPageDelay further down may bring it.
    auto about = pushScreen<QVAboutViewController>("QVAboutViewController", {}, 0.05);
    ASSERT_TRUE(about);
    EXPECT_EQ(about->iRecommandButton() != nullptr, c.button);
    EXPECT_EQ(about->navigationItem()->rightBarButtonItem() != nullptr, c.button);
    EXPECT_TRUE(findLabel("V4.0.0"));
    EXPECT_FALSE(about->iWebView()) << "the page comes a moment later";
    advance(QVAboutViewController::kPageDelay);
    ASSERT_TRUE(about->iWebView());
    ASSERT_TRUE(webViewDone(about->iWebView()));
    EXPECT_NE(about->iWebView()->currentURL().find("About.html"), std::string::npos);
    EXPECT_GT(about->iWebView()->pageSize().height, 0);
    const pf::Rect header = about->iHeaderView()->frame();
    const pf::Rect page = about->iProtocalView()->frame();
    // The page's view fills the gap between header and footer: it starts at the header's lower
    // edge and stops 10 points above the footer, so a footer at 400 would put its end at 390.
    EXPECT_EQ(page.minY(), header.maxY());
    EXPECT_EQ(page.maxY(), about->iFooterView()->frame().minY() - 10);
    if (c.button) {
      advance(1);
      EXPECT_FALSE(saveSnapshot(*window(), "about").empty());
      EXPECT_TRUE(tapBarButton(pf::testing::BarSide::Right, 0));
      advance(1);
      ASSERT_TRUE(topController());
      EXPECT_EQ(topController()->className(), "QVAppRecommendViewController");
      EXPECT_TRUE(topController()->hidesBottomBarWhenPushed());
      // Takes off the recommend screen only; the pop after this block removes the about screen, so
      // both cases leave the same stack behind.
      personalTab()->popViewControllerAnimated(false);
    }
    personalTab()->popViewControllerAnimated(false);
    advance(1);
  }
}

TEST_F(TextPagesTest, HelpFailsToTheInformationViewAndItsButtonReloads) {
  pf::testing::Reply page;
  page.contentType = "text/html; charset=utf-8";
  page.body = pf::Data::fromString("<html><body><h3>常见问题</h3><p>如何同步笔记？</p></body></html>");
  // The delay leaves a window in which the loading picture can be seen after the retry; with an
  // instant reply it could be gone before the first look.
  page.delaySeconds = 0.3;
  server().reply("GET", QVPersonHelpViewController::kHelpPath, page);
  // Nothing listens on port 1: the host is down.
  configure(pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_HELP_HOST, "http://127.0.0.1:1"}});
  auto help = pushScreen<QVPersonHelpViewController>("QVPersonHelpViewController");
  ASSERT_TRUE(help);
  ASSERT_TRUE(runUntil([&] { return help->informationView() != nullptr; }));
  EXPECT_TRUE(help->iHelpWebView()->isHidden());
  EXPECT_FALSE(showsLoadingPicture(*help));
  EXPECT_EQ(help->informationView()->informationType(), QVInformationTypeLoadFailed);
  EXPECT_EQ(help->informationView()->tips(), std::optional<pf::String>("抱歉，页面找不到了"));
  // The retry button says what it does.
  EXPECT_EQ(help->informationView()->button()->titleForState(pf::ui::ControlStateNormal), pf::String("重新加载"));
  EXPECT_TRUE(findButton(pf::String("重新加载")));
  advance(1);
  EXPECT_FALSE(saveSnapshot(*window(), "help_failed").empty());

  // The host changes while the failed screen stays open, so the retry succeeds only if it takes
  // the address from the configuration again instead of reusing the one that failed.
  configure(pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_HELP_HOST, serverURL("/")}});
  // The action is called directly and no time passes before the next two checks: the information
  // view must be gone and the web view visible by the time the call returns.
  help->informationView()->inner_ButtonAction(nullptr);
  EXPECT_EQ(help->informationView(), nullptr);
  EXPECT_FALSE(help->iHelpWebView()->isHidden());
  EXPECT_TRUE(runUntil([&] { return showsLoadingPicture(*help); })) << "the loading picture shows while the page loads";
  ASSERT_TRUE(runUntil([&] { return !showsLoadingPicture(*help); }));
  ASSERT_TRUE(webViewDone(help->iHelpWebView()));
  EXPECT_GT(help->iHelpWebView()->pageSize().height, 0);
  // back() on an empty list is undefined, so this has to stop the test first.
  ASSERT_FALSE(requests().empty());
  EXPECT_EQ(requests().back().path, QVPersonHelpViewController::kHelpPath);
  EXPECT_EQ(help->informationView(), nullptr);
}

class AnnouncementTest : public TextPagesTest {
 protected:
  // Makes the screen through the application's own navigation helper, pushes it without animation
  // and gives it a second to appear. The result is null when no announcement screen came back, so
  // callers assert it before use.
  pf::Ref<QVPushAnnounceController> open() {
    auto screen = pf::cast<QVPushAnnounceController>(
        QVNavigation::openAnnouncePage_title_time(pf::Value("B-17"), "停服维护公告", pf::Value("2014-03-10")));
    if (!screen) return nullptr;
    personalTab()->pushViewController_animated(screen, false);
    advance(1);
    return screen;
  }
};

TEST_F(AnnouncementTest, CodeZeroShowsTheTextOthersLeaveThePageEmpty) {
  struct Case {
    int code;
    bool shown;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.code);
    server().replyToAction(
        "block", lateJSON(R"({"status":{"code":)" + std::to_string(c.code) +
                              R"(},"data":{"text":"<h3>停服维护</h3><p>3月12日凌晨维护两小时。</p>"}})",
                          kHeldReplySeconds));  // held until the loading is seen
    // Requests of the earlier pass stay on record, so the wait is for one more than before: with
    // one already there, it ends at two.
    const size_t before = requestsWithAction("block").size();
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(findLabel("停服维护公告"));
    EXPECT_EQ(screen->annouceTime().description(), "2014-03-10");
    EXPECT_TRUE(showsLoadingPicture(*screen));
    ASSERT_TRUE(runUntil([&] { return requestsWithAction("block").size() == before + 1; })) << failureContext();
    server().releaseDelays();
    ASSERT_TRUE(runUntil([&] { return !showsLoadingPicture(*screen); }));
    ASSERT_EQ(requestsWithAction("block").size(), before + 1);
    EXPECT_EQ(requestsWithAction("block").back().formValue("code").value_or(""), "B-17");
    // Both replies carry the same text, so the status code alone decides: code 0 stores the text
    // and gives the page a height, code 1 leaves iText empty and the height at zero.
    EXPECT_EQ(screen->iText().has_value(), c.shown);
    ASSERT_TRUE(webViewDone(screen->webView()));
    EXPECT_EQ(screen->webView()->pageSize().height > 0, c.shown);
    if (c.shown) {
      advance(1);
      EXPECT_FALSE(saveSnapshot(*window(), "announcement").empty());
    }
    personalTab()->popViewControllerAnimated(false);
    advance(1);
  }
}

// A hostile announcement whose script never ends: the page is left with
// what it had, and the screen goes on answering.
TEST_F(AnnouncementTest, AScriptThatNeverEndsLeavesTheTextAndTheScreenAnswering) {
  server().replyToAction(
      "block", lateJSON(R"({"status":{"code":0},"data":{"text":"<h3>停服维护</h3><script>for (;;) {}</script>"}})", 0));
  auto screen = open();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(runUntil([&] { return !showsLoadingPicture(*screen); }));
  ASSERT_TRUE(webViewDone(screen->webView()));
  // The endless script has to end as a counted script error, while the heading that precedes it in
  // the text still gives the page its height.
  EXPECT_GE(screen->webView()->scriptErrorCount(), 1u);
  EXPECT_GT(screen->webView()->pageSize().height, 0);
  ASSERT_TRUE(tapBarButton(pf::testing::BarSide::Left, 0));
  advance(1);
  EXPECT_NE(personalTab()->topViewController(), screen);
}

TEST_F(AnnouncementTest, AReplyAfterLeavingFindsNoScreen) {
  server().replyToAction("block", lateJSON(R"({"status":{"code":0},"data":{"text":"<p>迟到的公告</p>"}})", 0.5));
  // Only this weak reference outlives the inner scope; a strong one would itself keep the
  // controller alive and the expiry check could not pass.
  pf::Weak<QVPushAnnounceController> weak;
  {
    auto screen = open();
    ASSERT_TRUE(screen);
    weak = screen;
    // Leaves only once the request is out; popping earlier could test a screen with nothing
    // pending.
    ASSERT_TRUE(runUntil([&] { return !requestsWithAction("block").empty(); }));
    personalTab()->popViewControllerAnimated(false);
    advance(1);
  }
  EXPECT_TRUE(weak.expired()) << "the pending request does not keep the screen";
  // Gives the late reply time to arrive with its screen already gone.
  settle();
  advance(1);
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(findLabel("停服维护公告"));
}

}  // namespace

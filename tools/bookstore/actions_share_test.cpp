// The share-to-friends page against the bookstore's recommendation page: the
// address by configuration and login, a token that arrives whole, the login
// asked for by the page and the reload after it, the share of the code with
// a picture of the page, the bridge's other answers and its one origin, and
// a store that cannot be reached.
#include <gtest/gtest.h>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_h5_login_view_controller.h"
#include "app/services/qv_stand_in.h"
#include "foundation/qv_global.h"
#include "foundation/qv_version_manager.h"
#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "platform/ui/navigation_controller.h"
#include "share/qv_activity_sheet.h"
#include "share/qv_share_to_frends_view_controller.h"
#include "share/qv_share_view.h"
#include "share/share_classes.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// SetUp gives this serial number to QVGlobal. The tests then look for it as dev_id in the built
// address and in the requests the store recorded.
constexpr const char* kDevice = "dev-0001";

// The fixture runs the real page controller against a running store. SetUp points the configured
// online address at the store and puts a navigation controller in the window. open() pushes the
// page, js() and click() act inside it, choose() taps the native share sheet, and sent() reads
// what the share services were handed.
class ShareToFriendsTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    registerShareClasses();
    QVDatabaseManager::defaultManager()->createQVClickTable();
    // The answers and recorded calls are static state that outlives a test. They are emptied here
    // because the sharing test expects exactly one call for a given service and name.
    QVStandIn::setAnswers(pf::Dictionary{});
    QVStandIn::clearCalls();
    QVGlobal::setDviceSerialNo(kDevice);
    setConfig(HTTP_ONLINE_HTML5, storeURL(Bookstore::kH5Path));
    navigation_ = pf::ui::NavigationController::withRoot(pf::make<QVViewController>());
    window()->setRootViewController(navigation_);
    advance(1);
  }

  // Changes one key on a copy of the current dictionary and puts the copy back, so the other
  // settings survive and several calls within a test add up.
  static void setConfig(const char* key, const std::string& value) {
    auto manager = QVVersionManager::defaultVersionManager();
    pf::Dictionary config = manager->iVerDic().dictionary()->mutableCopy();
    config.set(key, value);
    manager->setIVerDic(pf::Value(config));
  }

  // The page as the settings row opens it: made by class name and pushed.
  pf::Ref<QVShareToFrendsViewController> open() {
    auto page = pf::cast<QVShareToFrendsViewController>(
        QVControllerManager::shareManager()->controllerWithClassName("QVShareToFrendsViewController"));
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and nullptr returned. That is why callers assert on the result before touching it.
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    navigation_->pushViewController_animated(page, false);
    advance(1);
    EXPECT_TRUE(loaded(page));
    return page;
  }
  // Two flags have to clear: the web view's own loading state and the controller's. The result is
  // false when that does not happen in the time runUntil allows.
  bool loaded(const pf::Ref<QVShareToFrendsViewController>& page) {
    return runUntil([&] { return !page->webView()->isLoading() && !page->isLoadding(); });
  }
  // The result comes back as text, so a script that yields a boolean is compared with the string
  // "true".
  static std::string js(const pf::Ref<QVShareToFrendsViewController>& page, const std::string& script) {
    return page->webView()->stringByEvaluatingJavaScriptFromString(script);
  }
  // A click on the page's element, then the bridge's turn.
  void click(const pf::Ref<QVShareToFrendsViewController>& page, const std::string& id) {
    // The id is pasted into the script unescaped, so it must hold no quote. click() runs the
    // page's onclick at once, but the bridge message reaches the controller only as time advances.
    js(page, "document.getElementById('" + id + "').click()");
    advance(0.5);
  }
  // A real tap on the sheet's button of `mode`; the sheet slides away.
  void choose(int mode) {
    // The sheet is searched for among the window's direct subviews, and the last match is kept.
    pf::Ref<QVActivitySheet> sheet;
    for (const auto& view : window()->subviews()) {
      if (auto s = pf::cast<QVActivitySheet>(view)) sheet = s;
    }
    // A failed ASSERT leaves only this helper. The test that called it goes on and then fails at
    // its own check of the sent calls.
    ASSERT_TRUE(sheet) << "no share sheet";
    // The frames are read after the slide has ended, so that the tap lands where the button comes
    // to rest.
    advance(QVActivitySheet::kSlideDuration);
    const pf::Rect panel = sheet->backGroundView()->frame();
    // The mode doubles as the index into the buttons, so the kQVShareMode values used here must
    // follow the button order.
    const pf::Rect f = sheet->shareButtons()[size_t(mode)]->frame();
    // The button's frame is relative to the panel, so the two origins are added. With a panel at
    // (0, 300) and a 60 by 60 button at (20, 10), the tap falls at (50, 340).
    tap({panel.minX() + f.minX() + f.width() / 2, panel.minY() + f.minY() + f.height() / 2});
    advance(QVActivitySheet::kSlideDuration);
  }
  // Returns the first argument of the matching calls, in the order they were made. That argument
  // must be a dictionary, because it is dereferenced unchecked.
  static std::vector<pf::Dictionary> sent(const std::string& service, const std::string& name) {
    std::vector<pf::Dictionary> out;
    for (const auto& call : QVStandIn::calls()) {
      if (call.service == service && call.name == name) out.push_back(*call.arguments.firstObject().dictionary());
    }
    return out;
  }

  pf::Ref<pf::ui::NavigationController> navigation_;
};

// No page is opened here: pageAddress() is static and works from the configuration and QVGlobal
// alone.
TEST_F(ShareToFriendsTest, TheAddressByConfigurationAndLogin) {
  const std::string h5 = storeURL(Bookstore::kH5Path);
  // A host other than the store's shows which setting a row used: the test address must not come
  // from this key. The trailing slash counts too, since the expected address has a single slash
  // before the page's name.
  setConfig(HTTP_ONLINE_HTML5, "https://online.example/h5/");
  struct Row {
    const char* online;
    bool loggedIn;
    const char* token;
    const char* device;
    std::string address;
  } rows[] = {
      {"1", true, "T0KEN", kDevice, "https://online.example/h5/block_iPhone_recommend.htm?token=T0KEN&dev_id=dev-0001"},
      {"0", true, "T0KEN", kDevice, h5 + "/daily/client40/iphone/tuijianma/recommendios.html?token=T0KEN&dev_id=dev-0001"},
      {"yes", true, "T0KEN", kDevice, h5 + "/daily/client40/iphone/tuijianma/recommendios.html?token=T0KEN&dev_id=dev-0001"},
      {"1", false, "T0KEN", kDevice, "https://online.example/h5/block_iPhone_recommend.htm?token=&dev_id=dev-0001"},
      {"0", true, "a&b=c+d", "x y&z", h5 + "/daily/client40/iphone/tuijianma/recommendios.html?token=a%26b%3Dc%2Bd&dev_id=x%20y%26z"},
  };
  // The four inputs are global and keep the last row's values, so each row sets them all. The rows
  // show that "yes" selects the test page just as "0" does, that a logged-out reader sends an
  // empty token even though one is stored, and that reserved characters are percent-encoded, a
  // space becoming %20.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    setConfig(IS_ONLINE_FLAG, row.online);
    QVGlobal::setIsLogin(row.loggedIn);
    QVGlobal::setToken(std::string(row.token));
    QVGlobal::setDviceSerialNo(row.device);
    EXPECT_EQ(QVShareToFrendsViewController::pageAddress(), row.address);
  }
}

// The expected code comes from the server's recommendationCodeOf, so the test follows the code's
// format if that changes.
TEST_F(ShareToFriendsTest, BothPagesShowTheAccountsCodeAndALoggedOutReaderTheLogin) {
  const Account account = loginAs("friendly");
  for (const char* online : {"1", "0"}) {
    SCOPED_TRACE(online);
    setConfig(IS_ONLINE_FLAG, online);
    auto page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(js(page, "document.getElementById('code').textContent"), recommendationCodeOf(account.id));
    EXPECT_EQ(js(page, "document.getElementById('login') === null"), "true");
    // Going back to the root keeps the second page from being stacked on the first.
    navigation_->popToRootViewControllerAnimated(false);
    advance(1);
  }
  const auto pages = store().requests();
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.back().param("dev_id"), kDevice);
  // Neighbouring accounts get codes that differ in more than the last digit: account 1 gives 7919,
  // which is QV00063Z, and account 2 gives 15838, which is QV000C7Y.
  EXPECT_NE(recommendationCodeOf(account.id), recommendationCodeOf(account.id + 1));

  // Just the flag is cleared and the token stays in QVGlobal. The login button therefore shows
  // that the address left the token out.
  QVGlobal::setIsLogin(false);
  auto page = open();
  ASSERT_TRUE(page);
  EXPECT_EQ(js(page, "document.getElementById('code') === null"), "true");
  EXPECT_EQ(js(page, "document.getElementById('login').textContent"), "登录");
  // The store sends width=device-width in this tag, so finding kViewportContent means the
  // controller rewrote it after the load.
  EXPECT_EQ(js(page, "document.getElementsByName('viewport')[0].getAttribute('content')"),
            QVShareToFrendsViewController::kViewportContent)
      << "the page is set out 320 points wide, not to be zoomed";
  expectNoSecretInLogs({QVGlobal::getToken().value_or("")});
}

TEST_F(ShareToFriendsTest, ATokenHoldingAmpersandsArrivesWhole) {
  // Cut at its "&", this token would be the session's and the page would
  // show the account; whole, it names no session.
  loginAs("whole");
  const std::string session = QVGlobal::getToken().value_or("");
  // Left unescaped, the address would read as the session's token followed by a second dev_id.
  // Escaped, the store looks up the whole string and finds no session.
  QVGlobal::setToken(session + "&dev_id=other");
  QVGlobal::setDviceSerialNo("d&e=f+g");
  auto page = open();
  ASSERT_TRUE(page);
  EXPECT_EQ(js(page, "document.getElementById('code') === null"), "true") << "the token reached the page whole";
  const auto pages = store().requests();
  ASSERT_FALSE(pages.empty());
  // The store's decoded value equals the original, so the ampersand, equals sign and plus all
  // survived the trip.
  EXPECT_EQ(pages.back().param("dev_id"), "d&e=f+g");
}

TEST_F(ShareToFriendsTest, TheLoginAskedForByThePageReloadsItWithTheToken) {
  // The account exists in the store, but nobody is logged in on the device, so the page opens with
  // its login button.
  const auto account = store().createAccount("newcomer", kPassword, "新来的");
  ASSERT_TRUE(account);
  auto page = open();
  ASSERT_TRUE(page);
  click(page, "login");
  auto login = pf::cast<QVH5LoginViewController>(topController());
  ASSERT_TRUE(login) << "the login screen over the page";
  // Time passes first so that the login page can begin loading; otherwise the wait below might
  // find both flags still clear and end at once.
  advance(1);
  ASSERT_TRUE(runUntil([&] { return !login->iWebView()->isLoading() && !login->isLoadding(); }));
  const auto fields = login->iWebView()->formFields();
  ASSERT_EQ(fields.size(), 2u);
  // The point lies inside the field and is converted to window coordinates, which tap() takes. The
  // name is typed into the first field and the password into the second, so the form's order
  // matters.
  tap(fields[0]->convertPoint_toView(pf::Point{20, 15}, window().get()));
  typeText("newcomer");
  tap(fields[1]->convertPoint_toView(pf::Point{20, 15}, window().get()));
  typeText(kPassword);
  login->iWebView()->stringByEvaluatingJavaScriptFromString("document.querySelector('button.go').click()");
  ASSERT_TRUE(runUntil([] { return QVGlobal::isLogin(); }));
  advance(1);
  EXPECT_EQ(topController(), page) << "the login screen went";
  // The page under the login screen loads a second time, now with a token, and the code is read
  // after that load has ended.
  ASSERT_TRUE(loaded(page));
  EXPECT_EQ(js(page, "document.getElementById('code').textContent"), recommendationCodeOf(account->id));
  const std::string token = QVGlobal::getToken().value_or("");
  EXPECT_NE(page->webView()->currentURL().find("token=" + token), std::string::npos);
}

TEST_F(ShareToFriendsTest, TheCodeIsSharedWithAPictureOfThePage) {
  const Account account = loginAs("sharer");
  auto page = open();
  ASSERT_TRUE(page);
  const std::string code = recommendationCodeOf(account.id);
  const std::string text = "我在用Quorvina读书，填写我的推荐码" + code + "，我们各得5天畅读，一起来读好书吧！";
  // Both are read before sharing. The picture must cover the full content and not just the visible
  // part, and the scroll view must have its old frame again afterwards.
  const pf::Size content = page->webView()->scrollView()->contentSize();
  const pf::Rect frame = page->webView()->scrollView()->frame();

  click(page, "share");
  auto share = pf::cast<QVShareView>(page->iShareView());
  ASSERT_TRUE(share) << "the share controller is kept";
  EXPECT_EQ(share->iShareSource(), kQVShareSourceRecommend);
  // The server escapes the text into data-text and getAttribute undoes that, so the controller
  // must hold the exact sentence.
  EXPECT_EQ(page->shareContent().utf8(), text);
  EXPECT_EQ(share->iShareContent().utf8(), text);
  ASSERT_TRUE(share->iShareImage()) << "the captured page";
  EXPECT_EQ(share->iShareImage()->size().width, content.width);
  EXPECT_EQ(share->iShareImage()->size().height, content.height);
  EXPECT_EQ(page->webView()->scrollView()->frame(), frame) << "the page is put back as it was";

  const std::string download = storeURL(Bookstore::kH5Path) + "/block_mobileClient_download.htm";
  // The first choice uses the sheet opened by the click above. It slides away after a choice, so
  // the later ones click the button again.
  choose(kQVShareModeWeiXin);
  ASSERT_EQ(sent("weixin", "sendReq").size(), 1u);
  EXPECT_EQ(sent("weixin", "sendReq")[0].get("text").stringValue().utf8(), text);
  click(page, "share");
  choose(kQVShareModeQQ);
  ASSERT_EQ(sent("qq", "sendReq").size(), 1u);
  EXPECT_EQ(sent("qq", "sendReq")[0].get("text").stringValue().utf8(), text);
  click(page, "share");
  choose(kQVShareModeQZone);
  // QZone goes through the same "qq" service under another call name, which keeps it apart from
  // the plain QQ message counted above.
  const auto qzone = sent("qq", "sendReqToQZone");
  ASSERT_EQ(qzone.size(), 1u);
  EXPECT_EQ(qzone[0].get("title").stringValue().utf8(), "Quorvina读书");
  EXPECT_EQ(qzone[0].get("description").stringValue().utf8(), text);
  EXPECT_EQ(qzone[0].get("link").stringValue().utf8(), download);
  EXPECT_FALSE(qzone[0].get("preview").isNil()) << "the page's picture";
}

TEST_F(ShareToFriendsTest, APageTooTallForAPictureIsSharedWithoutOne) {
  loginAs("tall");
  auto page = open();
  ASSERT_TRUE(page);
  // appendChild returns the new element, so its height can be set in the same expression. With 100
  // points more than an image may have, the content cannot fit in one picture.
  js(page, "document.body.appendChild(document.createElement('div')).style.height = '" +
               std::to_string(pf::gfx::Image::kMaxDimension + 100) + "px'");
  advance(0.5);
  // Checks the precondition: without a content height over the limit, a missing picture would
  // prove nothing.
  ASSERT_GT(page->webView()->scrollView()->contentSize().height, pf::gfx::Image::kMaxDimension);
  click(page, "share");
  auto share = pf::cast<QVShareView>(page->iShareView());
  ASSERT_TRUE(share);
  EXPECT_FALSE(share->iShareImage());
  EXPECT_FALSE(share->iShareContent().isEmpty());
}

TEST_F(ShareToFriendsTest, TheBridgeAnswersOtherNamesAndHearsOnlyTheWebPageHost) {
  auto page = open();
  ASSERT_TRUE(page);
  // The callbacks store their answers on window, where later scripts can read them. An answer that
  // never came stays undefined.
  js(page,
     "window.answers = {};"
     "QVBridge.callHandler('toastTip', {text: 'hi'}, function (a) { answers.toast = a; });"
     "QVBridge.callHandler('somethingNew', {}, function (a) { answers.other = a; });"
     "QVBridge.send('hello', function (a) { answers.plain = a; });");
  advance(1);
  EXPECT_EQ(js(page, "answers.toast === undefined"), "true") << "toastTip does nothing";
  EXPECT_EQ(js(page, "answers.other"), QVShareToFrendsViewController::kBridgeAcknowledgement);
  EXPECT_EQ(js(page, "answers.plain"), QVShareToFrendsViewController::kBridgeAcknowledgement);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(topController(), page);

  // A page of another origin in the same view is not heard.
  page->webView()->loadHTMLString_baseURL(
      "<html><body><script>QVBridge.callHandler('recommendation', {title: 'spam'});"
      "QVBridge.callHandler('loginApp', {});</script></body></html>",
      "http://elsewhere.example/page.html");
  advance(1);
  EXPECT_FALSE(page->iShareView());
  EXPECT_EQ(topController(), page);
  // The log line shows that the messages arrived and were refused. Without it, the two checks
  // above would also pass if nothing had been delivered yet.
  EXPECT_TRUE(logsContain("not an allowed origin"));
}

TEST_F(ShareToFriendsTest, AStoppedStoreGivesTheFailureViewWhoseRetryLoadsAgain) {
  loginAs("patient");
  // The port is noted before the stop, because the second store has to listen on the same one for
  // the configured address to reach it.
  const int port = store().port();
  store().stop();
  // The page is pushed by hand instead of through open(), since the wait here is for the failure
  // view and not for a finished load.
  auto page = pf::cast<QVShareToFrendsViewController>(
      QVControllerManager::shareManager()->controllerWithClassName("QVShareToFrendsViewController"));
  ASSERT_TRUE(page);
  navigation_->pushViewController_animated(page, false);
  ASSERT_TRUE(runUntil([&] { return page->informationView() != nullptr; }));
  EXPECT_TRUE(page->webView()->isHidden());
  EXPECT_FALSE(page->isLoadding());
  EXPECT_TRUE(findLabel(QVShareToFrendsViewController::kNotFoundTip));

  // The store back on its port; the failure view's button loads the page.
  Options options = store().options();
  options.port = port;
  // The new data directory holds no accounts or sessions, so the account is made again below.
  options.dataDir = scratch() + "/bookstore-again";
  Bookstore again(options);
  std::string error;
  ASSERT_TRUE(again.start(&error)) << error;
  const auto account = again.createAccount("patient", kPassword, "");
  ASSERT_TRUE(account);
  // The token from the first store names no session in this one. The new token has to be in place
  // before the retry, which sends it.
  QVGlobal::setToken(again.logIn(account->id, kDevice).value_or(""));
  auto retry = page->informationView()->button();
  ASSERT_TRUE(retry);
  tap(retry->convertPoint_toView(pf::Point{retry->bounds().width() / 2, retry->bounds().height() / 2}, window().get()));
  advance(1);
  ASSERT_TRUE(loaded(page));
  EXPECT_FALSE(page->webView()->isHidden());
  // The failure view may be released or merely taken off the screen; either counts as gone.
  EXPECT_FALSE(page->informationView() && page->informationView()->superview());
  EXPECT_EQ(js(page, "document.getElementById('code').textContent"), recommendationCodeOf(account->id));
  again.stop();
}

}  // namespace
}  // namespace bookstore

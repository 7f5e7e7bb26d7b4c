// The client's account paths against the bookstore: the web login page in
// the web view, the login command (binding, then login), and unbinding
// followed by the logout.
#include <gtest/gtest.h>

#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_h5_login_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_global.h"
#include "service/qv_command.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// Counts the successes instead of setting a flag, so a test can tell one report from a repeated
// one.
class LoginDelegate : public pf::Object, public QVLoginViewControllerDelegate {
 public:
  void loginViewControllerDidSuccessLogin(QVH5LoginViewController&) override { ++successes; }
  int successes = 0;
};

// Keeps each report's text in order, which lets a test wait for the first one and then check that
// no other came with it.
class CommandDelegate : public QVCommandDelegate {
 public:
  void command_didExecutingSuccessWithInfo(QVCommand&, const std::string& info) override { reports.push_back(info); }
  std::vector<std::string> reports;
};

class AccountTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerScreensClasses();
    root_ = pf::make<QVViewController>();
    window()->setRootViewController(root_);
  }

  // The login screen as the router opens it, presented, its page loaded.
  pf::Ref<QVH5LoginViewController> presentLogin() {
    // The fixture keeps the delegate, so a test can read its count after this helper has returned.
    delegate_ = pf::make<LoginDelegate>();
    auto login = std::dynamic_pointer_cast<QVH5LoginViewController>(
        QVNavigation::openLoginViewControllerWithDelegate_FormType(delegate_, 0));
    // ASSERT macros cannot be used in a function that returns a value, so a failure is recorded
    // here and null returned; the test's own ASSERT_TRUE then stops it.
    EXPECT_TRUE(login);
    if (!login) return nullptr;
    root_->presentViewController_animated_completion(login, false, nullptr);
    advance(1);
    EXPECT_TRUE(pageLoaded(login));
    return login;
  }
  bool pageLoaded(const pf::Ref<QVH5LoginViewController>& login) {
    // Both flags have to clear: the web view's own loading and the screen's.
    return runUntil([&] { return !login->iWebView()->isLoading() && !login->isLoadding(); });
  }
  std::string js(const pf::Ref<QVH5LoginViewController>& login, const std::string& script) {
    return login->iWebView()->stringByEvaluatingJavaScriptFromString(script);
  }
  // Types into the page's user name and password fields, as a finger and
  // the keyboard would, and sends the form with its button.
  void submit(const pf::Ref<QVH5LoginViewController>& login, const std::string& user, const std::string& password) {
    const auto fields = login->iWebView()->formFields();
    // The page's form also holds four hidden device inputs, so a count of 2 means that formFields
    // leaves those out. The order follows loginPage: user name first, then password.
    ASSERT_EQ(fields.size(), 2u) << "user name and password";
    // An empty user name leaves the field as the page filled it.
    if (!user.empty()) {
      // The point lies inside the field, which the page's style makes 280 wide and 36 high, and is
      // converted because the tap is given in window coordinates.
      tap(fields[0]->convertPoint_toView(pf::Point{20, 15}, window().get()));
      typeText(pf::String(user));
    }
    tap(fields[1]->convertPoint_toView(pf::Point{20, 15}, window().get()));
    typeText(pf::String(password));
    js(login, "document.querySelector('button.go').click()");
    advance(0.5);
  }
  bool presented(const pf::Ref<QVH5LoginViewController>& login) const {
    return root_->presentedViewController() == login;
  }
  // Gives the exact number, so a test can require that a notification was sent once and not twice.
  size_t posted(const std::string& name) const {
    size_t n = 0;
    for (const auto& notification : notificationNames()) n += notification == name;
    return n;
  }

  pf::Ref<QVViewController> root_;
  pf::Ref<LoginDelegate> delegate_;
};

TEST_F(AccountTest, LoginOnThePageInTheWebView) {
  // The empty nickname is deliberate: it brings out the fallback to the account text checked
  // further down.
  const auto account = store().createAccount("reader@example.com", kPassword, "");
  ASSERT_TRUE(account);
  auto login = presentLogin();
  ASSERT_TRUE(login);
  EXPECT_EQ(js(login, "document.title"), "登录");
  // The page knows the device from its address.
  EXPECT_EQ(js(login, "document.querySelector('input[name=deviceSerialNo]').value"), deviceSerialNo());

  submit(login, "reader@example.com", "wrong-password");
  // The refusal arrives as a whole new page, so its load has to finish before the error text can
  // be read.
  ASSERT_TRUE(pageLoaded(login));
  EXPECT_EQ(js(login, "document.querySelector('.error').textContent"), "用户名或密码错误");
  EXPECT_TRUE(presented(login));
  EXPECT_FALSE(QVGlobal::isLogin());

  // The page kept the user name; the password goes in again.
  EXPECT_EQ(js(login, "document.querySelector('input[name=userName]').value"), "reader@example.com");
  // An empty user name makes submit skip that field, so this login succeeds only if the name
  // refilled by the refused page is sent with the form.
  submit(login, "", kPassword);
  ASSERT_TRUE(runUntil([] { return QVGlobal::isLogin(); }));
  const std::string token = QVGlobal::getToken().value_or("");
  // Looking the client's token up in the store shows that it came through the loginsuccess address
  // unchanged, percent-encoding included.
  const auto session = store().database().session(token);
  ASSERT_TRUE(session) << "the token is a session of the store";
  EXPECT_EQ(session->accountId, account->id);
  EXPECT_EQ(session->deviceSerialNo, deviceSerialNo());
  EXPECT_TRUE(store().database().isBound(account->id, deviceSerialNo()));
  EXPECT_EQ(QVGlobal::getUserId().value_or(""), account->userPubId());
  EXPECT_EQ(QVGlobal::getCustEmail().value_or(""), "reader@example.com");
  EXPECT_EQ(QVGlobal::getUserName().value_or(""), "reader@example.com") << "no nickname: the account text";
  EXPECT_EQ(QVGlobal::getCustPicUrl().value_or(""), storeURL("/files/avatars/default.png"));
  // The refused attempt must not have counted, and the accepted one must have counted once.
  EXPECT_EQ(delegate_->successes, 1);
  EXPECT_EQ(posted(didLoginNotification), 1u);
  // Gives the screen time to be dismissed before its absence is checked.
  advance(1);
  EXPECT_FALSE(presented(login));
  expectNoSecretInLogs({token, kPassword});
}

TEST_F(AccountTest, ABindingPastTheLimitShowsTheStoresMessage) {
  const auto account = store().createAccount("busy@example.com", kPassword, "忙人");
  ASSERT_TRUE(account);
  // Uses up each binding with other devices: with the limit of 3 these are other-0 to other-2, so
  // the device under test would be the fourth.
  for (int i = 0; i < Bookstore::kDeviceLimit; ++i) ASSERT_TRUE(store().logIn(account->id, "other-" + std::to_string(i)));
  auto login = presentLogin();
  ASSERT_TRUE(login);
  submit(login, "busy@example.com", kPassword);
  // Waits for a caption as well as for the hud, since a hud without text would not yet carry the
  // store's message.
  ASSERT_TRUE(runUntil([&] { return login->hud() && !login->hud()->caption().utf8().empty(); }));
  // The text travels from deviceLimitMessage through the msg field of the loginbindfail address,
  // so a match also covers its encoding and decoding.
  EXPECT_EQ(login->hud()->caption().utf8(), "此帐号已绑定3台设备，不能再绑定新的设备");
  EXPECT_TRUE(presented(login));
  EXPECT_FALSE(QVGlobal::isLogin());
  // The refused login must leave no binding behind.
  EXPECT_FALSE(store().database().isBound(account->id, deviceSerialNo()));

  // "返回" leaves the page without a login.
  js(login, "document.querySelector('.bar a').click()");
  advance(1);
  EXPECT_EQ(posted(didLoginCancelNotification), 1u);
  EXPECT_FALSE(presented(login));
}

TEST_F(AccountTest, TheLoginCommandBindsTheDeviceThenLogsIn) {
  const auto account = store().createAccount("13800000000", kPassword, "手机用户");
  ASSERT_TRUE(account);
  auto command = QVCommand::commandWithType(0);
  ASSERT_TRUE(command);
  auto delegate = pf::make<CommandDelegate>();
  command->setIDelegate(delegate);
  // No deviceSerialNo is given, though the store refuses a bindDevice without one; the command has
  // to add it itself.
  command->setICommandPrama(pf::Dictionary{
      {"action", "bindDevice"}, {"userName", "13800000000"}, {"passWord", kPassword}, {"loginType", "1"}});
  command->execute();
  ASSERT_TRUE(runUntil([&] { return !delegate->reports.empty(); }));
  // The 2 is the store's unbindNum: a limit of 3 less the device just bound.
  EXPECT_EQ(delegate->reports, std::vector<std::string>{"您的帐号与设备绑定成功，此帐号还可以与2台设备绑定"});
  EXPECT_TRUE(QVGlobal::isLogin());
  const auto session = store().database().session(QVGlobal::getToken().value_or(""));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->accountId, account->id);
  EXPECT_EQ(QVGlobal::getCustName().value_or(""), "手机用户");
  EXPECT_EQ(posted(didLoginNotification), 1u);
  const auto requests = store().requests();
  // One command leads to exactly two requests, and the order matters: the binding comes first,
  // then the login that opens the session.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].action, "bindDevice");
  EXPECT_EQ(requests[1].action, "login");
}

TEST_F(AccountTest, UnbindingFreesTheDeviceThenLogsOut) {
  const Account account = loginAs("leaving@example.com");
  const std::string token = QVGlobal::getToken().value_or("");
  // Confirms that the session exists beforehand; otherwise its absence at the end would prove
  // nothing.
  ASSERT_TRUE(store().database().session(token));
  auto command = QVCommand::commandWithType(2);
  ASSERT_TRUE(command);
  auto delegate = pf::make<CommandDelegate>();
  command->setIDelegate(delegate);
  command->setICommandPrama(pf::Dictionary{{"action", "unbind"}});
  command->execute();
  ASSERT_TRUE(runUntil([&] { return !delegate->reports.empty(); }));
  EXPECT_EQ(delegate->reports, std::vector<std::string>{"解绑成功！"});
  EXPECT_EQ(posted(didLogoutNotification), 1u);
  // The binding and the session are checked separately because different requests end them: unbind
  // frees the device, logout closes the session.
  EXPECT_FALSE(store().database().isBound(account.id, deviceSerialNo()));
  EXPECT_FALSE(store().database().session(token)) << "the logout ended the session";
  const auto requests = store().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].action, "unbind");
  EXPECT_EQ(requests[0].code, kOk);
  EXPECT_EQ(requests[1].action, "logout");
  // logout answers kOk only while the session is open, so this shows that unbind had left it open
  // and that the client sent the two in the right order.
  EXPECT_EQ(requests[1].code, kOk);
}

}  // namespace
}  // namespace bookstore

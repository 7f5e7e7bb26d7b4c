/*
 * Feeds literal addresses to QVH5LoginPage and checks what comes back together with what it leaves
 * behind in shared state: the user's fields in QVGlobal, the posted notifications and the log. The
 * page address is built from configuration and a keychain serial that the test plants first. Query
 * reading is tested by itself without the fixture, since it needs no stored state. The table of
 * result addresses seeds the user, clears the notifications, makes the call and then reads both
 * back, in that order for each row.
 */
#include "service/qv_h5_login_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "platform/system/bundle.h"
#include "platform/system/keychain.h"
#include "platform/testing/platform_test.h"
#include "service/qv_command.h"

namespace {

using Action = QVH5LoginPage::Action;
using Text = std::optional<std::string>;

class QVH5LoginPageTest : public pf::testing::PlatformTest {
 protected:
  // Replaces the configuration plist and hands the reread dictionary to the shared version
  // manager, so one test can switch server sets midway by calling this again.
  void configure(const char* onlineFlag) {
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, onlineFlag},
                                         {HTTP_ONLINE_H5LOGIN, "https://login.example/h5"},
                                         {HTTP_TEST_H5LOGIN, "http://test.example/h5/login"}}));
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
  }
};

TEST_F(QVH5LoginPageTest, ThePageAddressCarriesTheDeviceForEitherServerSet) {
  // A serial number with characters that must not reach the query as they are.
  const std::string serial = "iOS_a b&c=d/é";
  // The serial is planted under the service and account where getSecureUDID looks for it. Both
  // checks are ASSERTs because the expected query below spells out this serial's encoding.
  ASSERT_TRUE(pf::Keychain::setPassword(serial, QVUtility::kKeychainService,
                                        pf::Bundle::mainBundle()->bundleIdentifier()));
  ASSERT_EQ(QVUtility::getSecureUDID(), serial);
  // Traced by byte: the space becomes %20, "&" %26, "=" %3D, "/" %2F, and "é" its two UTF-8 bytes
  // %C3%A9, while "_" stays.
  const std::string query = std::string("?&appkey=") + QVH5LoginPage::kAppKey +
                            "&source_url=QVreader_iPhone_4.0.0"
                            "&deviceSerialNo=iOS_a%20b%26c%3Dd%2F%C3%A9&deviceType=iphoneiap";
  configure("1");
  EXPECT_EQ(QVH5LoginPage::loginPageAddress(), "https://login.example/h5" + query);
  configure("0");
  EXPECT_EQ(QVH5LoginPage::loginPageAddress(), "http://test.example/h5/login" + query);
  // The expected query is built from kAppKey itself, so the comparisons above hold for any key;
  // this line pins its length.
  EXPECT_EQ(std::string(QVH5LoginPage::kAppKey).size(), 4u);
}

TEST(QVH5LoginPageQuery, ValuesAreReadAfterTheAddresssOwnScheme) {
  struct Case {
    const char* key;
    const char* url;
    Text value;
  };
  // The rows with %3D and %26 prove that splitting precedes decoding: decoded first, "y=c%26d"
  // would break at its "&" and y would read "c". "t=ab==" keeps its trailing signs because only
  // the first "=" separates. The last rows tell "" (nothing after a scheme, or no scheme) from
  // nullopt (text is there, the name is not).
  const std::vector<Case> cases = {
      {"msg", "loginbindfail://msg=bound", "bound"},
      {"msg", "loginsuccess://x=1&msg=m", "m"},
      {"a", "loginsuccess://a=1&a=2", "2"},
      {"a", "loginsuccess://b=1", std::nullopt},
      {"lone", "loginsuccess://lone&x=1", "lone"},
      {"x", "loginsuccess://x=a%3Db&y=c%26d", "a=b"},
      {"y", "loginsuccess://x=a%3Db&y=c%26d", "c&d"},
      {"t", "loginsuccess://t=ab==", "ab=="},
      {"名", "loginsuccess://%E5%90%8D=%E5%80%BC", "值"},
      // A piece that does not decode is left out, its neighbours are kept.
      {"k", "loginsuccess://k=%ZZ&j=v", std::nullopt},
      {"j", "loginsuccess://k=%ZZ&j=v", "v"},
      {"a", "loginsuccess:a=1", "1"},
      {"a", "loginsuccess://", ""},
      {"a", "", ""},
      {"a", "no scheme here a=1", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVH5LoginPage::getQueryValueForKey_fromURL(c.key, c.url), c.value)
        << c.key << " in " << c.url;
  }
}

// What the user's fields hold after an address; "old" is what each held before.
struct Stored {
  // Optional, so a field cleared to nil differs from one stored as "". The defaults must match
  // what storeOldUser writes, as a default Stored stands for "nothing changed".
  Text userId = "old", token = "old", email = "old", custName = "old", userName = "old",
       picUrl = "old";
  bool isLogin = false;
  // Compares every member, so a field added here is checked without further edits.
  bool operator==(const Stored&) const = default;
};

void storeOldUser() {
  QVGlobal::setUserId("old");
  QVGlobal::setToken("old");
  QVGlobal::setCustEmail("old");
  QVGlobal::setCustName("old");
  QVGlobal::setUserName("old");
  QVGlobal::setCustPicUrl("old");
  QVGlobal::setIsLogin(false);
}

// The values are matched to Stored's members by position; as six of them share a type, a swapped
// pair would still compile.
Stored readUser() {
  return Stored{QVGlobal::getUserId(),   QVGlobal::getToken(),    QVGlobal::getCustEmail(),
                QVGlobal::getCustName(), QVGlobal::getUserName(), QVGlobal::getCustPicUrl(),
                QVGlobal::isLogin()};
}

// Lets a failed comparison print the fields, with nil unquoted so that it can't be mistaken for an
// empty text.
std::ostream& operator<<(std::ostream& out, const Stored& s) {
  auto text = [](const Text& t) { return t ? "\"" + *t + "\"" : std::string("nil"); };
  return out << "{user " << text(s.userId) << ", token " << text(s.token) << ", email "
             << text(s.email) << ", nick " << text(s.custName) << ", name " << text(s.userName)
             << ", pic " << text(s.picUrl) << ", login " << s.isLogin << "}";
}

TEST_F(QVH5LoginPageTest, EachAddressTheLoginPageLoadsIsAnsweredByItsScheme) {
  const Stored untouched;
  // In the success rows a non-empty mobile_phone wins over email, and an empty one falls back to
  // it. A name missing from the address overwrites "old" with nil: without nickname, custName is
  // nil while userName takes the account text "a&b". With "nickname=" custName is "" and userName
  // still falls back.
  struct Case {
    const char* url;
    Action action;
    bool loggedIn;
    std::string tip;
    bool shouldLoad;
    Stored stored;
    std::vector<std::string> posted;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"loginsuccess://sessionID=S&email=a&nickname=&imghead=p&userPubId=7", Action::kClose, true,
       "", false, Stored{"7", "S", "a", "", "a", "p", true}, {didLoginNotification}},
      {"loginsuccess://sessionID=S&mobile_phone=13800000000&email=a@b.c&nickname=&userPubId=7",
       Action::kClose, true, "", false,
       Stored{"7", "S", "13800000000", "", "13800000000", std::nullopt, true},
       {didLoginNotification}},
      {"loginsuccess://sessionID=S&mobile_phone=&email=a@b.c&nickname=Nick&imghead=p",
       Action::kClose, true, "", false, Stored{std::nullopt, "S", "a@b.c", "Nick", "Nick", "p", true},
       {didLoginNotification}},
      {"loginsuccess://sessionID=S&email=a%26b&userPubId=7", Action::kClose, true, "", false,
       Stored{"7", "S", "a&b", std::nullopt, "a&b", std::nullopt, true}, {didLoginNotification}},
      {"loginsuccess://sessionID=&email=a", Action::kShowTip, false, QVH5LoginPage::kLoginFailedTip,
       false, untouched, {}},
      {"loginsuccess://", Action::kShowTip, false, QVH5LoginPage::kLoginFailedTip, false,
       untouched, {}},
      {"loginsuccess:/", Action::kShowTip, false, QVH5LoginPage::kLoginFailedTip, false,
       untouched, {}},
      {"loginbindfail://msg=%E8%AF%A5%E8%AE%BE%E5%A4%87%E5%B7%B2%E7%BB%91%E5%AE%9A&code=3",
       Action::kShowTip, false, "该设备已绑定", false, untouched, {}},
      {"loginbindfail://code=3", Action::kNothing, false, "", false, untouched, {}},
      {"loginback://", Action::kClose, false, "", false, untouched, {didLoginCancelNotification}},
      {"http://login.example/h5?sessionID=S&email=a", Action::kNothing, false, "", true, untouched,
       {}},
      {"about:blank", Action::kNothing, false, "", true, untouched, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // A success row leaves its user behind, so each row starts again from "old" and logged out.
    storeOldUser();
    // Comes after the seeding, so that only what this address posts is counted.
    clearNotifications();
    const QVH5LoginPage::Decision decision = QVH5LoginPage::webView_shouldStartLoadWithURL(c.url);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.loggedIn, c.loggedIn);
    EXPECT_EQ(decision.tip, c.tip);
    EXPECT_EQ(decision.tipSeconds, c.tip.empty() ? 0 : 2);
    EXPECT_EQ(decision.shouldLoad, c.shouldLoad);
    EXPECT_EQ(readUser(), c.stored);
    std::vector<std::string> posted;
    // Other notifications are ignored, but a logout is kept: no row expects one, so it would fail
    // the comparison, as would a login posted twice.
    for (const std::string& name : notificationNames()) {
      if (name == didLoginNotification || name == didLoginCancelNotification ||
          name == didLogoutNotification)
        posted.push_back(name);
    }
    EXPECT_EQ(posted, c.posted);
  }
}

TEST_F(QVH5LoginPageTest, TheUserIsStoredBeforeTheLoginIsAnnounced) {
  Text tokenWhenPosted;
  bool loginWhenPosted = false;
  // The fields are copied inside the observer, because reading them after the call could not show
  // whether they were stored before or after the post.
  auto token = pf::NotificationCenter::defaultCenter()->addObserverForName(
      didLoginNotification, nullptr, [&](const pf::Notification&) {
        tokenWhenPosted = QVGlobal::getToken();
        loginWhenPosted = QVGlobal::isLogin();
      });
  QVH5LoginPage::webView_shouldStartLoadWithURL("loginsuccess://sessionID=S9&email=a");
  // Checked right after the call, so the post has to be delivered within it. An observer that
  // never ran leaves nil and false, which fails too.
  EXPECT_EQ(tokenWhenPosted, "S9");
  EXPECT_TRUE(loginWhenPosted);
}

TEST_F(QVH5LoginPageTest, NoSessionIdReachesTheLog) {
  const std::string session = "sess-SECRET-1187";
  QVH5LoginPage::webView_shouldStartLoadWithURL("loginsuccess://sessionID=" + session +
                                                "&email=a&userPubId=7");
  // A failed binding has no use for a session id, yet the address may hold one, so this path is
  // checked as well.
  QVH5LoginPage::webView_shouldStartLoadWithURL("loginbindfail://sessionID=" + session + "&msg=m");
  EXPECT_EQ(QVH5LoginPage::getQueryValueForKey_fromURL("sessionID",
                                                       "loginsuccess://sessionID=" + session),
            session);
  // Shows that the login really took the token and that the failed binding left it alone;
  // otherwise a silent log would prove little.
  EXPECT_EQ(QVGlobal::getToken(), session);
  expectNoSecretInLogs({session});
}

}  // namespace

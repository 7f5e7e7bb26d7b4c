/*
 * Runs the account commands against a local test server and compares one timeline of delegate
 * calls and login notifications. SetUp points the service address at the server and lets the
 * delegate and the observers write into events_. A test scripts a reply for each action, executes
 * a command and runs the main loop until its outcome shows. Comparing the whole list catches
 * missing, extra and misplaced events alike; the request log shows what was really sent, and the
 * login tests also read back the user data from QVGlobal.
 */
#include "service/qv_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/qv_global.h"
#include "foundation/qv_version_manager.h"
#include "platform/net/testing/test_server.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/platform_test.h"
#include "service/qv_http_client.h"
#include "service/qv_login_command.h"
#include "service/qv_logout_command.h"
#include "service/qv_register_command.h"
#include "service/qv_unbind_command.h"

namespace {

using pf::testing::FailKind;
using Events = std::vector<std::string>;

// A delegate that writes what it hears into a shared timeline, so the order
// of reports and notifications shows in one list.
class RecordingDelegate : public QVCommandDelegate {
 public:
  // Must be set before a command runs, as the operations write through it without a check.
  Events* events = nullptr;
  // Starts as nullopt, which lets commands run; a test sets false to stop them.
  std::optional<bool> answer;
  // Called when a report arrives, before it is written down.
  std::function<void()> onReport;

  std::optional<bool> shouldCommandExecute(QVCommand&) override {
    events->push_back("should");
    return answer;
  }
  void commandWillExecute(QVCommand&) override { events->push_back("will"); }
  void command_didExecutingSuccessWithInfo(QVCommand&, const std::string& info) override {
    if (onReport)
      onReport();
    events->push_back("info:" + info);
  }
};

// Implements nothing: every optional operation keeps its default.
class SilentDelegate : public QVCommandDelegate {};

// Each test gets a fresh fixture and so an empty timeline, but a test that runs several commands
// has to clear events_ between them.
class QVCommandTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    configure(serverURL("/service"));
    delegate_ = pf::make<RecordingDelegate>();
    delegate_->events = &events_;
    // Only these two names are observed; a didLoginCancelNotification would not show in the
    // timeline.
    for (const char* name : {didLoginNotification, didLogoutNotification}) {
      tokens_.push_back(pf::NotificationCenter::defaultCenter()->addObserverForName(
          name, nullptr,
          [this](const pf::Notification& n) { events_.push_back("post:" + n.name); }));
    }
  }

  // The order matters: the plist has to be in place before QVReadVersionConfig() reads it, and the
  // shared client is cleaned up last, when the new address is set. A test may call this again to
  // move the service elsewhere.
  void configure(const std::string& serviceURL) {
    bundlePlist(kVersionConfigFileName,
                pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "0"}, {HTTP_TEST_URL, serviceURL}}));
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
    QVHTTPClient::cleanUp();
  }

  // The command gets only a weak reference to the delegate, so delegate_ has to stay alive for the
  // reports to arrive. EXPECT does not stop the test, hence the separate way out for null.
  pf::Ref<QVCommand> command(uint32_t type, const pf::Dictionary& params) {
    pf::Ref<QVCommand> made = QVCommand::commandWithType(type);
    EXPECT_TRUE(made);
    if (!made)
      return made;
    made->setICommandPrama(params);
    made->setIDelegate(delegate_);
    return made;
  }

  // Executes and runs the main loop until the command reported.
  void executeUntilReported(const pf::Ref<QVCommand>& made) {
    // Only an "info:" entry ends the wait. It therefore suits neither a command without the
    // recording delegate nor one the delegate refuses, and an entry left from an earlier command
    // would end it at once, so callers clear events_ first.
    made->execute();
    ASSERT_TRUE(runUntil([this] {
      for (const std::string& e : events_)
        if (e.starts_with("info:"))
          return true;
      return false;
    })) << failureContext();
    // Whatever follows the report happens before control returns to the loop.
    ASSERT_TRUE(settle());
  }

  // envelope(12) gives a status with the code alone, and a third argument adds "data" beside the
  // status. Parts not given are left out, not sent empty, so the tests can see how a missing
  // message or missing data is handled.
  static pf::Dictionary envelope(int code, const char* message = nullptr,
                                 const pf::Value& data = pf::Value()) {
    pf::Dictionary status{{"code", code}};
    if (message)
      status.set("message", message);
    pf::Dictionary reply{{"status", status}};
    if (!data.isNil())
      reply.set("data", data);
    return reply;
  }

  // Starts a real server just to get a valid address and stops it again, so that nothing of the
  // test listens there when the command connects.
  std::string closedServerURL() {
    pf::net::testing::TestServer closed;
    EXPECT_TRUE(closed.start());
    const std::string address = closed.url("/service");
    closed.stop();
    return address;
  }

  // The order of the entries is the order in which the calls and notifications arrived.
  Events events_;
  // The fixture's strong reference; resetting it is how a test makes the delegate go away.
  pf::Ref<RecordingDelegate> delegate_;
  std::vector<pf::Ref<pf::NotificationToken>> tokens_;
};

const std::string kPostLogout = std::string("post:") + didLogoutNotification;
const std::string kPostLogin = std::string("post:") + didLoginNotification;

// ---- The factory and the delegate protocol ----

TEST(QVCommandFactory, MakesTheClassOfEachTypeAndNothingForOthers) {
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {QVCommandTypeLogin, "QVLoginCommand"},
      {QVCommandTypeRegister, "QVRegisterCommand"},
      {QVCommandTypeUnbind, "QVUnbindCommand"},
      {QVCommandTypeLogout, "QVLogoutCommand"},
  };
  // The class name proves which class was made, and iType that the factory passed the type on.
  for (const auto& [type, className] : cases) {
    const pf::Ref<QVCommand> made = QVCommand::commandWithType(type);
    ASSERT_TRUE(made) << className;
    EXPECT_EQ(made->className(), className);
    EXPECT_EQ(made->iType(), type);
  }
  // 4 is the first value after the last type, QVCommandTypeLogout = 3.
  EXPECT_FALSE(QVCommand::commandWithType(4));
  EXPECT_FALSE(QVCommand::commandWithType(UINT32_MAX));
}

TEST_F(QVCommandTest, ADelegateAnsweringNoStopsTheCommandBeforeItStarts) {
  for (uint32_t type :
       {QVCommandTypeLogin, QVCommandTypeRegister, QVCommandTypeUnbind, QVCommandTypeLogout}) {
    SCOPED_TRACE(type);
    events_.clear();
    delegate_->answer = false;
    // One set of parameters serves all four types, since a refused command never gets as far as
    // sending them.
    command(type, pf::Dictionary{{"action", "unbind"}})->execute();
    // Gives a request sent by mistake the time to arrive before the checks.
    ASSERT_TRUE(settle());
    EXPECT_EQ(events_, (Events{"should"}));
  }
  // Checked once after the loop, so it covers all four commands.
  EXPECT_TRUE(requests().empty());
}

TEST_F(QVCommandTest, WithoutAnAnswerOrADelegateTheCommandRuns) {
  // A refusal keeps the sequence short: no logout request follows, so no reply for one is needed,
  // yet the notification is still posted.
  replyJSON("unbind", envelope(3, "no"));
  // A delegate without an opinion lets the command run.
  auto silent = pf::make<SilentDelegate>();
  // Never executed, only asked, so the single request counted below belongs to the orphan.
  pf::Ref<QVCommand> quiet = QVCommand::commandWithType(QVCommandTypeUnbind);
  quiet->setICommandPrama(pf::Dictionary{{"action", "unbind"}});
  quiet->setIDelegate(silent);
  EXPECT_TRUE(quiet->commandShouldExe());
  // No delegate at all, and the holder lets go at once: the request still
  // goes out and the command still ends with its notification.
  pf::Ref<QVCommand> orphan = QVCommand::commandWithType(QVCommandTypeUnbind);
  orphan->setICommandPrama(pf::Dictionary{{"action", "unbind"}});
  EXPECT_TRUE(orphan->commandShouldExe());
  orphan->execute();
  orphan.reset();
  // Without a delegate no "info:" entry can come, so the wait is for the notification.
  ASSERT_TRUE(runUntil([this] { return !events_.empty(); })) << failureContext();
  ASSERT_TRUE(settle());
  EXPECT_EQ(events_, (Events{kPostLogout}));
  EXPECT_EQ(requestsWithAction("unbind").size(), 1u);

  // A delegate that went away is no delegate.
  events_.clear();
  pf::Ref<QVCommand> lost = command(QVCommandTypeUnbind, pf::Dictionary{{"action", "unbind"}});
  // Drops the last strong reference, so the command's weak one no longer locks: neither "should"
  // nor "will" is written, and the command runs as if it had no delegate.
  delegate_.reset();
  lost->execute();
  ASSERT_TRUE(runUntil([this] { return !events_.empty(); })) << failureContext();
  EXPECT_EQ(events_, (Events{kPostLogout}));
}

// ---- Unbind ----

TEST_F(QVCommandTest, UnbindReportsWhatHappenedAndAlwaysLogsOutOnTheDevice) {
  // The replies are scripted by a function because each case needs its own in place just before
  // its command runs. logoutRequests is 1 only where the service accepted the unbinding.
  struct Case {
    const char* name;
    std::function<void()> script;
    std::string report;
    size_t logoutRequests;
  };
  // Once the unbinding is accepted, the logout's own outcome does not change the report: refused
  // or dropped, it is still kUnbindSuccessText. The last two cases differ in that a status 500
  // page is an answer, though no object, and gives the failure text, while a dropped connection
  // gives the unreachable text.
  const std::vector<Case> cases = {
      {"accepted, logout accepted",
       [this] {
         replyJSON("unbind", envelope(0));
         replyJSON("logout", envelope(0));
       },
       QVUnbindCommand::kUnbindSuccessText, 1},
      {"accepted, logout refused",
       [this] {
         replyJSON("unbind", envelope(0));
         replyJSON("logout", envelope(9, "已注销"));
       },
       QVUnbindCommand::kUnbindSuccessText, 1},
      {"accepted, logout dropped",
       [this] {
         replyJSON("unbind", envelope(0));
         failWith("logout", FailKind::ConnectionDropped);
       },
       QVUnbindCommand::kUnbindSuccessText, 1},
      {"refused with a message", [this] { replyJSON("unbind", envelope(12, "该设备未绑定")); },
       "该设备未绑定", 0},
      {"refused without a message", [this] { replyJSON("unbind", envelope(12)); },
       QVUnbindCommand::kUnbindFailedText, 0},
      {"a reply that is no object", [this] { replyStatus("unbind", 500, "<h1>down</h1>"); },
       QVUnbindCommand::kUnbindFailedText, 0},
      {"connection dropped", [this] { failWith("unbind", FailKind::ConnectionDropped); },
       QVCommand::kServerUnreachableText, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    c.script();
    // The request log keeps growing through the cases, so each round counts the difference.
    const size_t unbindsBefore = requestsWithAction("unbind").size();
    const size_t logoutsBefore = requestsWithAction("logout").size();
    // The report waits for the logout request, whichever way it ended.
    size_t logoutsAtReport = 99;
    // Runs before the report is written down, so it catches how many logout requests had been made
    // by then. The starting 99 fits no case and fails the check if no report comes. It is set anew
    // in each round because it captures that round's locals by reference.
    delegate_->onReport = [&] {
      logoutsAtReport = requestsWithAction("logout").size() - logoutsBefore;
    };
    executeUntilReported(command(QVCommandTypeUnbind, pf::Dictionary{{"action", "unbind"}}));
    // Here the notification follows the report, in the failed cases too; the logout command has
    // the two the other way round.
    EXPECT_EQ(events_, (Events{"should", "will", "info:" + c.report, kPostLogout}));
    EXPECT_EQ(requestsWithAction("unbind").size() - unbindsBefore, 1u);
    EXPECT_EQ(requestsWithAction("logout").size() - logoutsBefore, c.logoutRequests);
    EXPECT_EQ(logoutsAtReport, c.logoutRequests);
  }
}

TEST_F(QVCommandTest, WithTheServersPortClosedEachCommandSaysTheServerWasNotReached) {
  // Replaces the address that SetUp configured, before any command has run.
  configure(closedServerURL());
  const std::string unreachable = std::string("info:") + QVCommand::kServerUnreachableText;
  const std::vector<std::pair<uint32_t, Events>> cases = {
      // Only the unbind command logs out on the device whatever happens.
      {QVCommandTypeUnbind, {"should", "will", unreachable, kPostLogout}},
      {QVCommandTypeLogin, {"should", "will", unreachable}},
      {QVCommandTypeRegister, {"should", "will", unreachable}},
      {QVCommandTypeLogout, {"should", "will", unreachable}},
  };
  for (const auto& [type, expected] : cases) {
    SCOPED_TRACE(type);
    events_.clear();
    executeUntilReported(command(type, pf::Dictionary{{"action", "act"}}));
    EXPECT_EQ(events_, expected);
  }
  // Also holds for the login command, which got no answer to its first request.
  EXPECT_FALSE(QVGlobal::isLogin());
}

TEST_F(QVCommandTest, UnbindFromAnAlertRunsOnlyForTheSecondButton) {
  replyJSON("unbind", envelope(0));
  // The cast is needed because the alert operation belongs to the unbind command and not to the
  // base class.
  auto unbind =
      pf::cast<QVUnbindCommand>(command(QVCommandTypeUnbind, pf::Dictionary{{"action", "unbind"}}));
  ASSERT_TRUE(unbind);
  // Button indexes start at 0, so this is the first button, which must send nothing. No alert view
  // is passed; the index alone tells the two calls apart.
  unbind->alertView_didDismissWithButtonIndex(nullptr, 0);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(requests().empty());
  unbind->alertView_didDismissWithButtonIndex(nullptr, 1);
  // A logout request follows only an accepted unbinding, so its arrival shows that the sequence
  // went past the first reply.
  ASSERT_TRUE(runUntil([this] { return !requestsWithAction("logout").empty(); }))
      << failureContext();
}

// ---- Login ----

class QVLoginCommandTest : public QVCommandTest {
 protected:
  pf::Ref<QVLoginCommand> login() {
    // "action" names the first request, the binding. The other three parameters are used again for
    // the login request that follows it.
    return pf::cast<QVLoginCommand>(
        command(QVCommandTypeLogin, pf::Dictionary{{"action", "bindDevice"},
                                                   {"userName", "reader@example.com"},
                                                   {"passWord", kPassword},
                                                   {"loginType", "1"}}));
  }
  // The password and the token are unusual strings, so finding one in the logs cannot be a chance
  // match.
  static constexpr const char* kPassword = "pw-SECRET-5521";
  static constexpr const char* kToken = "tok-SECRET-8830";
};

TEST_F(QVLoginCommandTest, ASuccessfulLoginStoresTheUserAndReportsTheBindingMessage) {
  // A login takes two requests: the binding, whose unbindNum goes into the message shown at the
  // end, and then the login itself, which brings the user data.
  replyJSON("bindDevice", envelope(0, nullptr, pf::Dictionary{{"unbindNum", 3}}));
  // userPubId is a number here and is read back below as the text "77".
  replyJSON("login",
            envelope(0, nullptr,
                     pf::Dictionary{{"userPubId", 77},
                                    {"token", kToken},
                                    {"user", pf::Dictionary{{"email", "a@b.c"},
                                                            {"nickName", "读者"},
                                                            {"headportrait", "http://p/1.png"}}}}));
  const pf::Ref<QVLoginCommand> made = login();
  executeUntilReported(made);

  const std::string message = "您的帐号与设备绑定成功，此帐号还可以与3台设备绑定";
  EXPECT_EQ(made->iBindMessage(), message);
  // The login notification comes before the report, so observers hear of the new state before the
  // screen gets its text.
  EXPECT_EQ(events_, (Events{"should", "will", kPostLogin, "info:" + message}));
  EXPECT_EQ(QVGlobal::getUserId(), "77");
  EXPECT_EQ(QVGlobal::getToken(), kToken);
  EXPECT_EQ(QVGlobal::getCustEmail(), "a@b.c");
  EXPECT_EQ(QVGlobal::getCustName(), "读者");
  EXPECT_EQ(QVGlobal::getCustPicUrl(), "http://p/1.png");
  EXPECT_TRUE(QVGlobal::isLogin());

  // The binding request carries the creator's parameters; the login only
  // its own four.
  const auto requestsSent = requests();
  // Exactly two requests, in this order: the login is sent only after the binding was accepted.
  ASSERT_EQ(requestsSent.size(), 2u);
  EXPECT_EQ(requestsSent[0].formValue("action"), "bindDevice");
  EXPECT_EQ(requestsSent[1].formValue("action"), "login");
  EXPECT_EQ(requestsSent[1].formValue("userName"), "reader@example.com");
  EXPECT_EQ(requestsSent[1].formValue("passWord"), kPassword);
  EXPECT_EQ(requestsSent[1].formValue("loginType"), "1");
  expectNoSecretInLogs({kToken, kPassword});
}

TEST_F(QVLoginCommandTest, ALoginReplyWithoutATokenStoresNothing) {
  // No token, an empty one and a number: 42 is not turned into the text "42" but refused like the
  // others. The nil value leaves the key out of the reply.
  for (const pf::Value& token : {pf::Value(), pf::Value(""), pf::Value(42)}) {
    SCOPED_TRACE(token.description());
    events_.clear();
    // The rest of the user data is there, so the token alone can be the reason for the failure.
    pf::Dictionary data{{"userPubId", "77"}, {"user", pf::Dictionary{{"email", "a@b.c"}}}};
    if (!token.isNil())
      data.set("token", token);
    replyJSON("bindDevice", envelope(0, nullptr, pf::Dictionary{{"unbindNum", 1}}));
    replyJSON("login", envelope(0, nullptr, data));
    executeUntilReported(login());
    // The code was 0 and still no login notification is posted; the failure text stands in its
    // place.
    EXPECT_EQ(events_,
              (Events{"should", "will", std::string("info:") + QVLoginCommand::kLoginFailedText}));
    // None of the other fields may be stored either, or the device would hold half a user.
    EXPECT_EQ(QVGlobal::getUserId(), std::nullopt);
    EXPECT_EQ(QVGlobal::getToken(), std::nullopt);
    EXPECT_EQ(QVGlobal::getCustEmail(), std::nullopt);
    EXPECT_FALSE(QVGlobal::isLogin());
  }
}

TEST_F(QVLoginCommandTest, RefusalsReportTheServicesMessage) {
  // The binding refused: no login is tried.
  replyJSON("bindDevice", envelope(21, "设备绑定已达上限"));
  // Code 21 ends the sequence at the first request, and the service's own message is what the
  // delegate gets.
  executeUntilReported(login());
  EXPECT_EQ(events_, (Events{"should", "will", "info:设备绑定已达上限"}));
  EXPECT_TRUE(requestsWithAction("login").empty());

  // The login refused after a binding.
  events_.clear();
  replyJSON("bindDevice", envelope(0, nullptr, pf::Dictionary{{"unbindNum", 2}}));
  // The binding succeeded with unbindNum 2, but its message is not shown; the refusal of the
  // second request is reported instead.
  replyJSON("login", envelope(5, "密码错误"));
  executeUntilReported(login());
  EXPECT_EQ(events_, (Events{"should", "will", "info:密码错误"}));
  EXPECT_FALSE(QVGlobal::isLogin());
}

// ---- Register and logout ----

TEST_F(QVCommandTest, RegisterAndLogoutReportTheirOutcome) {
  // The reply goes to a made-up action, "act", since these commands send the action they are
  // given.
  struct Case {
    uint32_t type;
    pf::Dictionary reply;
    Events expected;
  };
  const std::vector<Case> cases = {
      {QVCommandTypeRegister,
       envelope(0),
       {"should", "will", std::string("info:") + QVRegisterCommand::kRegisterSuccessText}},
      {QVCommandTypeRegister, envelope(3, "用户名已存在"), {"should", "will", "info:用户名已存在"}},
      // The logout posts before it reports.
      {QVCommandTypeLogout,
       envelope(0),
       {"should", "will", kPostLogout, std::string("info:") + QVLogoutCommand::kLogoutSuccessText}},
      {QVCommandTypeLogout, envelope(4, "未登录"), {"should", "will", "info:未登录"}},
  };
  for (const Case& c : cases) {
    // The last expected entry is the report in each case, so a failure names the text it was
    // about.
    SCOPED_TRACE(c.expected.back());
    events_.clear();
    // Scripts "act" again in each round, so the command gets this case's reply and not the one
    // before.
    replyJSON("act", c.reply);
    executeUntilReported(command(c.type, pf::Dictionary{{"action", "act"}}));
    EXPECT_EQ(events_, c.expected);
  }
}

}  // namespace

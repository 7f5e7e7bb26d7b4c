#include <gtest/gtest.h>

#include "app/services/qv_analytics.h"
#include "app/services/qv_push_service.h"
#include "app/services/qv_share_engines.h"
#include "app/services/qv_shelf_services.h"
#include "app/services/qv_stand_in.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/platform_test.h"

namespace {

using pf::testing::PlatformTest;

// Takes the push callbacks in place of the application's delegate.
class PushReceiver : public pf::ApplicationDelegate, public QVRemoteNotificationDelegate {
 public:
  std::string className() const override { return "PushReceiver"; }
  void application_didRegisterForRemoteNotificationsWithDeviceToken(pf::Application&,
                                                                    const pf::Data& token) override {
    // Kept as hex text, so that a test compares the token's bytes with a plain string.
    tokens.push_back(token.hexString());
  }
  void application_didFailToRegisterForRemoteNotificationsWithError(pf::Application&,
                                                                    const pf::Error& error) override {
    failures.push_back(error.message);
  }
  void application_didReceiveRemoteNotification(pf::Application&, const pf::Dictionary& info,
                                                pf::ApplicationState state) override {
    payloads.push_back(info);
    // Pushed together with the payload, so the same index in both lists belongs to one delivery.
    states.push_back(state);
  }
  std::vector<std::string> tokens;
  std::vector<std::string> failures;
  std::vector<pf::Dictionary> payloads;
  std::vector<pf::ApplicationState> states;
};

class StandInTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    receiver_ = pf::make<PushReceiver>();
    // Set after the base SetUp and before the test body, so that callbacks find the receiver from
    // the first call.
    pf::Application::sharedApplication()->setDelegate(receiver_);
  }
  pf::Ref<PushReceiver> receiver_;
};

TEST_F(StandInTest, AnswersComeFromTheBundleFileAndEveryCallIsRecordedInOrder) {
  // Has to be written before the first service call, since the answers are loaded once, on first
  // use.
  bundleFile("services.json", R"({"analytics": {"onlineConfig": {"umeng": "on"}},
                                  "weixin": {"handleOpenURL": false}})");
  qvAnalytics()->startWithAppkey_reportPolicy_channelId("key", 1, "ch");
  EXPECT_EQ(qvAnalytics()->getConfigParams("umeng"), pf::Value("on"));
  EXPECT_TRUE(qvAnalytics()->getConfigParams("other").isNil());
  EXPECT_FALSE(qvWXApi()->handleOpenURL_delegate("wx0://x", nullptr));
  EXPECT_TRUE(qvTcEngine()->handleOpenURL("wb1://x"));  // no answer given: YES

  // The whole list is compared, so an extra call or a changed order fails too; a question whose
  // answer is missing is recorded like the others.
  EXPECT_EQ(QVStandIn::callNames(),
            (std::vector<std::string>{"analytics.startWithAppkey_reportPolicy_channelId",
                                      "analytics.getConfigParams", "analytics.getConfigParams",
                                      "weixin.handleOpenURL_delegate", "tencentWeibo.handleOpenURL"}));
  const auto first = QVStandIn::calls().front();
  EXPECT_EQ(first.arguments.count(), 3u);
  EXPECT_EQ(first.arguments[1], pf::Value(1));
  EXPECT_EQ(first.arguments[2], pf::Value("ch"));
}

TEST_F(StandInTest, ABrokenAnswersFileIsRefusedAndKeepsTheAnswers) {
  // The opposite of the default YES, so the last check can tell kept answers from emptied ones.
  QVStandIn::setAnswers(pf::Dictionary{{"weixin", pf::Dictionary{{"handleOpenURL", false}}}});
  // Three ways to fail: text that does not parse, valid JSON that is a list and not an object, and
  // a file that does not exist.
  const std::string broken = writeHomeFile("broken.json", "[1, 2");
  const std::string list = writeHomeFile("list.json", "[1, 2]");
  pf::Error error;
  EXPECT_FALSE(QVStandIn::loadAnswersFile(broken, &error));
  EXPECT_FALSE(QVStandIn::loadAnswersFile(list, &error));
  EXPECT_FALSE(QVStandIn::loadAnswersFile(home() + "/missing.json", &error));
  EXPECT_FALSE(qvWXApi()->handleOpenURL_delegate("wx0://x", nullptr));
}

TEST_F(StandInTest, RegistrationIsAnsweredAfterTheCallWithTheTokenOrTheFailure) {
  QVStandIn::setAnswers(pf::Dictionary{{"push", pf::Dictionary{{"deviceToken", "<0A1b2c3d 4e5f6071>"}}}});
  qvPushService()->registerForRemoteNotificationTypes(7);
  EXPECT_TRUE(receiver_->tokens.empty());  // never inside the call
  settle();
  // The brackets and the space are dropped and the capital A is lowered: "<0A1b2c3d 4e5f6071>"
  // becomes eight bytes.
  EXPECT_EQ(receiver_->tokens, std::vector<std::string>{"0a1b2c3d4e5f6071"});

  // setAnswers replaces the whole object, so the device token is gone and just the failure is left
  // to answer with.
  QVStandIn::setAnswers(pf::Dictionary{{"push", pf::Dictionary{{"failure", "no entitlement"}}}});
  qvPushService()->registerForRemoteNotificationTypes(7);
  settle();
  EXPECT_EQ(receiver_->failures, std::vector<std::string>{"no entitlement"});

  // Neither: the system never answers.
  QVStandIn::setAnswers({});
  qvPushService()->registerForRemoteNotificationTypes(7);
  settle();
  // The one token and the one failure from above; the third registration added nothing.
  EXPECT_EQ(receiver_->tokens.size() + receiver_->failures.size(), 2u);
  // Setting answers does not clear the record, so the first call is still there.
  EXPECT_EQ(QVStandIn::calls().front().arguments[0], pf::Value(7));
}

TEST_F(StandInTest, HexTokens) {
  struct Case {
    const char* text;
    std::optional<std::string> hex;
  } cases[] = {
      {"<0a1b 2C3d>", "0a1b2c3d"}, {"", ""}, {"abc", std::nullopt}, {"0x12", std::nullopt},
      {"zz", std::nullopt},
  };
  for (const auto& c : cases) {
    auto data = QVPushService::dataFromHex(c.text);
    // ASSERT ends the test on a mismatch, so the expected hex below is not read when there is
    // none.
    ASSERT_EQ(data.has_value(), c.hex.has_value()) << c.text;
    if (data) {
      EXPECT_EQ(data->hexString(), *c.hex) << c.text;
    }
  }
}

TEST_F(StandInTest, DeliveredPayloadsReachTheDelegateWithTheStateTheyFind) {
  auto application = pf::Application::sharedApplication();
  pf::Dictionary payload{{"aps", pf::Dictionary{{"alert", "hi"}}}};
  EXPECT_TRUE(QVPushService::deliver(payload));
  application->enterBackground();
  EXPECT_TRUE(QVPushService::deliver(payload));
  // Tapped in the background: the application comes to the front and sees
  // the push while it is still inactive.
  EXPECT_TRUE(QVPushService::deliver(payload, true));
  // The receiver saw Inactive during the tapped delivery, yet the application is Active once
  // deliver() returns.
  EXPECT_EQ(application->applicationState(), pf::ApplicationState::Active);
  // Stops the test before the indexing below if a delivery is missing.
  ASSERT_EQ(receiver_->payloads.size(), 3u);
  EXPECT_EQ(receiver_->payloads[0].get("aps"), payload.get("aps"));
  EXPECT_EQ(receiver_->states, (std::vector<pf::ApplicationState>{pf::ApplicationState::Active,
                                                                   pf::ApplicationState::Background,
                                                                   pf::ApplicationState::Inactive}));
  // With no delegate to take the payload, deliver() answers false.
  pf::Application::sharedApplication()->setDelegate(nullptr);
  EXPECT_FALSE(QVPushService::deliver(payload));
}

TEST_F(StandInTest, PresetBooksSetTheFirstUseFlagOnce) {
  auto defaults = pf::UserDefaults::standardUserDefaults();
  EXPECT_FALSE(defaults->boolForKey(QVPresetBooks::kFirstUseKey));
  qvPresetBooks()->parsePresetBooks();
  EXPECT_TRUE(defaults->boolForKey(QVPresetBooks::kFirstUseKey));
  // The flag stays as it was; the log line shows that this call took the early return.
  qvPresetBooks()->parsePresetBooks();
  EXPECT_TRUE(logsContain("not first use"));
}

}  // namespace

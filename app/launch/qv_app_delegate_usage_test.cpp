// Periods of use and the upload of the usage log.
#include "app/launch/launch_test_support.h"
#include "app/screens/qv_navigation.h"
#include "model/qv_database_manager.h"
#include "platform/core/json.h"
#include "platform/core/key_value.h"
#include "platform/system/reachability.h"

namespace launch_test {
namespace {

class UsageTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    delegate_ = launch();
    application_ = pf::Application::sharedApplication();
  }

  static std::vector<std::string> storedTexts() {
    std::vector<std::string> out;
    for (const auto& click : QVNavigation::getAllClickRecords()) out.push_back(click->QVClickContent().utf8());
    return out;
  }
  static void store(const std::string& action) {
    QVNavigation::saveQVClickDataDic(pf::Dictionary{{"action", action}});
  }
  // The records the last upload sent, as JSON.
  pf::Value lastOperationLog() const {
    auto sent = requestsWithAction("submitOperationLog");
    if (sent.empty()) return pf::Value();
    return pf::jsonParse(sent.back().formValue("operationLog").value_or("")).value_or(pf::Value());
  }

  pf::Ref<QVAppDelegate> delegate_;
  pf::Ref<pf::Application> application_;
};

TEST_F(UsageTest, APeriodOfUseEndsOnlyAfterMoreThanAMinuteAway) {
  const pf::Date opened = *delegate_->iOpenAppDate();
  EXPECT_EQ(opened, now());

  advance(30);
  application_->enterBackground();
  advance(59);
  application_->enterForeground();
  settle();
  EXPECT_TRUE(storedTexts().empty());
  EXPECT_EQ(*delegate_->iOpenAppDate(), opened);  // the period goes on
  EXPECT_FALSE(delegate_->iCloseAppDate().has_value());

  advance(10);
  application_->enterBackground();
  const double left = now().timeIntervalSince1970();
  advance(61);
  application_->enterForeground();
  settle();
  auto texts = storedTexts();
  ASSERT_EQ(texts.size(), 1u);
  auto record = pf::jsonParse(texts[0]).value_or(pf::Value());
  EXPECT_EQ(pf::valueForKeyPath(record, "action"), pf::Value("userTime"));
  EXPECT_EQ(pf::valueForKeyPath(record, "startTime"),
            pf::Value(std::to_string(static_cast<long>(opened.timeIntervalSince1970()))));
  EXPECT_EQ(pf::valueForKeyPath(record, "endTime"), pf::Value(std::to_string(static_cast<long>(left))));
  EXPECT_DOUBLE_EQ(pf::valueForKeyPath(record, "length").doubleValue(), 30 + 59 + 10);
  EXPECT_EQ(*delegate_->iOpenAppDate(), now());  // a new period
}

TEST_F(UsageTest, UploadSendsTheRecordsInDatabaseOrderAndEmptiesOnlyOnSuccess) {
  for (const char* action : {"a1", "a2", "a3"}) store(action);
  replyJSON("submitOperationLog", pf::Value(reply(1)));
  delegate_->sendClickData();
  EXPECT_EQ(backgroundTaskCount(), 1u);
  settle();
  EXPECT_EQ(backgroundTaskCount(), 0u);
  auto log = lastOperationLog();
  ASSERT_NE(log.array(), nullptr);
  ASSERT_EQ(log.array()->count(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pf::valueForKeyPath((*log.array())[i], "action"), pf::Value(std::string("a").append(std::to_string(i + 1))));
  }
  EXPECT_EQ(storedTexts().size(), 3u);  // code 1 keeps them

  replyJSON("submitOperationLog", pf::Value(reply(0)));
  delegate_->sendClickData();
  store("meanwhile");  // while the upload is under way
  settle();
  EXPECT_EQ(lastOperationLog().array()->count(), 3u);
  EXPECT_EQ(storedTexts(), std::vector<std::string>{R"({"action":"meanwhile"})"});
}

TEST_F(UsageTest, UploadLeavesOutRowsThatAreNotJSONObjects) {
  auto manager = QVDatabaseManager::defaultManager();
  store("a1");
  for (const char* bad : {"not json", "[1,2]", "{\"action\":"}) {
    ASSERT_TRUE(manager->insertQVClickWithQVClickModel(QVClick::initClickWithContent(bad)));
  }
  store("a2");
  replyJSON("submitOperationLog", pf::Value(reply(0)));
  delegate_->sendClickData();
  settle();
  auto log = lastOperationLog();
  ASSERT_NE(log.array(), nullptr) << requestsWithAction("submitOperationLog").back().formValue("operationLog").value_or("");
  ASSERT_EQ(log.array()->count(), 2u);
  EXPECT_EQ(pf::valueForKeyPath((*log.array())[1], "action"), pf::Value("a2"));
  EXPECT_TRUE(storedTexts().empty());
}

TEST_F(UsageTest, GoingToTheBackgroundUploadsAndOfflineSendsNothing) {
  store("a1");
  replyJSON("submitOperationLog", pf::Value(reply(0)));
  application_->enterBackground();
  settle();
  EXPECT_EQ(requestsWithAction("submitOperationLog").size(), 1u);
  EXPECT_TRUE(storedTexts().empty());
  application_->enterForeground();

  // Empty: "[]" still goes.
  application_->enterBackground();
  settle();
  EXPECT_EQ(lastOperationLog().array()->count(), 0u);
  application_->enterForeground();

  store("a2");
  pf::Reachability::setStatusForTesting(pf::Reachability::Status::NotReachable,
                                        pf::Reachability::Status::NotReachable);
  application_->enterBackground();
  EXPECT_EQ(backgroundTaskCount(), 0u);  // ended at once
  settle();
  EXPECT_EQ(requestsWithAction("submitOperationLog").size(), 2u);
  EXPECT_EQ(storedTexts().size(), 1u);
}

TEST_F(UsageTest, AnUploadUnderWaySendsEachRowOnceAndASecondTripWaitsForIt) {
  store("a1");
  replyJSON("submitOperationLog", pf::Value(reply(0)));
  delegate_->sendClickData();
  // Back to the background before the answer: no second upload of a1, and
  // that trip's task ends at once.
  delegate_->sendClickData();
  EXPECT_EQ(backgroundTaskCount(), 1u);
  store("a2");
  settle();
  auto sent = requestsWithAction("submitOperationLog");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(lastOperationLog().array()->count(), 1u);
  EXPECT_EQ(backgroundTaskCount(), 0u);
  EXPECT_EQ(storedTexts(), std::vector<std::string>{R"({"action":"a2"})"});

  // Answered: the next trip sends what waited, and only that.
  delegate_->sendClickData();
  settle();
  ASSERT_EQ(requestsWithAction("submitOperationLog").size(), 2u);
  auto log = lastOperationLog();
  ASSERT_EQ(log.array()->count(), 1u);
  EXPECT_EQ(pf::valueForKeyPath((*log.array())[0], "action"), pf::Value("a2"));
  EXPECT_TRUE(storedTexts().empty());

  // A failed upload lets the next one go too.
  store("a3");
  failWith("submitOperationLog", pf::testing::FailKind::ConnectionDropped);
  delegate_->sendClickData();
  settle();
  replyJSON("submitOperationLog", pf::Value(reply(0)));
  delegate_->sendClickData();
  settle();
  EXPECT_TRUE(storedTexts().empty());
}

TEST_F(UsageTest, AFailedUploadKeepsTheRecordsAndEndsTheTask) {
  store("a1");
  failWith("submitOperationLog", pf::testing::FailKind::ConnectionDropped);
  delegate_->sendClickData();
  settle();
  EXPECT_EQ(backgroundTaskCount(), 0u);
  EXPECT_EQ(storedTexts().size(), 1u);
}

}  // namespace
}  // namespace launch_test

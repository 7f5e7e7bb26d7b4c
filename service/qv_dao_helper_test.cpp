/*
 * Checks the common parameters, the choice of address and the handling of the token against a
 * version configuration written by each test. A test first calls writeConfig, which bundles the
 * file and loads it into the shared version manager, and sets a token if it needs one. It then
 * reads the result straight from QVDAOHelper, through a QVServiceParam, or from the request a
 * running QVService has sent.
 */
#include "service/qv_dao_helper.h"

#include <gtest/gtest.h>

#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "platform/system/device.h"
#include "service/qv_service.h"
#include "service/qv_service_param.h"
#include "service/service_test_support.h"

namespace {

class QVDAOHelperTest : public service_test::ServiceTest {
 protected:
  // The defaults choose the test address, which points at the fixture's server; passing "1"
  // chooses the production one. Without the channel, the configuration lacks a key that sits in
  // the middle of the parameter list.
  void writeConfig(bool withChannel, const char* online = "0") {
    pf::Dictionary config{{IS_ONLINE_FLAG, online},
                          {HTTP_ONLINE_URL, "https://books.example/api"},
                          {HTTP_TEST_URL, serverURL("/api")},
                          {CLIENT_VERSION_NO, "4.1.0"},
                          {SERVER_VERSION_NO, "2"},
                          {ACTIVITY_ID, "77"}};
    if (withChannel) config.set(CHANNLE_ID, "3001");
    // The file has to be bundled before QVReadVersionConfig runs below, or the manager would not
    // get this test's values.
    bundlePlist(kVersionConfigFileName, config);
    // The shared manager outlives a test; give it this test's file.
    QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
  }
};

TEST_F(QVDAOHelperTest, CommonParametersInOrder) {
  writeConfig(true);
  QVGlobal::setToken(std::string("tok-1"));
  const pf::Dictionary parameters = QVDAOHelper::baseParameter();
  // Compares the whole key list, so an added, lost or moved parameter fails here.
  EXPECT_EQ(parameters.keys(),
            (std::vector<std::string>{"resolution", "macAddr", "clientOs", "returnType", "token",
                                      "deviceSerialNo", "deviceType", "permanentId", "channelId",
                                      "clientVersionNo", "serverVersionNo", "activityId"}));
  EXPECT_EQ(parameters.get("resolution"), pf::Value("640 * 1136"));
  auto device = pf::Device::currentDevice();
  EXPECT_EQ(parameters.get("clientOs"), pf::Value(device->systemName() + device->systemVersion()));
  EXPECT_EQ(parameters.get("returnType"), pf::Value("json"));
  EXPECT_EQ(parameters.get("token"), pf::Value("tok-1"));
  EXPECT_EQ(parameters.get("deviceType"), pf::Value("iphoneiap"));
  EXPECT_EQ(parameters.get("macAddr"), pf::Value(QVUtility::macaddress().value_or("")));
  EXPECT_EQ(parameters.get("permanentId"), pf::Value(QVUtility::getPermanentId()));
  EXPECT_EQ(parameters.get("channelId"), pf::Value("3001"));
  EXPECT_EQ(parameters.get("activityId"), pf::Value("77"));

  // The dictionary built above keeps its old deviceType, so the tablet case needs a second call to
  // baseParameter.
  pf::Device::setUserInterfaceIdiom(pf::UserInterfaceIdiom::Pad);
  EXPECT_EQ(QVDAOHelper::baseParameter().get("deviceType"), pf::Value("ipadiap"));
}

// A gap in the configuration ends the list: permanentId is the last key, and clientVersionNo is
// absent although the configuration has it.
TEST_F(QVDAOHelperTest, CommonParametersStopAtAMissingChannel) {
  writeConfig(false);
  const pf::Dictionary parameters = QVDAOHelper::baseParameter();
  EXPECT_EQ(parameters.keys().back(), "permanentId");
  EXPECT_FALSE(parameters.contains("clientVersionNo"));
  EXPECT_EQ(parameters.get("token"), pf::Value(""));  // signed out: an empty token, still sent
}

TEST_F(QVDAOHelperTest, BaseAddressFollowsTheOnlineFlag) {
  writeConfig(true, "1");
  EXPECT_TRUE(QVDAOHelper::isOnlineDelpoy());
  // Asks QVServiceParam instead of the helper, so the path from the flag to the address a service
  // uses is covered too.
  EXPECT_EQ(QVServiceParam::baseHostURLString(), "https://books.example/api");
}

// The caller passes its own token beside the common one: "mine" must win over "common-token",
// while returnType still comes from the common set.
TEST_F(QVDAOHelperTest, CallerTokenReplacesTheCommonOneAndCanBeRemoved) {
  writeConfig(true);
  QVGlobal::setToken(std::string("common-token"));
  auto param = QVServiceParam::serviceParamWithParameter({{"token", "mine"}, {"action", "x"}});
  EXPECT_EQ(param->baseURLString(), serverURL("/api"));
  EXPECT_EQ(param->method(), QVServiceParam::kMethodPost);
  EXPECT_EQ(param->parameter().get("token"), pf::Value("mine"));
  EXPECT_EQ(param->parameter().get("returnType"), pf::Value("json"));
  EXPECT_EQ(param->parameter().get("action"), pf::Value("x"));

  // Held across the removal to show that param gets a changed dictionary of its own, exactly one
  // entry shorter.
  const pf::Dictionary before = param->parameter();
  QVServiceParam::removeTokenWithParameter(param);
  EXPECT_FALSE(param->parameter().contains("token"));
  EXPECT_TRUE(before.contains("token"));  // a copy was changed, not the earlier dictionary
  EXPECT_EQ(param->parameter().count(), before.count() - 1);
}

// Sends a real request to the fixture's server and looks at both the form it received and the log.
// The token must be in the first and not in the second.
TEST_F(QVDAOHelperTest, SignedInTokenIsSentButNeverLogged) {
  writeConfig(true);
  QVGlobal::setToken(std::string("tok-9f1d2"));
  replyJSONText("r", R"({"status": {"code": 0}, "data": {}})");
  auto service = pf::make<QVService>();
  service->startWithParam_withCompletion(QVServiceParam::serviceParamWithParameter({{"action", "r"}}),
                                         nullptr);
  // The reply comes asynchronously and no completion is passed, so the test runs until the service
  // reports that it is complete.
  ASSERT_TRUE(runUntil([&] { return service->isComplete(); }));
  ASSERT_TRUE(lastRequest());
  EXPECT_EQ(lastRequest()->formValue("token"), "tok-9f1d2");
  EXPECT_EQ(lastRequest()->formValue("channelId"), "3001");
  expectNoSecretInLogs({"tok-9f1d2"});
}

}  // namespace

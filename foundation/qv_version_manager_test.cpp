/*
 * Tests the version configuration from the file up to a request sent to the address it names.
 * Tests that need a fresh read make their own manager with pf::make, because the one from
 * defaultVersionManager keeps its first list; the tests of sharing use that one on purpose. In
 * both cases the plist has to be in the bundle before the manager is made, since that is when it
 * is read.
 */
#include "foundation/qv_version_manager.h"

#include <gtest/gtest.h>

#include "foundation/foundation_test_support.h"
#include "foundation/nsuserdefaults_qvreader.h"
#include "platform/core/plist.h"
#include "platform/core/singleton.h"
#include "platform/net/request.h"
#include "platform/net/url.h"
#include "platform/system/bundle.h"
#include "platform/system/file_manager.h"

namespace {

using VersionManagerTest = foundation_test::FoundationTest;

// A nil flag leaves the key out altogether, which gives the "missing" row a dictionary without the
// flag. The two addresses differ, so the text a manager returns shows which set it chose.
pf::Dictionary configWithFlag(const pf::Value& flag) {
  pf::Dictionary list{{HTTP_ONLINE_URL, "http://online.invalid/service"},
                      {HTTP_TEST_URL, "http://127.0.0.1:1/service"},
                      {CHANNLE_ID, "1000"}};
  if (!flag.isNil())
    list.set(IS_ONLINE_FLAG, flag);
  return list;
}

TEST_F(VersionManagerTest, OnlyTheExactTextOneSelectsProduction) {
  struct Case {
    const char* name;
    pf::Value flag;
    bool online;
  };
  // The last two rows hold the right idea in the wrong type: an integer 1 and a boolean true are
  // not text, so they select the test set just as "0" does.
  const Case cases[] = {
      {"\"1\"", "1", true},
      {"\"01\"", "01", false},
      {"\"true\"", "true", false},
      {"\" 1\"", " 1", false},
      {"\"1 \"", "1 ", false},
      {"\"0\"", "0", false},
      {"missing", pf::Value(), false},
      {"integer 1", 1, false},
      {"boolean", true, false},
  };
  for (const Case& c : cases) {
    // The file is replaced before each manager is made. A manager made earlier would still answer
    // with the list of the previous row.
    bundlePlist(kVersionConfigFileName, configWithFlag(c.flag));
    const auto manager = pf::make<QVVersionManager>();
    EXPECT_EQ(manager->isOnline(), c.online) << c.name;
    EXPECT_EQ(manager->valueForOnlineKey_testKey(HTTP_ONLINE_URL, HTTP_TEST_URL),
              c.online ? "http://online.invalid/service" : "http://127.0.0.1:1/service")
        << c.name;
  }
}

TEST_F(VersionManagerTest, MissingKeysAndFilesReadAsNil) {
  bundlePlist(kVersionConfigFileName, configWithFlag("1"));
  auto manager = pf::make<QVVersionManager>();
  EXPECT_EQ(manager->getVersionInfoWithKey(CHANNLE_ID), pf::Value("1000"));
  EXPECT_TRUE(manager->getVersionInfoWithKey(ACTIVITY_ID).isNil());
  // The online pair lacks its web-page address: the consumer gets nothing.
  EXPECT_EQ(manager->valueForOnlineKey_testKey(HTTP_ONLINE_HTML5, HTTP_TEST_HTML5), "");

  struct Case {
    const char* name;
    pf::Data file;  // empty: no file at all
  };
  // The rows leave QVReadVersionConfig at its three early returns in turn: no path found, a file
  // that does not parse, and a file that parses but has an array at its root.
  const Case broken[] = {
      {"no file", pf::Data()},
      {"damaged", pf::Data::fromString("<plist><dict><key>IS_ONLINE_FLAG")},
      {"an array", pf::plist::write(pf::Array{"1"})},
  };
  for (const Case& c : broken) {
    // The valid file from the top of the test, or the file of the previous row, must go first;
    // otherwise the "no file" row, which writes nothing, would read it.
    pf::FileManager::removeItem(bundlePath() + "/" + kVersionConfigFileName);
    if (!c.file.isEmpty())
      bundleFile(kVersionConfigFileName, c.file);
    manager = pf::make<QVVersionManager>();
    EXPECT_TRUE(manager->iVerDic().isNil()) << c.name;
    EXPECT_TRUE(manager->getVersionInfoWithKey(CHANNLE_ID).isNil()) << c.name;
    EXPECT_FALSE(manager->isOnline()) << c.name;
    // With no flag the test key is chosen, and its value is nil as well, so the result is ""
    // although neither lookup reports an error.
    EXPECT_EQ(manager->valueForOnlineKey_testKey(HTTP_ONLINE_URL, HTTP_TEST_URL), "") << c.name;
  }
}

TEST_F(VersionManagerTest, TheSharedManagerReadsTheFileOnce) {
  bundlePlist(kVersionConfigFileName, pf::Dictionary{{CLIENT_VERSION_NO, "4.0.0"}});
  const auto shared = QVVersionManager::defaultVersionManager();
  // The second call has to return the stored instance, not an equal copy with its own reading of
  // the file.
  EXPECT_EQ(shared, QVVersionManager::defaultVersionManager());
  EXPECT_EQ(shared->getVersionInfoWithKey(CLIENT_VERSION_NO), pf::Value("4.0.0"));
  // A changed file counts from the next start only.
  bundlePlist(kVersionConfigFileName, pf::Dictionary{{CLIENT_VERSION_NO, "4.0.1"}});
  EXPECT_EQ(QVVersionManager::defaultVersionManager()->getVersionInfoWithKey(CLIENT_VERSION_NO),
            pf::Value("4.0.0"));
}

// Changes the file twice over: without a reset both the manager and the defaults reader stay at
// 4.0.0, and after resetAll both give 4.0.1. Checking them together shows that neither keeps an
// old list when the other has moved on.
TEST_F(VersionManagerTest, TheSharedListsAreReadAgainAfterAReset) {
  bundlePlist(kVersionConfigFileName, pf::Dictionary{{CLIENT_VERSION_NO, "4.0.0"}});
  // Holding this reference across the reset keeps the old manager alive, so the new one cannot be
  // placed at the same address and the EXPECT_NE below compares two live objects.
  const auto first = QVVersionManager::defaultVersionManager();
  EXPECT_EQ(NSUserDefaults_QVReader::verDict().get(CLIENT_VERSION_NO), pf::Value("4.0.0"));
  bundlePlist(kVersionConfigFileName, pf::Dictionary{{CLIENT_VERSION_NO, "4.0.1"}});
  EXPECT_EQ(NSUserDefaults_QVReader::verDict().get(CLIENT_VERSION_NO), pf::Value("4.0.0"));

  // What happens between tests: the next test reads its own file.
  pf::Singleton::resetAll();
  const auto next = QVVersionManager::defaultVersionManager();
  EXPECT_NE(next, first);
  EXPECT_EQ(next->getVersionInfoWithKey(CLIENT_VERSION_NO), pf::Value("4.0.1"));
  EXPECT_EQ(NSUserDefaults_QVReader::verDict().get(CLIENT_VERSION_NO), pf::Value("4.0.1"));
}

TEST_F(VersionManagerTest, TheFixturesListSendsTheServicesToTheTestServer) {
  const auto manager = QVVersionManager::defaultVersionManager();
  EXPECT_FALSE(manager->isOnline());
  const std::string service = manager->valueForOnlineKey_testKey(HTTP_ONLINE_URL, HTTP_TEST_URL);
  EXPECT_EQ(service, serverURL(kServicePath));
  EXPECT_EQ(manager->valueForOnlineKey_testKey(HTTP_ONLINE_H5LOGIN, HTTP_TEST_H5LOGIN),
            serverURL(kH5LoginPath));

  // The reply has to be in place before the request starts.
  replyJSON("ping", pf::Dictionary{{"ok", true}});
  // Zero means that no handler has run yet. Success stores the response status and failure stores
  // -1, so either one ends the wait, and a failed request shows up at the check for 200 instead of
  // as a timeout.
  int status = 0;
  auto request = pf::net::Request::requestWithURL(service + "?action=ping");
  request->setFinishedHandler(
      [&](pf::net::Request&, const pf::net::Response& response) { status = response.status; });
  request->setFailedHandler([&](pf::net::Request&, pf::net::FailureKind) { status = -1; });
  request->start();
  ASSERT_TRUE(runUntil([&] { return status != 0; }));
  EXPECT_EQ(status, 200);
  // Stops the test unless exactly one request arrived, which also keeps the index below in range.
  ASSERT_EQ(requestsWithAction("ping").size(), 1u);
  EXPECT_EQ(requestsWithAction("ping")[0].path, kServicePath);
}

TEST_F(VersionManagerTest, TheShippedListChoosesTheTestSetOnLoopbackAddresses) {
  // Points the main bundle at the source tree's resources, so the manager made next reads the list
  // kept there and not one written by a test.
  pf::Bundle::setMainBundlePath(std::string(QV_SOURCE_DIR) + "/resources");
  const auto manager = pf::make<QVVersionManager>();
  ASSERT_FALSE(manager->iVerDic().isNil());
  EXPECT_FALSE(manager->isOnline());
  // The online addresses are checked along with the test ones, so even a flag of "1" in this list
  // would lead to loopback.
  for (const char* key : {HTTP_ONLINE_URL, HTTP_TEST_URL, HTTP_ONLINE_HTML5, HTTP_TEST_HTML5,
                          HTTP_ONLINE_H5LOGIN, HTTP_TEST_H5LOGIN}) {
    const auto url = pf::URL::parse(manager->getVersionInfoWithKey(key).stringValue().utf8());
    ASSERT_TRUE(url.has_value()) << key;
    EXPECT_EQ(url->host(), "127.0.0.1") << key;
  }
  for (const char* key :
       {CHANNLE_ID, CLIENT_VERSION_NO, SERVER_VERSION_NO, ACTIVITY_ID, UPDATE_FLAG}) {
    const pf::Value value = manager->getVersionInfoWithKey(key);
    // string() is null for a missing key or a value that is not text; stopping here keeps the next
    // line from dereferencing it.
    ASSERT_NE(value.string(), nullptr) << key;
    EXPECT_FALSE(value.string()->isEmpty()) << key;
  }
}

}  // namespace

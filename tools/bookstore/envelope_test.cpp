// The request client against the bookstore: its POST and GET arrive with
// every common parameter and decode the envelope, and each fault the store
// can show reaches the client as the code it gives such a failure.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/qv_utility.h"
#include "service/qv_http_client.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// The value at a dotted path of nested dictionaries; nil when any step is missing.
pf::Value at(pf::Value value, const std::string& path) {
  std::istringstream steps(path);
  std::string step;
  while (std::getline(steps, step, '.')) {
    const pf::Dictionary* d = value.dictionary();
    if (!d) return pf::Value();
    value = d->get(step);
  }
  return value;
}

class EnvelopeTest : public testing::BookstoreTest {};

TEST_F(EnvelopeTest, TheRequestClientsCallsArriveWhole) {
  auto client = QVHTTPClient::defaultClient();
  std::optional<pf::Value> posted;
  client->POST_userInfo_params_completed_failed(
      "", pf::Value(), pf::Dictionary{{"action", "block"}, {"code", "announce_welcome"}},
      [&](pf::net::Request&, const pf::Value& result, const pf::Value& error) {
        posted = result;
        EXPECT_TRUE(error.isNil());
      },
      [](pf::net::Request&, const pf::Dictionary& error) { ADD_FAILURE() << "failed " << pf::Value(error).description(); });
  std::optional<pf::Value> got;
  client->GET_userInfo_params_completed_failed(
      "", pf::Value(), pf::Dictionary{{"action", "alsoBuy"}, {"productId", "10002"}, {"pageno", "1"}, {"pagesize", "3"}},
      [&](pf::net::Request&, const pf::Value& result, const pf::Value&) { got = result; },
      [](pf::net::Request&, const pf::Dictionary& error) { ADD_FAILURE() << "failed " << pf::Value(error).description(); });
  ASSERT_TRUE(runUntil([&] { return posted && got; }));
  ASSERT_TRUE(posted->dictionary());
  EXPECT_EQ(at(*posted, "data.text").description(), "<p>欢迎来到 Quorvina 书城，《论语》等好书上架。</p>");
  ASSERT_TRUE(got->dictionary());
  EXPECT_EQ(at(*got, "data.data.ebookList").array()->count(), 3u);

  // What the store read of them: the common parameters, the action's own
  // and the token, from the POST's multipart body and the GET's query alike.
  for (const char* action : {"block", "alsoBuy"}) {
    const auto logged = store().requestsWithAction(action);
    ASSERT_EQ(logged.size(), 1u) << action;
    for (const char* name : {"resolution", "macAddr", "clientOs", "deviceSerialNo", "deviceType", "permanentId",
                             "mobileType", "osVersionNo", "channelId", "clientVersionNo", "serverVersionNo",
                             "activityId", "type", "returnType", "token"}) {
      bool present = false;
      for (const auto& [key, value] : logged[0].params) present |= key == name;
      EXPECT_TRUE(present) << action << " lacks " << name;
    }
    EXPECT_EQ(logged[0].param("deviceSerialNo"), QVUtility::getSecureUDID());
    EXPECT_EQ(logged[0].param("resolution"), "640 * 1136");
    EXPECT_EQ(logged[0].code, kOk);
  }
  EXPECT_EQ(store().requestsWithAction("block")[0].method, "POST");
  EXPECT_EQ(store().requestsWithAction("alsoBuy")[0].method, "GET");
}

// Each fault reaches the request client as the code it gives such a failure.
TEST_F(EnvelopeTest, FaultsReachTheClientAsItsCodes) {
  struct Case {
    const char* fault;
    bool failed;   // the failure block rather than the completion
    int64_t code;
  };
  const std::vector<Case> cases = {
      {"drop", true, 0},           {"stall", true, 1},        {"delay:3", true, 1},
      {"notjson", false, 4},       {"status:500", false, 5},  {"status:503", false, 5},
      {"code:77", false, 77},      {"delay:0.05", false, -1},
  };
  auto client = QVHTTPClient::defaultClient();
  for (const auto& c : cases) {
    // Only the faults that end in a time-out wait briefly: a reply that comes
    // late on a busy machine must not turn the others into time-outs.
    client->setPostTimeOutSeconds(c.code == 1 ? 0.5 : 10);
    auto fault = parseFault(c.fault);
    ASSERT_TRUE(fault) << c.fault;
    store().setFault("getPublicUnReadMessageCount", *fault);
    bool done = false;
    bool failed = false;
    int64_t code = -1;
    client->POST_userInfo_params_completed_failed(
        "", pf::Value(), pf::Dictionary{{"action", "getPublicUnReadMessageCount"}, {"versionTime", "0"}},
        [&](pf::net::Request&, const pf::Value&, const pf::Value& error) {
          if (const pf::Dictionary* d = error.dictionary()) code = d->get("code").integerValue();
          done = true;
        },
        [&](pf::net::Request&, const pf::Dictionary& error) {
          code = error.get("code").integerValue();
          failed = done = true;
        });
    ASSERT_TRUE(runUntil([&] { return done; })) << c.fault;
    EXPECT_EQ(failed, c.failed) << c.fault;
    EXPECT_EQ(code, c.code) << c.fault;
  }
  store().clearFaults();
}

}  // namespace
}  // namespace bookstore

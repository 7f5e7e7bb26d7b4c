/*
 * Checks a service from start to final state by sending real requests to a scripted local server.
 * Each description carries an "action" parameter that picks the scripted reply, and the main loop
 * is run until the service reports completion. A Recorder notes what the completion block and the
 * observers of `state` and `isComplete` were told, while ReviewsManager shows what was stored and
 * on which thread. Tests that expect silence, as after a cancel, call settle() first, so that
 * anything late has had its chance to arrive. The remaining tests look at request bodies, URLs,
 * logs, text encodings and the lifetime of the data manager.
 */
#include "service/qv_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/core/json.h"
#include "platform/core/observation.h"
#include "platform/runtime/main_loop.h"
#include "service/qv_dao_helper.h"
#include "service/service_test_support.h"

namespace {

using service_test::ServiceTest;
using service_test::TestAuthor;
using pf::testing::Reply;
using pf::testing::TestServer;

// A data manager the way the review lists set one up, noting on which thread
// it was asked to digest a reply.
class ReviewsManager : public QVDataManager {
 public:
  bool init() override {
    QVDataManager::init();
    // Entries of the "bookReviews" list become TestAuthor records, which the tests read back
    // through object<TestAuthor>().
    setIEntityNameAndKey({{"bookReviews", "TestAuthor"}});
    setITailKey("hasNext");
    // The tail value is text, yet a reply with the number 0 under "hasNext" must match it;
    // ServerVerdictIsTheDataManagersToRead relies on that.
    setITailTureValue("0");
    return true;
  }
  // Only counts the call, which lets a test see that attaching the manager to a service asks for
  // its parameters.
  void loadServiceParameter() override { ++parameterLoads; }
  pf::Value checkResult_withError(const pf::Value& result, pf::Error* error) override {
    // Counts a call from the wrong thread and then goes on as usual, so a breach shows up in the
    // count without changing the outcome.
    if (!pf::MainLoop::isMainThread()) ++offMainCalls;
    return QVDataManager::checkResult_withError(result, error);
  }
  bool storeData_withHeaders_withError(const pf::Value& data, const pf::net::Headers& headers,
                                       pf::Error* error) override {
    if (!pf::MainLoop::isMainThread()) ++offMainCalls;
    return QVDataManager::storeData_withHeaders_withError(data, headers, error);
  }

  int parameterLoads = 0;
  // Atomic because a breach would, by its nature, add to it from another thread. The plain counter
  // above has no such need.
  std::atomic<int> offMainCalls{0};
};

// What a service told its completion block and its observers.
struct Recorder {
  // Both the block and the observers capture this object by pointer, so it must outlive them or be
  // reset first.
  std::vector<uint32_t> completions;
  std::vector<uint32_t> stateWhenCalled;  // `state` as read inside the block
  std::vector<uint32_t> observedStates;
  int completeAnnouncements = 0;
  pf::Observation stateObservation;
  pf::Observation completeObservation;

  void reset() {
    // The observations go first, so that no change can be recorded between clearing the lists and
    // the next watch().
    stateObservation.remove();
    completeObservation.remove();
    completions.clear();
    stateWhenCalled.clear();
    observedStates.clear();
    completeAnnouncements = 0;
  }
  void watch(const pf::Ref<QVService>& service) {
    stateObservation = pf::addObserver(service, "state", pf::kObserveNew,
                                       [this](const pf::ObservedChange& change) {
                                         observedStates.push_back(change.newValue.unsignedIntValue());
                                       });
    completeObservation = pf::addObserver(service, "isComplete", pf::kObserveNew,
                                          [this](const pf::ObservedChange& change) {
                                            // Only a change to true counts as an announcement;
                                            // falling back to false on a new start does not.
                                            if (change.newValue.boolValue()) ++completeAnnouncements;
                                          });
  }
  QVService::Completion block() {
    return [this](const pf::Ref<QVService>& service, uint32_t state) {
      completions.push_back(state);
      // Reads the property as well as the argument, because the two differ while the block runs.
      stateWhenCalled.push_back(service->state());
    };
  }
};

class QVServiceTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    service_ = pf::make<QVService>();
    // The fixture has to hold the manager itself, since the service keeps only a weak reference to
    // it.
    manager_ = pf::make<ReviewsManager>();
    service_->setIDataManager(manager_);
    recorder_.watch(service_);
  }
  void TearDown() override {
    // Stops observing before the base class tears its part down, so nothing is recorded during the
    // teardown.
    recorder_.reset();
    ServiceTest::TearDown();
  }

  pf::Ref<QVServiceParam> param(const std::string& action, pf::Dictionary extra = {}) {
    pf::Dictionary parameters{{"action", action}};
    // Extra entries go in after the action and keep their order, which the URL test depends on.
    // The common parameters are not added, as the description is built directly.
    for (const auto& [key, value] : extra) parameters.set(key, value);
    auto description = pf::make<QVServiceParam>();
    description->setBaseURLString(serverURL("/reviews"));
    description->setParameter(parameters);
    return description;
  }

  bool startAndWait(const pf::Ref<QVServiceParam>& description) {
    service_->startWithParam_withCompletion(description, recorder_.block());
    // Works for repeated use of one service only because a new start sets isComplete back to
    // false; otherwise the wait would end at once on the earlier result. False means that the wait
    // ran out.
    return runUntil([&] { return service_->isComplete(); });
  }

  pf::Ref<QVService> service_;
  pf::Ref<ReviewsManager> manager_;
  Recorder recorder_;
  std::string closedURL_;
};

TEST_F(QVServiceTest, EveryOutcomeEndsInOneFinalState) {
  {
    TestServer gone;  // a port just handed out and taken back: nothing listens
    ASSERT_TRUE(gone.start());
    closedURL_ = gone.url("/");
  }
  struct Case {
    const char* name;
    // Runs after the description is built and before the start, so a case can script the server,
    // alter the service or alter the description.
    std::function<void(QVServiceParam&)> script;
    uint32_t state;
  };
  const Case cases[] = {
      {"stored",
       [this](QVServiceParam&) {
         replyJSONText("o", R"({"status": {"code": 0}, "data": {"bookReviews": [{"name": "a"}]}})");
       },
       kQVServiceStored},
      {"refused with data",
       [this](QVServiceParam&) {
         // A refusal that has both a status and data is still a well-formed reply. It ends as
         // stored, and the refusal itself is left to the manager.
         replyJSONText("o", R"({"status": {"code": 30003, "message": "no"}, "data": {}})");
       },
       kQVServiceStored},
      {"no status", [this](QVServiceParam&) { replyJSONText("o", R"({"data": {}})"); },
       kQVServiceReplyError},
      {"no data", [this](QVServiceParam&) { replyJSONText("o", R"({"status": {"code": 0}})"); },
       kQVServiceReplyError},
      {"bad JSON", [this](QVServiceParam&) { failWith("o", pf::testing::FailKind::MalformedJSON); },
       kQVServiceReplyError},
      {"time-out",
       [this](QVServiceParam&) {
         failWith("o", pf::testing::FailKind::Timeout);
         // Replaces the zero set at the top of the loop, for this case alone.
         service_->setITimeOutSeconds(0.3);
       },
       kQVServiceTimedOut},
      {"refused connection",
       [this](QVServiceParam& p) { p.setBaseURLString(closedURL_); },
       kQVServiceConnectionFailed},
      {"request that cannot be made",
       [](QVServiceParam& p) { p.setBaseURLString("not an address"); }, kQVServiceFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The request package's own wait, but for the case that stalls: a busy
    // machine slow to refuse a connection must not turn it into a time-out.
    service_->setITimeOutSeconds(0);
    // All cases share one service, so the notes of the previous case must be dropped before the
    // observers are attached afresh.
    recorder_.reset();
    recorder_.watch(service_);
    auto description = param("o");
    c.script(*description);
    ASSERT_TRUE(startAndWait(description));
    // Waits on after completion so that a second final call, if there were one, would be in the
    // lists compared below.
    settle();
    EXPECT_EQ(recorder_.completions, (std::vector<uint32_t>{kQVServiceStarted, c.state}));
    // The block is told kQVServiceStarted while the property still reads kQVServiceRequested, so a
    // block runs before the state it announces is set.
    EXPECT_EQ(recorder_.stateWhenCalled.front(), kQVServiceRequested);
    // Observers see one state more than the block does: kQVServiceRequested is set on the service
    // but never passed to the block. Even an address that cannot be used goes through
    // kQVServiceStarted before it fails.
    EXPECT_EQ(recorder_.observedStates,
              (std::vector<uint32_t>{kQVServiceRequested, kQVServiceStarted, c.state}));
    EXPECT_EQ(recorder_.completeAnnouncements, 1);
    EXPECT_EQ(service_->state(), c.state);
  }
  EXPECT_EQ(manager_->offMainCalls.load(), 0);
}

TEST_F(QVServiceTest, ServerVerdictIsTheDataManagersToRead) {
  replyJSONText("ok", R"({"status": {"code": 0}, "data": {"bookReviews": [{"name": "a"}], "hasNext": 0}})");
  ASSERT_TRUE(startAndWait(param("ok")));
  EXPECT_TRUE(manager_->iSuccess());
  // The reply's "hasNext": 0 matches the tail value "0", so this was the last page.
  EXPECT_TRUE(manager_->iIsTail());
  EXPECT_EQ(manager_->dataTotalCountWithSection("bookReviews"), 1u);

  replyJSONText("no", R"({"status": {"code": 30003, "message": "busy"}, "data": {}})");
  ASSERT_TRUE(startAndWait(param("no")));
  EXPECT_EQ(service_->state(), kQVServiceStored);
  EXPECT_FALSE(manager_->iSuccess());
  // The reply carries the code as the number 30003, and the manager gives it back as text.
  EXPECT_EQ(manager_->iCode(), pf::Value("30003"));
  EXPECT_EQ(manager_->iMessage(), pf::Value("busy"));
}

TEST_F(QVServiceTest, CancelledRequestCallsNothing) {
  replyJSONText("o", R"({"status": {"code": 0}, "data": {}})");
  service_->startWithParam_withCompletion(param("o"), recorder_.block());
  // Cancels before the main loop has run, so even the started state has not been announced yet.
  service_->cancel();
  settle();
  advance(1);
  EXPECT_TRUE(recorder_.completions.empty());
  // kQVServiceRequested is set inside the start call itself, so it is the only state seen and the
  // one the service keeps after a cancel.
  EXPECT_EQ(recorder_.observedStates, (std::vector<uint32_t>{kQVServiceRequested}));
  EXPECT_FALSE(service_->isComplete());
  EXPECT_EQ(service_->state(), kQVServiceRequested);
}

// Cancels itself right after its reply was handed to the decoding queue.
class CancellingService : public QVService {
 protected:
  void requestFinished(pf::net::Request& request, const pf::net::Response& response) override {
    QVService::requestFinished(request, response);
    // The order matters: the base call must first pass the reply on, so that the cancel falls
    // between the arrival of the reply and the delivery of its result.
    cancel();
  }
};

TEST_F(QVServiceTest, CancelAfterTheReplyArrivedStillCallsNothing) {
  service_ = pf::make<CancellingService>();
  // The new service replaces the one from SetUp, so the manager and the observers have to be
  // attached again.
  service_->setIDataManager(manager_);
  recorder_.reset();
  recorder_.watch(service_);
  replyJSONText("o", R"({"status": {"code": 0}, "data": {"bookReviews": [{"name": "a"}]}})");
  service_->startWithParam_withCompletion(param("o"), recorder_.block());
  // Waits for the request and not for the service, because a cancelled service never becomes
  // complete.
  ASSERT_TRUE(runUntil([&] { return service_->request()->isFinished(); }));
  settle();
  // The started state was announced before the reply came and stands; the stored state must not
  // follow it.
  EXPECT_EQ(recorder_.completions, (std::vector<uint32_t>{kQVServiceStarted}));
  EXPECT_FALSE(service_->isComplete());
  // The reply held one record, so a count of zero shows that the cancel also kept it out of the
  // manager.
  EXPECT_EQ(manager_->dataTotalCount(), 0u);
}

TEST_F(QVServiceTest, StartingAgainForgetsTheEarlierRequest) {
  Reply slow = Reply::text(R"({"status": {"code": 0}, "data": {"bookReviews": [{"name": "old"}]}})");
  // Long enough for the second request to finish first, so the old reply comes in after the new
  // result is in place.
  slow.delaySeconds = 0.3;
  server().replyToAction("slow", slow);
  replyJSONText("fast", R"({"status": {"code": 0}, "data": {"bookReviews": [{"name": "new"}]}})");
  service_->startWithParam_withCompletion(param("slow"), recorder_.block());
  ASSERT_TRUE(startAndWait(param("fast")));
  settle();  // the slow reply arrives too, and must change nothing
  // Both starts use the same recorder, and the first may or may not have announced its start
  // before it was replaced. So only the last entry is checked.
  EXPECT_EQ(recorder_.completions.back(), kQVServiceStored);
  EXPECT_EQ(recorder_.completeAnnouncements, 1);
  const pf::Value list = manager_->iData().dictionary()->get("bookReviews");
  ASSERT_EQ(list.array()->count(), 1u);
  // One record named "new" shows that the late reply neither replaced the list nor added to it.
  EXPECT_EQ(list.array()->at(0).object<TestAuthor>()->name_, pf::Value("new"));
}

TEST_F(QVServiceTest, CompletionMayStartTheServiceAgain) {
  replyJSONText("o", R"({"status": {"code": 0}, "data": {"bookReviews": [{"name": "a"}]}})");
  std::vector<uint32_t> calls;
  std::vector<bool> completeWhenCalled;
  // This block only takes notes and starts nothing, so the chain ends after the second request.
  QVService::Completion again = [&](const pf::Ref<QVService>& service, uint32_t state) {
    calls.push_back(state);
    completeWhenCalled.push_back(service->isComplete());
  };
  service_->startWithParam_withCompletion(param("o"), [&](const pf::Ref<QVService>& service, uint32_t state) {
    calls.push_back(state);
    // Restarts from inside the final call, while the service is still busy finishing the first
    // request. That leftover work must not mark the second request as complete.
    if (state == kQVServiceStored) service->startWithParam_withCompletion(param("o"), again);
  });
  ASSERT_TRUE(runUntil([&] { return service_->isComplete(); }));
  // 1 is the started and 2 the stored state, so each of the two requests made its full pair of
  // calls.
  EXPECT_EQ(calls, (std::vector<uint32_t>{1, 2, 1, 2}));
  // Only the second block notes this flag. It is false even in the final call, so isComplete turns
  // true after the block has returned.
  EXPECT_EQ(completeWhenCalled, (std::vector<bool>{false, false}));
  EXPECT_EQ(recorder_.completeAnnouncements, 1);  // once, for the second request
}

TEST_F(QVServiceTest, PostBodies) {
  replyJSONText("post", R"({"status": {"code": 0}, "data": {}})");
  ASSERT_TRUE(startAndWait(param("post", {{"page", 2},
                                         {"field", QVParamFormItem::itemWithName_withValue("named", "v")}})));
  auto sent = lastRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->method, "POST");
  // The number 2 in the parameters is sent as the text "2".
  EXPECT_EQ(sent->formValue("page"), "2");
  EXPECT_EQ(sent->formValue("named"), "v");
  // A form item is sent under its own field name, "named"; the dictionary key it was stored under
  // does not appear in the body.
  EXPECT_EQ(sent->formValue("field"), std::nullopt);
  EXPECT_TRUE(sent->files.empty());

  // A file part makes the body multipart even when URL-encoding was asked for.
  auto file = QVParamFormItem::itemWithName_withFileName_withContentType_withData(
      "cover", "c.png", "image/png", pf::Data::fromString("PNGDATA"));
  ASSERT_TRUE(startAndWait(param("post", {{"upload", file}})));
  sent = lastRequest();
  ASSERT_EQ(sent->files.size(), 1u);
  // Again the item's own name, "cover", is used and not the key "upload".
  EXPECT_EQ(sent->files[0].name, "cover");
  EXPECT_EQ(sent->files[0].fileName, "c.png");
  EXPECT_EQ(sent->files[0].contentType, "image/png");
  EXPECT_EQ(sent->files[0].data.view(), "PNGDATA");
  // Plain parameters travel in the same multipart body, next to the file.
  EXPECT_EQ(sent->formValue("action"), "post");
}

TEST_F(QVServiceTest, GetEscapesEveryKeyAndValue) {
  replyJSONText("g", R"({"status": {"code": 0}, "data": {}})");
  // Covers a number, a space, reserved characters in both a key and a value, and an array, which
  // has no text form and goes out as an empty value.
  auto description = param("g", {{"a", 1}, {"b", "q r"}, {"c&d", "x=y"}, {"list", pf::Array{1}}});
  // Any method other than 1 is sent as a GET.
  description->setMethod(0);
  ASSERT_TRUE(startAndWait(description));
  // Parameters appear in the order they were set. "c&d" becomes c%26d and "x=y" becomes x%3Dy, so
  // neither can be taken for a separator, and a space becomes %20 and not a plus sign.
  EXPECT_EQ(service_->request()->url(),
            serverURL("/reviews") + "?action=g&a=1&b=q%20r&c%26d=x%3Dy&list=");
  auto sent = lastRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->method, "GET");
  EXPECT_EQ(service_->state(), kQVServiceStored);

  // The address already has a query, so the parameters must be joined on with "&" and not with a
  // second "?".
  description->setBaseURLString(serverURL("/reviews?v=2"));
  description->setParameter({{"a", 1}});
  ASSERT_TRUE(startAndWait(description));
  // The description no longer names an action, so only the URL is checked here and not the state.
  EXPECT_EQ(service_->request()->url(), serverURL("/reviews?v=2&a=1"));
}

TEST_F(QVServiceTest, TokenNeverReachesTheLog) {
  replyJSONText("t", R"({"status": {"code": 0}, "data": {"echo": "fine"}})");
  ASSERT_TRUE(startAndWait(param("t", {{"token", "tok-5e3c7"}})));
  // The server must get the real token, which shows that only the logged form is masked.
  EXPECT_EQ(lastRequest()->formValue("token"), "tok-5e3c7");
  expectNoSecretInLogs({"tok-5e3c7"});
  // These two checks make sure the request was logged and masked. Without them the check above
  // would also pass if nothing had been logged.
  EXPECT_TRUE(logsContain("baseURL:"));
  EXPECT_TRUE(logsContain("***"));
}

TEST_F(QVServiceTest, LoggedRepliesAreCut) {
  // 20000 characters of text, meant to go well beyond the logging limit.
  std::string big = R"({"status": {"code": 0}, "data": {"text": ")" + std::string(20000, 'x') + "\"}}";
  replyJSONText("big", big);
  ASSERT_TRUE(startAndWait(param("big")));
  bool found = false;
  for (const std::string& line : logs()) {
    if (line.find("[WebDataResult]:") == std::string::npos) continue;
    found = true;
    // The 200 extra bytes leave room for what the log line holds besides the reply.
    EXPECT_LT(line.size(), QVService::kMaxLoggedReplyBytes + 200);
    // rfind with position 0 can only match at the very start, so the line must begin with DEBUG.
    EXPECT_EQ(line.rfind("DEBUG", 0), 0u);
  }
  // Without this the test would pass when no line matched and the loop had checked nothing.
  EXPECT_TRUE(found);
}

TEST_F(QVServiceTest, BodiesDecodeByResultType) {
  struct Case {
    uint32_t type;
    std::string body;
    // nullopt means that decoding has to fail and fill in the error.
    std::optional<pf::Value> expected;
  };
  const Case cases[] = {
      {kQVDataResultJSON, R"({"a": [1]})", pf::jsonParse(R"({"a": [1]})")},
      {kQVDataResultJSON, "{oops", std::nullopt},
      {kQVDataResultText, "plain \xE6\x96\x87", pf::Value("plain \xE6\x96\x87")},
      {kQVDataResultText, "bad \xFF", std::nullopt},
      {2, "\x00\xFF", pf::Value(pf::Data::fromString(std::string("\x00\xFF", 2)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    service_->setIDataResultType(c.type);
    // A string made from the literal "\x00\xFF" ends at the zero byte, so c.body is empty for type
    // 2. The two bytes are therefore built here with their length given.
    const pf::Data body = c.type == 2 ? pf::Data::fromString(std::string("\x00\xFF", 2))
                                      : pf::Data::fromString(c.body);
    pf::Error error;
    const std::optional<pf::Value> decoded = service_->inner_ResultChangeFromWebData_withError(body, &error);
    EXPECT_EQ(decoded.has_value(), c.expected.has_value());
    if (decoded && c.expected) {
      EXPECT_EQ(*decoded, *c.expected);
    }
    if (!decoded) {
      // A failed decoding must say where the error comes from and not just return nothing.
      EXPECT_FALSE(error.domain.empty());
    }
  }
}

TEST_F(QVServiceTest, TextTravelsInTheServicesEncoding) {
  service_->setIStringEncoding(kQVStringEncodingGBK);
  // {"status": {"code": 0, "message": "成功"}, "data": {"bookReviews": [{"name": "中文"}]}}
  server().replyToAction(
      "gbk", pf::testing::Reply::text("{\"status\": {\"code\": 0, \"message\": \"\xB3\xC9\xB9\xA6\"}, "
                                      "\"data\": {\"bookReviews\": [{\"name\": \"\xD6\xD0\xCE\xC4\"}]}}"));
  // The title is given in UTF-8, as strings are throughout the program; the service converts it on
  // the way out.
  ASSERT_TRUE(startAndWait(param("gbk", {{"title", "\xE4\xB9\xA6\xE8\xAF\x84"}})));  // 书评
  EXPECT_EQ(service_->state(), kQVServiceStored);
  // The message arrived as the GBK bytes B3 C9 B9 A6 and is read back as UTF-8, so two bytes per
  // character became three.
  EXPECT_EQ(manager_->iMessage().stringValue().utf8(), "\xE6\x88\x90\xE5\x8A\x9F");  // 成功
  const pf::Value list = manager_->iData().dictionary()->get("bookReviews");
  ASSERT_NE(list.array(), nullptr);
  ASSERT_EQ(list.array()->count(), 1u);
  EXPECT_EQ(list.array()->at(0).object<TestAuthor>()->name_.stringValue().utf8(),
            "\xE4\xB8\xAD\xE6\x96\x87");  // 中文
  // The form went out in GBK and said so.
  auto sent = lastRequest();
  ASSERT_TRUE(sent);
  // Two characters of two GBK bytes each, every byte escaped: CA E9 and C6 C0. In UTF-8 there
  // would be six escapes and not four.
  EXPECT_NE(std::string(sent->body.view()).find("title=%CA%E9%C6%C0"), std::string::npos)
      << sent->body.view();
  EXPECT_NE(sent->header("Content-Type").value_or("").find("charset=GBK"), std::string::npos);

  // So does a query, and a text reply reads the same way; bytes GBK does not
  // have fail the decoding.
  auto description = param("gbk", {{"q", "\xE4\xB8\xAD"}});
  description->setMethod(0);
  ASSERT_TRUE(startAndWait(description));
  // The UTF-8 bytes E4 B8 AD go into the query as the GBK pair D6 D0.
  EXPECT_NE(service_->request()->url().find("q=%D6%D0"), std::string::npos);
  // From here on the decoder is called directly, without a request, to check plain text in the
  // same encoding.
  service_->setIDataResultType(kQVDataResultText);
  EXPECT_EQ(service_->inner_ResultChangeFromWebData_withError(pf::Data::fromString("\xD6\xD0"),
                                                               nullptr),
            pf::Value("\xE4\xB8\xAD"));
  pf::Error error;
  EXPECT_FALSE(service_->inner_ResultChangeFromWebData_withError(
      pf::Data::fromString("\xFF\xFF\xFF"), &error));
  // FF cannot begin a GBK character, so the bytes are refused with the service's own error domain.
  EXPECT_EQ(error.domain, QVServiceErrorDomain);
}

TEST_F(QVServiceTest, UndecodableBodyIsLoggedAsGB18030) {
  service_->setIDataResultType(kQVDataResultJSON);
  // "错误" in GB 18030.
  EXPECT_FALSE(service_->inner_ResultChangeFromWebData_withError(
      pf::Data::fromString("\xB4\xED\xCE\xF3"), nullptr));
  // The GB 18030 pairs B4 ED and CE F3 appear in the log as UTF-8. The decoding still fails; the
  // conversion serves only the log line.
  EXPECT_TRUE(logsContain("errorJSON:\xE9\x94\x99\xE8\xAF\xAF"));
}

TEST_F(QVServiceTest, DataManagerIsHeldWeaklyAndAskedForItsParameters) {
  // SetUp attached the manager once, and that alone asked for the parameters.
  EXPECT_EQ(manager_->parameterLoads, 1);
  pf::Weak<ReviewsManager> weak = manager_;
  manager_.reset();
  // The fixture held the last strong reference, so the manager is gone although the service was
  // still set to use it.
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(service_->iDataManager());

  // Without a data manager a decoded reply is enough.
  replyJSONText("o", R"({"no": "envelope"})");
  ASSERT_TRUE(startAndWait(param("o")));
  // The same body would end as a reply error with a manager attached, because it has neither a
  // status nor data.
  EXPECT_EQ(service_->state(), kQVServiceStored);
}

TEST_F(QVServiceTest, DataManagerOnlyChangesOnTheMainThread) {
  // Pages large enough that decoding overlaps the main thread walking the
  // records; the sanitizer build checks that nothing races.
  std::string page = R"({"status": {"code": 0}, "data": {"bookReviews": [)";
  for (int i = 0; i < 400; ++i) page.append(i ? "," : "").append(R"({"name": "n)").append(std::to_string(i)).append("\"}");
  page += "]}}";
  replyJSONText("big", page);
  // Each page is added to the records already there, so the four replies pile up in one list.
  manager_->setILoadDataType(kQVLoadDataAppend);

  std::vector<pf::Ref<QVService>> services;
  int completed = 0;
  for (int i = 0; i < 4; ++i) {
    auto service = pf::make<QVService>();
    // All four services share one manager, so their replies compete to change the same records.
    service->setIDataManager(manager_);
    service->startWithParam_withCompletion(param("big"), [&](const pf::Ref<QVService>&, uint32_t state) {
      // Leaves out the call for the started state, so each service is counted once, at its end.
      if (state >= kQVServiceStored) ++completed;
    });
    // Keeps a reference to each service while its request is under way.
    services.push_back(service);
  }
  size_t walked = 0;
  ASSERT_TRUE(runUntil([&] {
    for (const std::string& key : manager_->iEntityNameAndKey().keys()) {
      // There is no data until the first page has been stored, so nil has to be handled before the
      // dictionary is read.
      const pf::Value list = manager_->iData().isNil() ? pf::Value() : manager_->iData().dictionary()->get(key);
      if (const pf::Array* records = list.array()) {
        for (const pf::Value& record : *records) walked += record.object<TestAuthor>()->name_.stringValue().utf8().size();
      }
    }
    // The walk comes before this test in every round, so the last round also reads the complete
    // list.
    return completed == 4;
  }));
  // Shows that the walk really read names; with nothing read, it could not have met the decoding
  // at all.
  EXPECT_GT(walked, 0u);
  // 4 services with 400 records each make 1600, so no page was lost or stored twice.
  EXPECT_EQ(manager_->dataTotalCount(), 1600u);
  EXPECT_EQ(manager_->offMainCalls.load(), 0);
}

TEST(QVRequestErrorCode, ConnectionAndTimeOutAreOneAndTwo) {
  EXPECT_EQ(QVRequestErrorCode(pf::net::FailureKind::kConnection), 1);
  EXPECT_EQ(QVRequestErrorCode(pf::net::FailureKind::kTimedOut), 2);
  // Only the first two codes are fixed. Other kinds may have any number above 2, so they cannot be
  // mistaken for a lost connection or a time-out.
  EXPECT_GT(QVRequestErrorCode(pf::net::FailureKind::kCancelled), 2);
  EXPECT_GT(QVRequestErrorCode(pf::net::FailureKind::kOther), 2);
}

}  // namespace

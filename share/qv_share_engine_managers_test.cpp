#include "share/qv_share_engine_managers.h"

#include <gtest/gtest.h>

#include "share/share_test_support.h"

namespace {


// Serves as delegate for both WeChat and QQ and writes each callback as one line into a single
// list, so a test can compare content and order at once. A WeChat result of -2, for example,
// becomes "weixin -2".
class Listener : public pf::Object, public QVWeiXinShareEngineDelegate, public QVQQShareEngineDelegate {
 public:
  void weixinShareDidFinishedWithErrorCode(int code) override { events.push_back("weixin " + std::to_string(code)); }
  void weixinShareDidCancelAndFailureMessageDidShown() override { events.push_back("weixin cancelled"); }
  void userDidOpenWeixinInAppStore() override { events.push_back("weixin store"); }
  void QQShareDidFinishedWithErrorCode(int code) override { events.push_back("qq " + std::to_string(code)); }
  void QQShareDidCancelAndFailureMessageDidShown() override { events.push_back("qq cancelled"); }
  void userDidOpenQQInAppStore() override { events.push_back("qq store"); }
  std::vector<std::string> events;
};

class ShareEngineManagersTest : public share_test::ShareTest {
 protected:
  void SetUp() override {
    ShareTest::SetUp();
    // The managers keep their delegates weakly, so this strong reference is what keeps the
    // listener reachable for the length of the test.
    listener_ = pf::make<Listener>();
    weixin_ = QVShareWeiXinShareEngineManager::sharedQVWeiXinShareEngineManager();
    weixin_->setDelegate(pf::Weak<QVWeiXinShareEngineDelegate>(listener_));
    // Asking for the manager here triggers its registration call, so that call is already recorded
    // when a test body starts.
    qq_ = QVQQEngineManager::sharedQQShareEngineManager();
    qq_->setIDelegate(pf::Weak<QVQQShareEngineDelegate>(listener_));
  }
  // Taps the alert's button and lets it go, then the tip it left, if any.
  void answerAlert(const char* title) {
    // Cancelling an install prompt leaves a second alert behind, so such a test calls this twice:
    // "取消" for the prompt, then "确定" for the tip.
    advance(1);
    tapAlertButton(pf::String(title));
    advance(1);
  }
  pf::Ref<Listener> listener_;
  pf::Ref<QVShareWeiXinShareEngineManager> weixin_;
  pf::Ref<QVQQEngineManager> qq_;
};

// Making the QQ manager registers the application with QQ's kit, under the
// application's own QQ id, once.
TEST_F(ShareEngineManagersTest, TheQQManagerRegistersTheApplicationsIdOnce) {
  // Nothing in the test body has run yet, so the single call comes from SetUp. It also means that
  // making the WeChat manager records no call of its own.
  const auto calls = QVStandIn::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "registerWithAppId_delegate");
  EXPECT_EQ(calls[0].arguments.firstObject().stringValue(), "300000003");
  EXPECT_EQ(QVQQEngineManager::sharedQQShareEngineManager(), qq_);
  EXPECT_EQ(QVStandIn::calls().size(), 1u) << "asked for again, the manager registers nothing more";
}

// An index beyond 1 is treated differently by kind: a text with index 2 goes to the moments, scene
// 1, while a link with index 2 gets the client's default, expected here as WXSceneSession.
TEST_F(ShareEngineManagersTest, WeiXinScenesByIndex) {
  weixin_->sendWeiXinShareContent_index("a", 0);
  weixin_->sendWeiXinShareContent_index("b", 1);
  weixin_->sendWeiXinShareContent_index("c", 2);
  const pf::Dictionary link{{"title", "t"}, {"shareContent", "d"}, {"url", "http://x/"}};
  weixin_->sendLinkMessageWithDictionary_index(link, 0);
  weixin_->sendLinkMessageWithDictionary_index(link, 1);
  weixin_->sendLinkMessageWithDictionary_index(link, 2);
  weixin_->sendPicWithDictionary_index(pf::Dictionary{{"title", "p"}, {"PicImageUrl", pf::Data::fromString("img")}}, 1);
  const auto sent = records("weixin", "sendReq");
  ASSERT_EQ(sent.size(), 7u);
  // Both arrays follow the order of the sends above: 0 to 2 are the texts, 3 to 5 the links, 6 the
  // picture. A new send needs an entry in each array and a higher count, because the loop runs
  // over what was sent.
  const int scenes[] = {0, 1, 1, 0, 1, WXSceneSession, 1};
  const char* kinds[] = {"text", "text", "text", "link", "link", "link", "picture"};
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].get("scene").intValue(), scenes[i]);
    EXPECT_EQ(sent[i].get("kind").stringValue(), kinds[i]);
  }
  EXPECT_EQ(sent[3].get("link").stringValue(), "http://x/");
  EXPECT_EQ(sent[6].get("text").stringValue(), "p");  // a picture's request text is its title
  EXPECT_EQ(sent[6].get("picture").data()->view(), "img");
}

// A send only starts the exchange; settle() lets the answer arrive, and onResp then informs the
// delegate and shows a tip. The delegate gets the code unchanged, while the tip folds codes
// together: 0 is success, -2 a cancel, and both -3 and 7 show the failure tip.
TEST_F(ShareEngineManagersTest, WeiXinsAnswerComesBackThroughTheOpenedURL) {
  struct Case {
    int code;
    const char* tip;
  } cases[] = {{0, "分享成功"}, {-2, "您取消了分享!"}, {-3, "分享失败"}, {7, "分享失败"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    listener_->events.clear();
    answer("weixin", pf::Dictionary{{"errCode", c.code}});
    weixin_->sendWeiXinShareContent_index("a", 0);
    EXPECT_TRUE(listener_->events.empty()) << "the answer comes later, from WeChat";
    settle();
    EXPECT_EQ(listener_->events, std::vector<std::string>{"weixin " + std::to_string(c.code)});
    EXPECT_EQ(tips(), std::vector<std::string>{c.tip});
    ASSERT_FALSE(alerts().empty());
    EXPECT_EQ(alerts()[0].buttons, std::vector<pf::String>{"确定"});
    // The tip has to go before the next round, which expects tips() to hold just its own.
    answerAlert("确定");
  }
  // A code that is no number is a failure.
  listener_->events.clear();
  // The value starts with a digit, so a parser that stops at the first bad character would report
  // 2. The expected -1 shows that the whole value must be a number.
  pf::Application::sharedApplication()->openURL_sourceApplication("wx://sendresp?errCode=2x", "com.tencent.xin");
  EXPECT_EQ(listener_->events, std::vector<std::string>{"weixin -1"});
  EXPECT_EQ(tips(), std::vector<std::string>{"分享失败"});
  answerAlert("确定");
  // Another kind of answer from WeChat is not a share's.
  listener_->events.clear();
  // The URL still counts as handled, hence the true result, although no event or tip follows.
  EXPECT_TRUE(pf::Application::sharedApplication()->openURL_sourceApplication("wx://auth?errCode=0", "com.tencent.xin"));
  EXPECT_TRUE(listener_->events.empty());
  EXPECT_TRUE(tips().empty());
}

// Walks the prompt through three rounds: cancelled, confirmed with nothing able to open the
// install address, and confirmed when it can be opened. The prompt replaces the request, so no
// sendReq is recorded.
TEST_F(ShareEngineManagersTest, WithoutWeiXinTheInstallPromptAnswers) {
  answer("weixin", pf::Dictionary{{"installed", false}});
  weixin_->sendLinkMessageWithDictionary_index(pf::Dictionary{{"title", "t"}}, 0);
  EXPECT_TRUE(records("weixin", "sendReq").empty());
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].title, "提示");
  EXPECT_EQ(alerts()[0].message, "您没有安装微信，需要安装吗？");
  EXPECT_EQ(alerts()[0].buttons, (std::vector<pf::String>{"取消", "确定"}));
  answerAlert("取消");
  EXPECT_EQ(tips(), std::vector<std::string>{"分享未完成"});
  EXPECT_EQ(listener_->events, std::vector<std::string>{"weixin cancelled"});
  // This closes the "分享未完成" tip left by the cancel, not an install prompt, so no address is opened
  // here.
  answerAlert("确定");

  // "确定" opens the install address; the delegate hears of it only when
  // something could open it.
  listener_->events.clear();
  weixin_->sendWeiXinShareContent_index("a", 0);
  answerAlert("确定");
  EXPECT_EQ(openedURLs(), std::vector<std::string>{QVStandInWXApi::kDefaultInstallURL});
  EXPECT_TRUE(listener_->events.empty());
  // This is the one setting that differs from the round before, so the "weixin store" event
  // depends on it.
  pf::Application::sharedApplication()->setCanOpenScheme("itms-apps", true);
  weixin_->sendWeiXinShareContent_index("a", 0);
  answerAlert("确定");
  EXPECT_EQ(listener_->events, std::vector<std::string>{"weixin store"});
}

// Each input is one character over its limit: 751 for a text, 61 for a title, 251 for a
// description. QQ gets 750, 60 and 250, while QZone gets the same dictionary's title and
// description whole.
TEST_F(ShareEngineManagersTest, QQCutsWhatGoesToQQButNotToQZone) {
  const std::string title61(61, 't');
  const std::string desc251(251, 'd');
  qq_->sendQQShareContent(std::string(751, 'x'));
  const pf::Dictionary news{{"qqtitle", title61}, {"qqshareContent", desc251}, {"qqurl", "http://x/"},
                            {"qqpicUrl", pf::Data::fromString("png")}};
  qq_->sendQQNewsWithDictionary(news);
  qq_->sendQQPicWithDictionary(news);
  qq_->sendQQZoneNewsWithDictionary(news);
  const auto toQQ = records("qq", "sendReq");
  ASSERT_EQ(toQQ.size(), 3u);
  EXPECT_EQ(toQQ[0].get("text").stringValue(), std::string(750, 'x'));
  EXPECT_EQ(toQQ[1].get("kind").stringValue(), "news");
  EXPECT_EQ(toQQ[1].get("title").stringValue(), std::string(60, 't'));
  EXPECT_EQ(toQQ[1].get("description").stringValue(), std::string(250, 'd'));
  EXPECT_EQ(toQQ[1].get("link").stringValue(), "http://x/");
  EXPECT_EQ(toQQ[2].get("kind").stringValue(), "image");
  EXPECT_EQ(toQQ[2].get("picture").data()->view(), "png");
  // The dictionary has one picture, under "qqpicUrl", and it serves as both the picture and its
  // preview.
  EXPECT_EQ(toQQ[2].get("preview").data()->view(), "png");
  const auto toQZone = records("qq", "sendReqToQZone");
  ASSERT_EQ(toQZone.size(), 1u);
  EXPECT_EQ(toQZone[0].get("title").stringValue(), title61);
  EXPECT_EQ(toQZone[0].get("description").stringValue(), desc251);
  // No settle() is needed before this check: unlike WeChat's answer, QQ's result reaches the
  // delegate during the send itself, one event per send.
  EXPECT_EQ(listener_->events, (std::vector<std::string>{"qq 0", "qq 0", "qq 0", "qq 0"}));
  // QQ's answer is the send's own code.
  answer("qq", pf::Dictionary{{"result", -4}});
  qq_->sendQQShareContent("x");
  // The four earlier events are still in the list, so only the last one is compared.
  EXPECT_EQ(listener_->events.back(), "qq -4");
}

// A missing QQ and one without the share API differ only in the prompt's message; cancelling and
// confirming then work alike.
TEST_F(ShareEngineManagersTest, QQMissingOrTooOldPrompts) {
  struct Case {
    const char* name;
    pf::Dictionary answers;
    const char* message;
  } cases[] = {
      {"missing", pf::Dictionary{{"installed", false}}, "您没有安装QQ，需要安装吗？"},
      {"too old", pf::Dictionary{{"apiSupported", false}}, "您当前的QQ版本不支持分享功能，需要安装最新版本，需要安装吗？"},
  };
  pf::Application::sharedApplication()->setCanOpenScheme("itms-apps", true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    listener_->events.clear();
    answer("qq", c.answers);
    // An empty dictionary is enough, since the prompt takes the place of the send.
    qq_->sendQQZoneNewsWithDictionary(pf::Dictionary{});
    ASSERT_EQ(tips(), std::vector<std::string>{c.message});
    answerAlert("取消");
    EXPECT_EQ(tips(), std::vector<std::string>{"分享未完成"});
    answerAlert("确定");
    // The second prompt is raised through the plain text send, so the check is seen to guard both
    // the QZone and the QQ route.
    qq_->sendQQShareContent("x");
    answerAlert("确定");
    EXPECT_EQ(listener_->events, (std::vector<std::string>{"qq cancelled", "qq store"}));
  }
  EXPECT_TRUE(records("qq", "sendReqToQZone").empty());
  // One opened address per case: the cancelled prompts add none.
  EXPECT_EQ(openedURLs().size(), 2u);
}

TEST_F(ShareEngineManagersTest, SinaClientIsSetUpOnceAndLogOutForgetsTheLoginPagesCookies) {
  auto sina = QVShareSinaWeiBoManager::defaultSinaWeiBoManager();
  EXPECT_FALSE(sina->isLoggedIn());
  sina->logOut();
  answer("sinaWeibo", pf::Dictionary{{"loggedIn", true}});
  // The settings screen's session is this same manager, so its calls join the list below without a
  // second client setup.
  EXPECT_TRUE(qvMicroblogSession()->isLoggedIn());
  qvMicroblogSession()->logOut();
  EXPECT_FALSE(sina->isLoggedIn());
  std::vector<std::string> sinaCalls;
  for (const auto& call : QVStandIn::calls()) {
    // The record mixes services and already holds QQ's registration from SetUp, so other services'
    // calls are skipped.
    if (call.service != "sinaWeibo") continue;
    std::string line = call.name;
    for (const auto& argument : call.arguments.values()) line.append(" ").append(argument.description());
    sinaCalls.push_back(line);
  }
  // The order is part of the check: key and secret, redirect address and exclusivity come before
  // anything else. The isLoggedIn() queries leave no line.
  EXPECT_EQ(sinaCalls, (std::vector<std::string>{
                           "initWithAppKey_appSecret 2000000002 00112233445566778899aabbccddeeff",
                           "setRedirectURI http://h5.test:8080/",
                           "setIsUserExclusive 0",
                           "deleteCookiesForURL https://api.weibo.com/oauth2/authorize",
                           "logOut",
                           "deleteCookiesForURL https://api.weibo.com/oauth2/authorize",
                       }));
}

// The method called picks the API name, and a null delegate is accepted for both posts.
TEST_F(ShareEngineManagersTest, TencentPostsGoToTheirOpenAPINames) {
  auto tencent = QVShareAuthTcEngineManager::defaultInstance();
  tencent->postWeiBoWithParams_delegate(pf::Dictionary{{"format", "json"}, {"content", "c"}, {"pic", pf::Data::fromString("p")}},
                                        nullptr);
  tencent->postTecentTextWeiboWithParams_delegate(pf::Dictionary{{"format", "json"}, {"content", "c"}}, nullptr);
  const auto sent = records("tencentWeibo", "requestWithParams_apiName_httpMethod_delegate");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].get("api").stringValue(), "t/add_pic");
  EXPECT_EQ(sent[0].get("method").stringValue(), "POST");
  EXPECT_EQ(sent[0].get("picture").data()->view(), "p");
  EXPECT_EQ(sent[1].get("api").stringValue(), "t/add");
  EXPECT_TRUE(sent[1].get("picture").isNil());
  std::vector<std::string> inits;
  for (const auto& call : QVStandIn::calls()) {
    if (call.name != "initWithAppKey_andSecret_andRedirectUrl") continue;
    std::string line;
    for (const auto& argument : call.arguments.values()) line += argument.description() + " ";
    inits.push_back(line);
  }
  // Two posts give one setup line, so the client is reused. The expected text ends in a space
  // because the loop adds one after each argument.
  EXPECT_EQ(inits, std::vector<std::string>{"100000001 ffeeddccbbaa99887766554433221100 http://h5.test:8080/ "});
}

}  // namespace

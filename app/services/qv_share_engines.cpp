#include "app/services/qv_share_engines.h"

#include <charconv>

#include "app/services/qv_stand_in.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/application.h"

namespace {

constexpr const char* kLog = "QVShareEngines";
constexpr const char* kWeiXinSource = "com.tencent.xin";
// The path of the URL with which the WeChat stand-in answers a send.
constexpr const char* kWeiXinRespPath = "sendresp";

struct Holder {
  std::shared_ptr<QVWXApi> wx = std::make_shared<QVStandInWXApi>();
  std::shared_ptr<QVTcWeiboClient> tc = std::make_shared<QVShareStandInTcEngine>();
  std::shared_ptr<QVSinaWeiboClient> sina = std::make_shared<QVStandInSinaWeiboClient>();
  std::shared_ptr<QVQQApi> qq = std::make_shared<QVStandInQQApi>();
  pf::Ref<pf::Object> wxDelegate;
};

std::shared_ptr<Holder> holder() {
  return pf::Singleton::shared<Holder>("QVShareEngines", [] { return std::make_shared<Holder>(); });
}

pf::Value answer(const std::string& service, const char* key) {
  return QVStandIn::answers(service).get(key);
}

bool answerFlag(const std::string& service, const char* key, bool fallback) {
  const pf::Value value = answer(service, key);
  // Only a missing answer takes the fallback; a configured false counts even when the fallback is
  // true.
  return value.isNil() ? fallback : value.boolValue();
}

int answerCode(const std::string& service, const char* key) {
  const pf::Value value = answer(service, key);
  // A missing code is 0, so an unconfigured WeChat send reports errCode=0.
  return value.isNil() ? 0 : value.intValue();
}

std::string answerText(const std::string& service, const char* key, const std::string& fallback) {
  const pf::Value value = answer(service, key);
  // The fallback also covers an answer that is there but isn't a string.
  return value.string() ? value.string()->utf8() : fallback;
}

pf::Value optionalData(const std::optional<pf::Data>& data) {
  return data ? pf::Value(*data) : pf::Value();
}

// What a library would send on the next turn of the main loop, not inside
// the call that asked for it.
void later(std::function<void()> task) { pf::MainLoop::main().post(std::move(task)); }

// The value of `key` in the query of `url` ("a=1&b=2" after the "?" or the
// "://"); nullopt without one.
std::optional<std::string> queryValue(const std::string& url, const std::string& key) {
  size_t start = url.find('?');
  if (start == std::string::npos) return std::nullopt;
  std::string query = url.substr(start + 1);
  size_t pos = 0;
  // The "<=" lets an empty query or a trailing "&" through as one empty item, which the "=" test
  // then skips.
  while (pos <= query.size()) {
    // min() turns "not found" into the end of the text. In "a=1&b=2" the first item ends at 3 and
    // the second starts at 4; that one ends at 7, and pos becomes 8, past the size, which ends the
    // loop.
    const size_t end = std::min(query.find('&', pos), query.size());
    const std::string item = query.substr(pos, end - pos);
    const size_t eq = item.find('=');
    // The first match wins. The item is split at its first "=", so later ones stay in the value,
    // and percent escapes are returned as they are.
    if (eq != std::string::npos && item.substr(0, eq) == key) return item.substr(eq + 1);
    pos = end + 1;
  }
  return std::nullopt;
}

std::string sinaOutcome() { return answerText("sinaWeibo", "login", "success"); }

}  // namespace

// ---- WeChat

bool QVStandInWXApi::registerApp(const std::string& appId) {
  QVStandIn::record("weixin", "registerApp", {pf::String(appId)});
  // Kept because sendReq uses it as the scheme of its answer URL; an app has to register before it
  // sends.
  appId_ = appId;
  return true;
}

bool QVStandInWXApi::handleOpenURL_delegate(const std::string& url,
                                            const pf::Ref<pf::Object>& delegate) {
  QVStandIn::record("weixin", "handleOpenURL_delegate",
                    {pf::String(url), delegate ? pf::Value(delegate) : pf::Value()});
  // A configured refusal returns before the delegate is looked at, so no response is told.
  if (!answerFlag("weixin", "handleOpenURL", true)) return false;
  // Our own answer to a send: "<app id>://sendresp?errCode=N".
  auto* receiver = dynamic_cast<QVWXApiDelegate*>(delegate.get());
  const size_t scheme = url.find("://");
  // With no suitable delegate or no "://" no response is made, yet the URL still counts as
  // handled.
  if (receiver && scheme != std::string::npos) {
    const std::string rest = url.substr(scheme + 3);
    QVWXBaseResp response;
    // rfind from position 0 tests the prefix only: "sendresp?errCode=0" matches, while the same
    // word further on doesn't.
    response.isSendMessageResp = rest.rfind(kWeiXinRespPath, 0) == 0;
    // A code that is not a number is told as a failure.
    const auto code = queryValue(url, "errCode");
    // Without an errCode the response keeps the value it was created with.
    if (code) {
      int value = 0;
      const auto [end, status] = std::from_chars(code->data(), code->data() + code->size(), value);
      // The number must use up the whole text: "-2" gives -2, but "12x" stops at the x and gives
      // -1. Empty text and a number too large for an int give -1 as well.
      response.errCode = status == std::errc() && end == code->data() + code->size() ? value : -1;
    }
    receiver->onResp(response);
  }
  return true;
}

bool QVStandInWXApi::isWXAppInstalled() {
  QVStandIn::record("weixin", "isWXAppInstalled");
  return answerFlag("weixin", "installed", true);
}

bool QVStandInWXApi::sendReq(const QVSendMessageToWXReq& request) {
  const auto& m = request.message;
  // The text flag wins over picture data, and "link" is whatever remains, even if no web page is
  // set.
  const char* kind = request.bText ? "text" : (m.imageData ? "picture" : "link");
  pf::Dictionary record;
  record.set("scene", request.scene);
  record.set("kind", kind);
  record.set("text", request.text);
  record.set("title", m.title);
  record.set("description", m.description);
  record.set("link", m.webpageUrl ? pf::Value(*m.webpageUrl) : pf::Value());
  record.set("thumb", optionalData(m.thumbData));
  record.set("picture", optionalData(m.imageData));
  QVStandIn::record("weixin", "sendReq", {record});
  // WeChat answers by opening us again with the outcome.
  const std::string url = appId_ + "://" + kWeiXinRespPath + "?errCode=" +
                          std::to_string(answerCode("weixin", "errCode"));
  later([url] {
    if (auto app = pf::Application::sharedApplication()) app->openURL_sourceApplication(url, kWeiXinSource);
  });
  // Says only that the request was taken; a configured error code arrives later with the URL.
  return true;
}

std::string QVStandInWXApi::getWXAppInstallUrl() {
  return answerText("weixin", "installURL", kDefaultInstallURL);
}

// ---- Tencent Weibo

bool QVShareStandInTcEngine::handleOpenURL(const std::string& url) {
  QVStandIn::record("tencentWeibo", "handleOpenURL", {pf::String(url)});
  return answerFlag("tencentWeibo", "handleOpenURL", true);
}

void QVShareStandInTcEngine::initWithAppKey_andSecret_andRedirectUrl(const std::string& appKey,
                                                                     const std::string& secret,
                                                                     const std::string& redirectUrl) {
  QVStandIn::record("tencentWeibo", "initWithAppKey_andSecret_andRedirectUrl",
                    {pf::String(appKey), pf::String(secret), pf::String(redirectUrl)});
}

void QVShareStandInTcEngine::logInWithDelegate_andRootController(
    const pf::Ref<pf::Object>& delegate, const pf::Ref<pf::ui::ViewController>& root) {
  QVStandIn::record("tencentWeibo", "logInWithDelegate_andRootController",
                    {root ? pf::Value(pf::Ref<pf::Object>(root)) : pf::Value()});
  authDelegate_ = delegate;
  const std::string outcome = answerText("tencentWeibo", "login", "success");
  // Set at once, so isAuthorized() is true before the delegate hears of it. A cancelled or refused
  // login leaves the earlier state as it was.
  if (outcome == "success") authorized_ = true;
  // A weak reference keeps the queued task from prolonging the delegate's life.
  pf::Weak<pf::Object> weak = delegate;
  later([weak, outcome] {
    auto target = weak.lock();
    auto* receiver = dynamic_cast<QVTcAuthDelegate*>(target.get());
    // Covers a delegate that is gone and one of another type, since casting a null pointer gives
    // null too.
    if (!receiver) return;
    if (outcome == "success") {
      receiver->DidAuthFinished();
    } else if (outcome == "cancel") {
      // Text other than "success" and "cancel" counts as a refusal.
      receiver->DidAuthCanceled();
    } else {
      receiver->DidAuthFailWithError(pf::Error{"tencentWeibo", 1, "authorisation refused"});
    }
  });
}

void QVShareStandInTcEngine::setAuthDelegate(const pf::Ref<pf::Object>& delegate) {
  QVStandIn::record("tencentWeibo", "setAuthDelegate");
  authDelegate_ = delegate;
}

bool QVShareStandInTcEngine::isAuthorized() {
  // Until a login succeeds or cancelAuth() runs, the configured flag decides, and it is read anew
  // on each call. From then on the stored value wins.
  return authorized_.value_or(answerFlag("tencentWeibo", "authorized", false));
}

void QVShareStandInTcEngine::cancelAuth() {
  QVStandIn::record("tencentWeibo", "cancelAuth");
  // Stored as false rather than cleared, so a configured "authorized" can't bring the permission
  // back.
  authorized_ = false;
}

int QVShareStandInTcEngine::requestWithParams_apiName_httpMethod_delegate(
    const pf::Dictionary& params, const std::string& apiName, const std::string& httpMethod,
    const pf::Ref<pf::Object>& delegate) {
  pf::Dictionary record;
  record.set("api", apiName);
  record.set("method", httpMethod);
  // Just these three parameters are recorded, with "pic" under the name "picture"; others passed
  // in `params` leave no trace.
  record.set("format", params.get("format"));
  record.set("content", params.get("content"));
  record.set("picture", params.get("pic"));
  QVStandIn::record("tencentWeibo", "requestWithParams_apiName_httpMethod_delegate", {record});
  // The same number goes to the caller and to the callback, which lets a delegate match replies to
  // requests. The callback is queued, so the caller has the number first.
  const int reqNo = ++lastRequest_;
  const bool fails = answerFlag("tencentWeibo", "requestFails", false);
  // The reply is looked up under the API name itself, so each API can have its own body, with a
  // common default for the rest.
  const std::string body = answerText("tencentWeibo", apiName.c_str(), kDefaultReply);
  pf::Weak<pf::Object> weak = delegate;
  later([weak, fails, body, reqNo] {
    auto target = weak.lock();
    auto* receiver = dynamic_cast<QVTcRequestDelegate*>(target.get());
    if (!receiver) return;
    // A configured failure wins over a configured reply body.
    if (fails) {
      receiver->didFailWithError_reqNo(pf::Error{"tencentWeibo", 2, "request failed"}, reqNo);
    } else {
      receiver->didReceiveRawData_reqNo(pf::Data::fromString(body), reqNo);
    }
  });
  return reqNo;
}

// ---- Sina Weibo

void QVStandInSinaWeiboClient::initWithAppKey_appSecret(const std::string& appKey,
                                                        const std::string& appSecret) {
  QVStandIn::record("sinaWeibo", "initWithAppKey_appSecret", {pf::String(appKey), pf::String(appSecret)});
}

void QVStandInSinaWeiboClient::setRedirectURI(const std::string& uri) {
  QVStandIn::record("sinaWeibo", "setRedirectURI", {pf::String(uri)});
}

void QVStandInSinaWeiboClient::setIsUserExclusive(bool exclusive) {
  QVStandIn::record("sinaWeibo", "setIsUserExclusive", {exclusive});
  userExclusive_ = exclusive;
}

void QVStandInSinaWeiboClient::setRootViewController(const pf::Ref<pf::ui::ViewController>& root) {
  QVStandIn::record("sinaWeibo", "setRootViewController",
                    {root ? pf::Value(pf::Ref<pf::Object>(root)) : pf::Value()});
}

void QVStandInSinaWeiboClient::setDelegate(const pf::Ref<pf::Object>& delegate) {
  QVStandIn::record("sinaWeibo", "setDelegate", {delegate ? pf::Value(delegate) : pf::Value()});
  delegate_ = delegate;
}

void QVStandInSinaWeiboClient::logIn() {
  QVStandIn::record("sinaWeibo", "logIn");
  const std::string outcome = sinaOutcome();
  // As with Tencent Weibo, the state changes before the delegate is told, and an outcome other
  // than "success" doesn't log out a user who was logged in.
  if (outcome == "success") loggedIn_ = true;
  // Taken now, so a delegate set after this call doesn't receive its outcome.
  pf::Weak<pf::Object> weak = delegate_;
  later([weak, outcome] {
    auto target = weak.lock();
    auto* receiver = dynamic_cast<QVSinaWeiboDelegate*>(target.get());
    if (!receiver) return;
    if (outcome == "success") {
      receiver->engineDidLogIn();
    } else if (outcome == "expired") {
      // Expiry has its own callback; text that is neither "success" nor "expired" ends as a
      // refused login.
      receiver->engineAuthorizeExpired();
    } else {
      receiver->engine_didFailToLogInWithError(pf::Error{"sinaWeibo", 1, "login refused"});
    }
  });
}

void QVStandInSinaWeiboClient::logOut() {
  QVStandIn::record("sinaWeibo", "logOut");
  // An explicit false outranks a configured "loggedIn" from here on.
  loggedIn_ = false;
  pf::Weak<pf::Object> weak = delegate_;
  // The delegate is told even if nobody was logged in.
  later([weak] {
    auto target = weak.lock();
    if (auto* receiver = dynamic_cast<QVSinaWeiboDelegate*>(target.get())) receiver->engineDidLogOut();
  });
}

bool QVStandInSinaWeiboClient::isLoggedIn() {
  // The configured flag counts only until the first successful login or a logout stores a value.
  return loggedIn_.value_or(answerFlag("sinaWeibo", "loggedIn", false));
}

void QVStandInSinaWeiboClient::sendWeiBoWithText_image(const std::optional<pf::String>& text,
                                                       const pf::Ref<pf::gfx::Image>& image) {
  pf::Dictionary record;
  record.set("text", text ? pf::Value(*text) : pf::Value());
  // Nil stands both for no image and for an image that yields no PNG data.
  record.set("picture", image ? optionalData(image->pngData()) : pf::Value());
  QVStandIn::record("sinaWeibo", "sendWeiBoWithText_image", {record});
  // A string here makes the post fail with that text as its message. A missing answer, or one of
  // another type, lets it succeed. The login state isn't consulted.
  const pf::Value error = answer("sinaWeibo", "postError");
  pf::Weak<pf::Object> weak = delegate_;
  later([weak, error] {
    auto target = weak.lock();
    auto* receiver = dynamic_cast<QVSinaWeiboDelegate*>(target.get());
    if (!receiver) return;
    if (error.string()) {
      receiver->engine_requestDidFailWithError(pf::Error{"sinaWeibo", 2, error.string()->utf8()});
    } else {
      receiver->engine_requestDidSucceedWithResult(pf::Dictionary{{"id", 1}});
    }
  });
}

void QVStandInSinaWeiboClient::deleteCookiesForURL(const std::string& url) {
  QVStandIn::record("sinaWeibo", "deleteCookiesForURL", {pf::String(url)});
}

// ---- QQ

namespace {

// Shared by both QQ sends, which differ in the recorded name and in the answer that holds their
// result.
int recordQQ(const char* name, const QVQQMessage& message, const char* resultKey) {
  // Indexed by the message kind, so the order must follow the enumerators' values, and a new kind
  // needs an entry here.
  const char* kinds[] = {"text", "news", "image"};
  pf::Dictionary record;
  record.set("kind", kinds[static_cast<int>(message.kind)]);
  record.set("text", message.text);
  record.set("title", message.title);
  record.set("description", message.description);
  record.set("link", message.url);
  record.set("preview", optionalData(message.previewImageData));
  record.set("picture", optionalData(message.imageData));
  QVStandIn::record("qq", name, {record});
  // The result goes straight back to the caller, 0 when none is configured; nothing is posted to a
  // delegate.
  return answerCode("qq", resultKey);
}

}  // namespace

// The delegate parameter has no name because it is neither kept nor recorded.
void QVStandInQQApi::registerWithAppId_delegate(const std::string& appId, const pf::Ref<pf::Object>&) {
  QVStandIn::record("qq", "registerWithAppId_delegate", {pf::String(appId)});
}

bool QVStandInQQApi::isQQInstalled() { return answerFlag("qq", "installed", true); }
bool QVStandInQQApi::isQQSupportApi() { return answerFlag("qq", "apiSupported", true); }
int QVStandInQQApi::sendReq(const QVQQMessage& message) { return recordQQ("sendReq", message, "result"); }
// Reads "qzoneResult" and not "result", so one of the two sends can fail while the other succeeds.
int QVStandInQQApi::sendReqToQZone(const QVQQMessage& message) {
  return recordQQ("sendReqToQZone", message, "qzoneResult");
}
std::string QVStandInQQApi::getQQInstallUrl() { return answerText("qq", "installURL", kDefaultInstallURL); }

// ---- The registered clients

std::shared_ptr<QVWXApi> qvWXApi() { return holder()->wx; }
void qvSetWXApi(const std::shared_ptr<QVWXApi>& api) {
  holder()->wx = api ? api : std::make_shared<QVStandInWXApi>();
}
std::shared_ptr<QVTcWeiboClient> qvTcEngine() { return holder()->tc; }
void qvSetTcEngine(const std::shared_ptr<QVTcWeiboClient>& engine) {
  holder()->tc = engine ? engine : std::make_shared<QVShareStandInTcEngine>();
}
std::shared_ptr<QVSinaWeiboClient> qvSinaWeiboClient() { return holder()->sina; }
void qvSetSinaWeiboClient(const std::shared_ptr<QVSinaWeiboClient>& client) {
  holder()->sina = client ? client : std::make_shared<QVStandInSinaWeiboClient>();
}
std::shared_ptr<QVQQApi> qvQQApi() { return holder()->qq; }
void qvSetQQApi(const std::shared_ptr<QVQQApi>& api) {
  holder()->qq = api ? api : std::make_shared<QVStandInQQApi>();
}
pf::Ref<pf::Object> qvWeiXinShareEngineManager() { return holder()->wxDelegate; }
void qvSetWeiXinShareEngineManager(const pf::Ref<pf::Object>& manager) {
  // Null is stored as it is, unlike in the setters above, so the getter can return an empty
  // reference.
  holder()->wxDelegate = manager;
  if (!manager) pf::logInfo(kLog, "WeChat answers go nowhere now");
}

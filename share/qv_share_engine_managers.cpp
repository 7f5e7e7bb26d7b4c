/*
 * Hands finished texts and message dictionaries to the clients of Sina Weibo, Tencent Weibo,
 * WeChat and QQ, through one shared manager for each. The two microblog managers set up their
 * client on first use and forward calls to it. The WeChat and QQ managers check for the installed
 * app before each send and otherwise show an install prompt, whose buttons come back to the
 * manager itself. Results go to a delegate that is locked before use and may be gone. The
 * dictionary keys must match those written by the share content builders.
 */
#include "share/qv_share_engine_managers.h"

#include "foundation/qv_utility.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/system/application.h"
#include "share/qv_share_content.h"

namespace {

constexpr const char* kLog = "QVShareEngines";
constexpr const char* kCancelTitle = "取消";
constexpr const char* kConfirmTitle = "确定";

// A missing key or a value of another type gives nullopt, so the message can go out without a
// picture. The data is copied because the pointer looks into the local value.
std::optional<pf::Data> dataOf(const pf::Dictionary& dic, const char* key) {
  const pf::Value value = dic.get(key);
  if (const pf::Data* data = value.data()) return *data;
  return std::nullopt;
}

// Stricter than the function of the same name in the share content: a value that is not a string
// gives "" and is not converted.
pf::String textOf(const pf::Dictionary& dic, const char* key) {
  const pf::Value value = dic.get(key);
  return value.string() ? *value.string() : pf::String();
}

// The order of the buttons matters: the handlers below take index 0 as cancel and index 1 as
// confirm.
void showInstallPrompt(const pf::Ref<pf::ui::AlertViewDelegate>& delegate, const char* message) {
  pf::ui::AlertView::alert(pf::String("提示"), pf::String(message), delegate, kCancelTitle, {kConfirmTitle})->show();
}

// Opens an install address; false when nothing could take it.
bool openInstallAddress(const std::string& url) {
  auto app = pf::Application::sharedApplication();
  // openURL is reached only with an application and an address that is not empty; its own answer
  // is then the result.
  return app && !url.empty() && app->openURL(url);
}

}  // namespace

// ---- Sina Weibo

pf::Ref<QVShareSinaWeiBoManager> QVShareSinaWeiBoManager::defaultSinaWeiBoManager() {
  return pf::Singleton::shared<QVShareSinaWeiBoManager>("QVSinaWeiBoManager.share",
                                                        [] { return pf::make<QVShareSinaWeiBoManager>(); });
}

// Runs its setup once; later calls return at the first line. The redirect address is therefore the
// one configured at first use, whereas share links read the host each time.
void QVShareSinaWeiBoManager::initInternalAuthEngine() {
  if (engine_) return;
  engine_ = qvSinaWeiboClient();
  engine_->initWithAppKey_appSecret(kAppKey, kAppSecret);
  engine_->setRedirectURI(QVShareRedirectURL());
  engine_->setIsUserExclusive(false);
  iEngineDic_.set(kEngineKey, pf::String("QVSinaWeiboClient"));
}

// The other methods reach the client through here, so any of them may be the first call and no
// separate setup is needed.
std::shared_ptr<QVSinaWeiboClient> QVShareSinaWeiBoManager::iSinaEngine() {
  initInternalAuthEngine();
  return engine_;
}

void QVShareSinaWeiBoManager::setRootViewController(const pf::Ref<pf::ui::ViewController>& root) {
  iSinaEngine()->setRootViewController(root);
}

void QVShareSinaWeiBoManager::setDelegate(const pf::Ref<pf::Object>& delegate) {
  iSinaEngine()->setDelegate(delegate);
}

void QVShareSinaWeiBoManager::logIn() { iSinaEngine()->logIn(); }

void QVShareSinaWeiBoManager::logOut() {
  auto engine = iSinaEngine();
  if (engine->isLoggedIn()) engine->logOut();
  // Done even when no one is logged in, so that a web session left in the cookies does not carry
  // over to the next authorization page.
  engine->deleteCookiesForURL(kAuthorizeURL);
}

bool QVShareSinaWeiBoManager::isLoggedIn() { return iSinaEngine()->isLoggedIn(); }

void QVShareSinaWeiBoManager::sendWeiBoWithText_image(const std::optional<pf::String>& text,
                                                      const pf::Ref<pf::gfx::Image>& image) {
  iSinaEngine()->sendWeiBoWithText_image(text, image);
}

// ---- Tencent Weibo

pf::Ref<QVShareAuthTcEngineManager> QVShareAuthTcEngineManager::defaultInstance() {
  return pf::Singleton::shared<QVShareAuthTcEngineManager>("QVAuthTcEngineManager.share",
                                                           [] { return pf::make<QVShareAuthTcEngineManager>(); });
}

// The same one-time setup as for Sina, except that the redirect address goes in together with the
// keys.
void QVShareAuthTcEngineManager::initInternalAuthEngine() {
  if (engine_) return;
  engine_ = qvTcEngine();
  engine_->initWithAppKey_andSecret_andRedirectUrl(kAppKey, kAppSecret, QVShareRedirectURL());
  iEngineDic_.set(kEngineKey, pf::String("QVTcWeiboClient"));
}

std::shared_ptr<QVTcWeiboClient> QVShareAuthTcEngineManager::client() {
  initInternalAuthEngine();
  return engine_;
}

void QVShareAuthTcEngineManager::onLoginWithDelegate_andRootController(
    const pf::Ref<pf::Object>& delegate, const pf::Ref<pf::ui::ViewController>& root) {
  client()->logInWithDelegate_andRootController(delegate, root);
}

bool QVShareAuthTcEngineManager::isAuthorized() { return client()->isAuthorized(); }
void QVShareAuthTcEngineManager::cancelAuth() { client()->cancelAuth(); }

// Differs from the text variant below only in the API name, so the caller must choose the method
// that fits its parameters. The delegate belongs to this one request, apart from the one set by
// setAuthDelegate.
void QVShareAuthTcEngineManager::postWeiBoWithParams_delegate(const pf::Dictionary& params,
                                                             const pf::Ref<pf::Object>& delegate) {
  client()->requestWithParams_apiName_httpMethod_delegate(params, kPictureAPI, "POST", delegate);
}

void QVShareAuthTcEngineManager::postTecentTextWeiboWithParams_delegate(const pf::Dictionary& params,
                                                                       const pf::Ref<pf::Object>& delegate) {
  client()->requestWithParams_apiName_httpMethod_delegate(params, kTextAPI, "POST", delegate);
}

void QVShareAuthTcEngineManager::setAuthDelegate(const pf::Ref<pf::Object>& delegate) {
  client()->setAuthDelegate(delegate);
}

// ---- WeChat

pf::Ref<QVShareWeiXinShareEngineManager> QVShareWeiXinShareEngineManager::sharedQVWeiXinShareEngineManager() {
  return pf::Singleton::shared<QVShareWeiXinShareEngineManager>(
      "QVWeiXinShareEngineManager.share", [] { return pf::make<QVShareWeiXinShareEngineManager>(); });
}

// Index 0 goes to a chat and any other index to the timeline. The link and picture methods below
// set the scene for 0 and 1 only and otherwise leave the request's default.
void QVShareWeiXinShareEngineManager::sendWeiXinShareContent_index(const pf::String& text, int index) {
  auto api = qvWXApi();
  // Tested before anything is built. After the prompt the method just returns, and the delegate
  // hears of it through the alert's buttons.
  if (!api->isWXAppInstalled()) {
    showNoWXAppMessage();
    return;
  }
  QVSendMessageToWXReq request;
  request.bText = true;
  request.text = text;
  request.scene = index == 0 ? WXSceneSession : WXSceneTimeline;
  // The outcome is not known at this point; it arrives later in onResp.
  api->sendReq(request);
}

void QVShareWeiXinShareEngineManager::sendLinkMessageWithDictionary_index(const pf::Dictionary& dic, int index) {
  auto api = qvWXApi();
  if (!api->isWXAppInstalled()) {
    showNoWXAppMessage();
    return;
  }
  QVSendMessageToWXReq request;
  request.message.title = textOf(dic, "title");
  request.message.description = textOf(dic, "shareContent");
  request.message.thumbData = dataOf(dic, "picUrl");
  request.message.webpageUrl = textOf(dic, "url");
  if (index == 0) request.scene = WXSceneSession;
  if (index == 1) request.scene = WXSceneTimeline;
  api->sendReq(request);
}

void QVShareWeiXinShareEngineManager::sendPicWithDictionary_index(const pf::Dictionary& dic, int index) {
  auto api = qvWXApi();
  if (!api->isWXAppInstalled()) {
    showNoWXAppMessage();
    return;
  }
  QVSendMessageToWXReq request;
  request.text = textOf(dic, "title");
  request.message.title = textOf(dic, "title");
  request.message.description = textOf(dic, "shareContent");
  request.message.thumbData = dataOf(dic, "picUrl");
  // Unlike the thumbnail, a missing picture becomes empty data here instead of staying absent.
  request.message.imageData = dataOf(dic, "PicImageUrl").value_or(pf::Data());
  if (index == 0) request.scene = WXSceneSession;
  if (index == 1) request.scene = WXSceneTimeline;
  api->sendReq(request);
}

void QVShareWeiXinShareEngineManager::showNoWXAppMessage() {
  showInstallPrompt(self<QVShareWeiXinShareEngineManager>(), kNoAppMessage);
}

// Passes itself as the delegate, so a WeChat response carried by the address comes back through
// onResp.
bool QVShareWeiXinShareEngineManager::handleOpenURL(const std::string& url) {
  return qvWXApi()->handleOpenURL_delegate(url, self());
}

// Responses to anything but a sent message are ignored. Code 0 shows the success tip, -2 the
// cancelled tip and any other code the failure tip. The delegate then gets the raw code, so it can
// tell failures apart that share a tip.
void QVShareWeiXinShareEngineManager::onResp(const QVWXBaseResp& response) {
  if (!response.isSendMessageResp) return;
  if (response.errCode == 0) {
    QVUtility::showMakeSureTip(kQVShareSucceededTip);
  } else if (response.errCode == -2) {
    QVUtility::showMakeSureTip(kQVShareCancelledTip);
  } else {
    QVUtility::showMakeSureTip(kQVShareFailedTip);
  }
  if (auto delegate = delegate_.lock()) delegate->weixinShareDidFinishedWithErrorCode(response.errCode);
}

void QVShareWeiXinShareEngineManager::alertView_clickedButtonAtIndex(pf::ui::AlertView&, int64_t index) {
  if (index == 0) {
    QVUtility::showMakeSureTip(kQVShareNotFinishedTip);
    if (auto delegate = delegate_.lock()) delegate->weixinShareDidCancelAndFailureMessageDidShown();
  } else if (index == 1) {
    // The delegate is told that the store was opened only when the address was really taken;
    // otherwise the method ends without a call.
    if (!openInstallAddress(qvWXApi()->getWXAppInstallUrl())) return;
    if (auto delegate = delegate_.lock()) delegate->userDidOpenWeixinInAppStore();
  }
}

// ---- QQ

pf::Ref<QVQQEngineManager> QVQQEngineManager::sharedQQShareEngineManager() {
  return pf::Singleton::shared<QVQQEngineManager>("QVQQEngineManager.share",
                                                  [] { return pf::make<QVQQEngineManager>(); });
}

// Registers the app id with this manager as delegate, which must come before the first send.
bool QVQQEngineManager::init() {
  qvQQApi()->registerWithAppId_delegate(kAppId, self());
  return true;
}

// The login callbacks only log; sharing does not wait for them or depend on them.
void QVQQEngineManager::tencentDidLogin() { pf::logInfo(kLog, "pass"); }
void QVQQEngineManager::tencentDidNotLogin(bool) { pf::logInfo(kLog, "tencentDidNotLogin"); }
void QVQQEngineManager::tencentDidNotNetWork() { pf::logInfo(kLog, "tencentDidNotNetWork"); }

// Not a plain query, since a failed test also shows a prompt. Installation is tested first, so a
// missing app brings one prompt and not two.
bool QVQQEngineManager::canShare() {
  auto api = qvQQApi();
  if (!api->isQQInstalled()) {
    showNoQQAppMessage();
    return false;
  }
  if (!api->isQQSupportApi()) {
    showNoQQApiMessage();
    return false;
  }
  return true;
}

// When sharing is impossible the delegate is not called here but from the alert's buttons.
// Otherwise it gets the code returned by the send call itself, at once, for QQ and QZone alike.
void QVQQEngineManager::send(const QVQQMessage& message, bool toQZone) {
  if (!canShare()) return;
  auto api = qvQQApi();
  const int code = toQZone ? api->sendReqToQZone(message) : api->sendReq(message);
  if (auto delegate = iDelegate_.lock()) delegate->QQShareDidFinishedWithErrorCode(code);
}

void QVQQEngineManager::sendQQShareContent(const pf::String& text) {
  QVQQMessage message;
  message.kind = QVQQMessageKind::Text;
  // Cut with QVShareCut so that the limit does not split a surrogate pair.
  message.text = QVShareCut(text, kTextLimit);
  send(message, false);
}

void QVQQEngineManager::sendQQNewsWithDictionary(const pf::Dictionary& dic) {
  QVQQMessage message;
  message.kind = QVQQMessageKind::News;
  message.url = textOf(dic, "qqurl");
  message.title = QVShareCut(textOf(dic, "qqtitle"), kTitleLimit);
  message.description = QVShareCut(textOf(dic, "qqshareContent"), kDescriptionLimit);
  message.previewImageData = dataOf(dic, "qqpicUrl");
  send(message, false);
}

void QVQQEngineManager::sendQQPicWithDictionary(const pf::Dictionary& dic) {
  QVQQMessage message;
  message.kind = QVQQMessageKind::Image;
  message.imageData = dataOf(dic, "qqpicUrl");
  // The same bytes serve as picture and preview, as the dictionary has only one picture key.
  message.previewImageData = message.imageData;
  message.title = QVShareCut(textOf(dic, "qqtitle"), kTitleLimit);
  message.description = QVShareCut(textOf(dic, "qqshareContent"), kDescriptionLimit);
  send(message, false);
}

// Title and description go out uncut, unlike in the QQ methods above; the limits for passages and
// notes are applied where the QZone message is built.
void QVQQEngineManager::sendQQZoneNewsWithDictionary(const pf::Dictionary& dic) {
  QVQQMessage message;
  message.kind = QVQQMessageKind::News;
  message.url = textOf(dic, "qqurl");
  message.title = textOf(dic, "qqtitle");
  message.description = textOf(dic, "qqshareContent");
  message.previewImageData = dataOf(dic, "qqpicUrl");
  send(message, true);
}

// Both prompts report to the same handler, so confirming leads to the install address whether QQ
// is missing or lacks the API.
void QVQQEngineManager::showNoQQAppMessage() { showInstallPrompt(self<QVQQEngineManager>(), kNoAppMessage); }
void QVQQEngineManager::showNoQQApiMessage() { showInstallPrompt(self<QVQQEngineManager>(), kNoApiMessage); }

// Works as the WeChat handler does: cancelling shows the tip and then tells the delegate, and
// confirming tells it only after the address has opened.
void QVQQEngineManager::alertView_clickedButtonAtIndex(pf::ui::AlertView&, int64_t index) {
  if (index == 0) {
    QVUtility::showMakeSureTip(kQVShareNotFinishedTip);
    if (auto delegate = iDelegate_.lock()) delegate->QQShareDidCancelAndFailureMessageDidShown();
  } else if (index == 1) {
    if (!openInstallAddress(qvQQApi()->getQQInstallUrl())) return;
    if (auto delegate = iDelegate_.lock()) delegate->userDidOpenQQInAppStore();
  }
}

/*
 * Carries one share from the sheet's tap to its outcome. Opening a share fills the members that
 * every later step reads: the item for finished messages, the raw dictionary for the compose page,
 * the source and the weak delegate. The tapped index is stored as the share mode, and the login
 * callbacks and result records read it back later, so it must be set before any engine is called.
 * The two microblog modes end in a presented compose page, possibly after a login, while the other
 * four hand messages straight to an engine manager.
 */
#include "share/qv_share_view.h"

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_utility.h"
#include "platform/core/logger.h"
#include "platform/ui/view_controller.h"

namespace {

constexpr const char* kLog = "QVShareView";

// The targets in the sheet's order: caption and picture key.
constexpr const char* kTargetTitles[] = {"新浪微博", "腾讯微博", "微信好友", "微信朋友圈", "QQ好友", "QQ空间"};
constexpr const char* kTargetImages[] = {"IPHONE_SHARE_SINA",    "IPHONE_SHARE_TENCENT", "IPHONE_SHARE_WEIXIN",
                                         "IPHONE_SHARE_FRIENDS", "IPHONE_SHARE_QQ",      "IPHONE_SHARE_QQSPACE"};
// Both tables need this many entries in the order of the kQVShareMode values, because the tapped
// index is used as the mode unchanged: index 4 is the QQ caption, the QQ picture and
// kQVShareModeQQ.
constexpr int kTargetCount = 6;

// "type" of a result's click record, by mode 2 to 5.
const char* targetWord(int mode) {
  switch (mode) {
    case kQVShareModeWeiXin: return "weixin";
    case kQVShareModeWeiXinFriends: return "weixinfriends";
    case kQVShareModeQQ: return "qq";
    case kQVShareModeQZone: return "qzone";
    // The microblog modes 0 and 1 end here; their outcomes are shown as tips or logged and make no
    // click record.
    default: return nullptr;
  }
}

}  // namespace

void QVShareView::showShareViewWithDic_delegate_from(const pf::Dictionary& dic, const pf::Ref<pf::Object>& delegate,
                                                     int from) {
  item_ = QVShareItem::fromDictionary(dic, from);
  // Kept whole beside the parsed item, since the compose page receives the dictionary itself as
  // "shareDic".
  dataDic_ = dic;
  iDelegate_ = delegate;
  iShareSource_ = from;

  std::vector<pf::String> titles;
  std::vector<std::string> images;
  for (int i = 0; i < kTargetCount; ++i) {
    titles.emplace_back(kTargetTitles[i]);
    images.emplace_back(kTargetImages[i]);
  }
  auto sheet = QVActivitySheet::sheetWithTitle_delegate_cancelButtonTitle_ShareButtonTitles_withShareButtonImagesName(
      pf::String(kSheetTitle), pf::Weak<QVActivitySheetDelegate>(self<QVShareView>()), pf::String(kCancelTitle),
      titles, images);
  if (!sheet) return;
  // The member is weak, so the local reference keeps the sheet alive until it is on the window.
  sheet_ = sheet;
  sheet->showInView(nullptr);
}

void QVShareView::didClickOnImageIndex(int64_t index) {
  // Tested at 64 bits before the narrowing cast; a rejected index leaves the earlier mode
  // untouched.
  if (index < 0 || index >= kTargetCount) return;
  // Stored before the branches, because a login may finish much later and then continues with this
  // mode.
  iShareMode_ = static_cast<int>(index);
  auto me = self<QVShareView>();
  switch (iShareMode_) {
    case kQVShareModeSina: {
      auto sina = QVShareSinaWeiBoManager::defaultSinaWeiBoManager();
      if (sina->isLoggedIn()) {
        sendWeiboBy_ShareMode(iShareSource_, kQVShareModeSina);
      } else {
        // The delegate is set before logIn, so the outcome finds its way back to engineDidLogIn or
        // the failure tip.
        sina->setDelegate(me);
        sina->logIn();
      }
      return;
    }
    case kQVShareModeTencent: {
      auto tencent = QVShareAuthTcEngineManager::defaultInstance();
      if (tencent->isAuthorized()) {
        sendWeiboBy_ShareMode(iShareSource_, kQVShareModeTencent);
      } else {
        // A delegate that is gone, or is not a view controller, makes the root controller null
        // here.
        tencent->onLoginWithDelegate_andRootController(me, pf::cast<pf::ui::ViewController>(iDelegate_.lock()));
      }
      return;
    }
    // The range check above leaves modes 2 to 5 for this branch.
    default: sendMessages();
  }
}

void QVShareView::sendMessages() {
  auto me = self<QVShareView>();
  const auto sends = QVShareMessagesFor(item_, iShareMode_);
  // With nothing to send, no manager has its delegate replaced.
  if (sends.empty()) return;
  // WeChat's scene: 2 - 2 = 0 for a chat, 3 - 2 = 1 for moments. The QQ branch does not use it.
  const int index = iShareMode_ - kQVShareModeWeiXin;
  using Call = QVShareSend::Call;
  if (iShareMode_ == kQVShareModeWeiXin || iShareMode_ == kQVShareModeWeiXinFriends) {
    auto weixin = QVShareWeiXinShareEngineManager::sharedQVWeiXinShareEngineManager();
    weixin->setDelegate(pf::Weak<QVWeiXinShareEngineDelegate>(me));
    // One share may need several sends, made in list order: source 5 sends WeChat a picture and
    // then a link.
    for (const auto& s : sends) {
      if (s.call == Call::WeiXinText) weixin->sendWeiXinShareContent_index(s.text, index);
      if (s.call == Call::WeiXinLink) weixin->sendLinkMessageWithDictionary_index(s.message, index);
      if (s.call == Call::WeiXinPicture) weixin->sendPicWithDictionary_index(s.message, index);
    }
    return;
  }
  auto qq = QVQQEngineManager::sharedQQShareEngineManager();
  qq->setIDelegate(pf::Weak<QVQQShareEngineDelegate>(me));
  for (const auto& s : sends) {
    if (s.call == Call::QQText) qq->sendQQShareContent(s.text);
    if (s.call == Call::QQNews) qq->sendQQNewsWithDictionary(s.message);
    if (s.call == Call::QQPicture) qq->sendQQPicWithDictionary(s.message);
    if (s.call == Call::QZoneNews) qq->sendQQZoneNewsWithDictionary(s.message);
  }
}

void QVShareView::sendWeiboBy_ShareMode(int source, int mode) {
  // Locked once into a strong reference, so the screen cannot vanish between the check and the
  // presentation.
  auto delegate = pf::cast<pf::ui::ViewController>(iDelegate_.lock());
  if (!delegate) {
    pf::logInfo(kLog, "no screen to compose the microblog over");
    return;
  }
  pf::Dictionary parameters{{"shareMode", mode}, {"shareSource", source}, {"shareDic", dataDic_}};
  // Made by name, so this code needs no compose page header; a null result is logged and ends the
  // share.
  auto compose = QVControllerManager::shareManager()->controllerWithClassName_parameter(kSendWeiboClassName,
                                                                                       parameters);
  if (!compose) {
    pf::logWarning(kLog, "no compose page (%@) in this build", kSendWeiboClassName);
    return;
  }
  delegate->presentViewController_animated_completion(compose, true, nullptr);
}

// For QQ and QZone, code 0 counts as success and any other code as failure, so a QZone code of 3
// is stored as a failure. For WeChat the empty optional leaves the status out of the record.
pf::Dictionary QVShareView::clickRecordForMode(int mode, int code) const {
  // Only QQ and QZone tell how the share went.
  const bool toQQ = mode == kQVShareModeQQ || mode == kQVShareModeQZone;
  return QVShareClickRecord(item_, targetWord(mode), toQQ ? std::optional<bool>(code == 0) : std::nullopt);
}

void QVShareView::weixinShareDidFinishedWithErrorCode(int code) {
  // A share cancelled or failed in WeChat leaves no record.
  if (code != 0) return;
  QVNavigation::saveQVClickDataDic(clickRecordForMode(iShareMode_, code));
}

// Unlike WeChat's, a non-zero code is recorded too, as a failed share.
void QVShareView::QQShareDidFinishedWithErrorCode(int code) {
  QVNavigation::saveQVClickDataDic(clickRecordForMode(iShareMode_, code));
}

void QVShareView::engineAlreadyLoggedIn() {
  if (QVShareSinaWeiBoManager::defaultSinaWeiBoManager()->iSinaEngine()->isUserExclusive()) {
    QVUtility::showMakeSureTip("请先注销！");
  }
}

// Resumes the choice that had to wait for the login, with the source and mode kept since then.
void QVShareView::engineDidLogIn() { sendWeiboBy_ShareMode(iShareSource_, iShareMode_); }

void QVShareView::engine_didFailToLogInWithError(const pf::Error& error) {
  pf::logInfo(kLog, "didFailToLogInWithError: %@", error.message);
  QVUtility::showMakeSureTip("新浪微博登录失败！");
}

void QVShareView::engineNotAuthorized() { pf::logInfo(kLog, "engineNotAuthorized!!!"); }

void QVShareView::engineAuthorizeExpired() { QVUtility::showMakeSureTip("新浪微博授权过期，请重新登录！"); }

void QVShareView::engine_requestDidFailWithError(const pf::Error& error) {
  pf::logInfo(kLog, "Sina Weibo post failed: %@", error.message);
  QVUtility::showMakeSureTip("分享新浪微博失败！");
}

void QVShareView::engine_requestDidSucceedWithResult(const pf::Value&) {
  QVUtility::showMakeSureTip("分享新浪微博成功！");
}

void QVShareView::DidAuthFinished() { sendWeiboBy_ShareMode(iShareSource_, iShareMode_); }

void QVShareView::DidAuthFailWithError(const pf::Error& error) {
  pf::logInfo(kLog, "Tencent Weibo authorisation failed: %@", error.message);
}

// A refresh does not reopen the compose page; DidAuthFinished is the callback that does.
void QVShareView::DidAuthRefreshed() { pf::logInfo(kLog, "Tencent Weibo authorisation refreshed"); }

void QVShareView::didReceiveRawData_reqNo(const pf::Data&, int) { QVUtility::showMakeSureTip("分享腾讯微博成功！"); }

void QVShareView::didFailWithError_reqNo(const pf::Error&, int) { QVUtility::showMakeSureTip("分享腾讯微博失败！"); }

// The object is returned even when no sheet could be made, so a non-null result does not prove
// that a sheet is showing.
pf::Ref<pf::Object> QVShareViewService::showShareViewWithDic_delegate_from(const pf::Dictionary& dic,
                                                                          const pf::Ref<pf::Object>& delegate,
                                                                          int from) {
  auto share = pf::make<QVShareView>();
  share->showShareViewWithDic_delegate_from(dic, delegate, from);
  return share;
}

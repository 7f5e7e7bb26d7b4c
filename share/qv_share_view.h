// QVShareView: the object behind every share of the application (not a
// view, despite its name). A screen that shares builds a share dictionary
// ("content", "shareImage", "productId", "bookName", "bookDesc",
// "bookNote"), picks a share source (QVShareSource) and asks the router
// for a share (QVNavigation::openShareThirdPlatViewWithDic_delegate_from),
// which makes one of these and shows the sheet of six targets at once.
//
// The chosen target decides the road:
//   Sina Weibo, Tencent Weibo  a login when needed, then the compose page
//                              ("QVSendWeiboViewController", made by class
//                              name with "shareMode", "shareSource" and
//                              "shareDic") presented over the delegate;
//   WeChat chat and moments,   the finished message goes to the engine
//   QQ, QZone                  manager at once (QVShareMessagesFor); their
//                              results come back here and are stored as
//                              click records ("shareWeibo").
//
// Ownership: the sharing screen keeps the returned object (its shareView)
// as long as a result may arrive; the sheet, the managers and the clients
// hold it only weakly. The delegate (a view controller) is held weakly too.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/screens/qv_neighbour_services.h"
#include "app/services/qv_share_engines.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "share/qv_activity_sheet.h"
#include "share/qv_share_content.h"
#include "share/qv_share_engine_managers.h"

// Adopted by screens that can open the compose page themselves; the share
// controller presents it itself and does not call this.
class QVShareViewDelegate {
 public:
  virtual ~QVShareViewDelegate() = default;
  virtual void showSendShareViewController_ShareMode_WithDictionary(int source, int mode, const pf::Dictionary& dic) {}
};

class QVShareView : public pf::Object,
                    public QVActivitySheetDelegate,
                    public QVWeiXinShareEngineDelegate,
                    public QVQQShareEngineDelegate,
                    public QVSinaWeiboDelegate,
                    public QVTcAuthDelegate,
                    public QVTcRequestDelegate {
 public:
  static constexpr const char* kSendWeiboClassName = "QVSendWeiboViewController";
  static constexpr const char* kSheetTitle = "分享到";
  static constexpr const char* kCancelTitle = "取消";

  std::string className() const override { return "QVShareView"; }

  // Takes the dictionary's six keys (a missing text reads as ""), keeps the
  // dictionary, the delegate and the source, and shows the sheet on the
  // application's window.
  void showShareViewWithDic_delegate_from(const pf::Dictionary& dic, const pf::Ref<pf::Object>& delegate, int from);

  // The sheet's answer: the target's index; above 5 nothing happens.
  void didClickOnImageIndex(int64_t index) override;
  // Presents the compose page over the delegate; nothing when it is gone
  // or is not a view controller.
  void sendWeiboBy_ShareMode(int source, int mode);

  // Results of the engine managers.
  void weixinShareDidFinishedWithErrorCode(int code) override;
  void QQShareDidFinishedWithErrorCode(int code) override;
  void weixinShareDidCancelAndFailureMessageDidShown() override {}
  void userDidOpenWeixinInAppStore() override {}
  void QQShareDidCancelAndFailureMessageDidShown() override {}
  void userDidOpenQQInAppStore() override {}

  // Sina Weibo, while this is the client's delegate (a login from the sheet).
  void engineAlreadyLoggedIn() override;
  void engineDidLogIn() override;
  void engine_didFailToLogInWithError(const pf::Error& error) override;
  void engineDidLogOut() override {}
  void engineNotAuthorized() override;
  void engineAuthorizeExpired() override;
  void engine_requestDidFailWithError(const pf::Error& error) override;
  void engine_requestDidSucceedWithResult(const pf::Value& result) override;
  // Tencent Weibo's authorisation and requests.
  void DidAuthFinished() override;
  void DidAuthCanceled() override {}
  void DidAuthFailWithError(const pf::Error& error) override;
  void DidAuthRefreshed() override;
  void DidAuthRefreshFail(const pf::Error& error) override {}
  void didReceiveRawData_reqNo(const pf::Data& data, int reqNo) override;
  void didFailWithError_reqNo(const pf::Error& error, int reqNo) override;

  pf::Weak<pf::Object> iDelegate() const { return iDelegate_; }
  int iShareSource() const { return iShareSource_; }
  int iShareMode() const { return iShareMode_; }
  const pf::String& iShareContent() const { return item_.content; }
  const pf::Ref<pf::gfx::Image>& iShareImage() const { return item_.image; }
  const pf::String& iProductId() const { return item_.productId; }
  const pf::String& iBookName() const { return item_.bookName; }
  const pf::String& iDesc() const { return item_.desc; }
  const pf::String& iNoteContent() const { return item_.note; }
  const pf::Dictionary& dataDic() const { return dataDic_; }
  // The sheet while it is shown (tests, pictures).
  pf::Ref<QVActivitySheet> sheet() const { return sheet_.lock(); }

  // The click record of a result of `mode` (2 to 5); "shareStatus" only for
  // QQ and QZone.
  pf::Dictionary clickRecordForMode(int mode, int code) const;

 private:
  void sendMessages();
  pf::Weak<pf::Object> iDelegate_;
  int iShareSource_ = 0;
  int iShareMode_ = 0;
  QVShareItem item_;
  pf::Dictionary dataDic_;
  pf::Weak<QVActivitySheet> sheet_;
};

// The router's share service: a new QVShareView per share.
class QVShareViewService : public QVShareService {
 public:
  pf::Ref<pf::Object> showShareViewWithDic_delegate_from(const pf::Dictionary& dic,
                                                         const pf::Ref<pf::Object>& delegate, int from) override;
};

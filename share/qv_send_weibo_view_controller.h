// QVSendWeiboViewController: the page on which a share to Sina Weibo or
// Tencent Weibo is finished. It shows what is shared (the passage, or the
// book with its cover, title and description) under a remark field, posts
// the text composed from the remark and the item (QVSendWeiboText) with the
// share picture through the microblog's engine manager, tells the result,
// stores a click record ("shareWeibo", type "sina" or "qqWeibo") and closes.
//
// The share controller presents it over the sharing screen once the
// microblog is logged in (made by class name with "shareMode",
// "shareSource" and "shareDic"); a screen may push it instead. Its own
// "返回" and a success close it the way it came: dismissed when presented,
// popped when pushed.
//
// What the user typed survives a failed send: the field keeps it and the
// send button comes back, so the same remark can go again. While a post is
// under way the send button is off, so it goes once.
// The page is the microblog clients' delegate from its first send on; they
// hold it weakly. Main thread only.
#pragma once

#include "app/screens/qv_table_view_controller.h"
#include "app/services/qv_share_engines.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_view.h"
#include "share/qv_share_content.h"

class QVSendWeiboViewController : public QVTableViewController,
                                  public pf::ui::TextViewDelegate,
                                  public QVSinaWeiboDelegate,
                                  public QVTcAuthDelegate,
                                  public QVTcRequestDelegate {
 public:
  static constexpr const char* kDefaultBookDesc = "这本书不错，推荐给你。";
  static constexpr const char* kSinaSucceededTip = "分享新浪微博成功！";
  static constexpr const char* kSinaFailedTip = "分享新浪微博失败！";
  static constexpr const char* kTencentSucceededTip = "分享腾讯微博成功！";
  static constexpr const char* kTencentFailedTip = "分享腾讯微博失败！";
  static constexpr const char* kTooOftenTip = "分享过于频繁，请稍后再试";
  static constexpr const char* kDuplicateMessage = "prevent duplicate publication";

  std::string className() const override { return "QVSendWeiboViewController"; }
  void viewDidLoad() override;

  // Set before the page shows (by key path when made by class name).
  int shareMode() const { return shareMode_; }
  void setShareMode(int mode) { shareMode_ = mode; }
  int shareSource() const { return shareSource_; }
  void setShareSource(int source) { shareSource_ = source; }
  const pf::Dictionary& shareDic() const { return shareDic_; }
  void setShareDic(const pf::Dictionary& dic) { shareDic_ = dic; }

  // Copied from the dictionary when the view loads ("" when missing).
  const pf::String& iShareContent() const { return item_.content; }
  const pf::String& iProductId() const { return item_.productId; }
  const pf::String& iBookName() const { return item_.bookName; }
  const pf::String& iDesc() const { return item_.desc; }
  const pf::String& iNoteContent() const { return item_.note; }
  const pf::Ref<pf::gfx::Image>& iShareImage() const { return item_.image; }

  const pf::Ref<pf::ui::TextView>& iContentTextView() const { return iContentTextView_; }
  const pf::Ref<pf::ui::Button>& sendButton() const { return sendButton_; }
  const pf::Ref<pf::ui::Button>& backButton() const { return backButton_; }
  // The shared passage (sources 0, 1, 4, 7) or the book box (2, 3, 5, 6).
  const pf::Ref<pf::ui::TextView>& sharedTextView() const { return sharedTextView_; }
  const pf::Ref<pf::ui::View>& bookBox() const { return bookBox_; }

  // The send button's action: composes the post and sends it.
  void sendWeibo();
  void hideKeyBoard();
  // Closes the page the way it came.
  void goBackHistory();
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  void textViewDidBeginEditing(pf::ui::TextView& view) override;
  void textViewDidEndEditing(pf::ui::TextView& view) override;

  // -- Sina Weibo.
  void engineAlreadyLoggedIn() override;
  void engineDidLogIn() override;
  void engine_didFailToLogInWithError(const pf::Error& error) override;
  void engineNotAuthorized() override;
  void engineAuthorizeExpired() override;
  void engine_requestDidFailWithError(const pf::Error& error) override;
  void engine_requestDidSucceedWithResult(const pf::Value& result) override;
  // -- Tencent Weibo.
  void DidAuthFinished() override;
  void didReceiveRawData_reqNo(const pf::Data& data, int reqNo) override;
  void didFailWithError_reqNo(const pf::Error& error, int reqNo) override;

 private:
  void initBackgroundView();
  void initWeiboTextView();
  void initDetailContent();
  void initBookBox(double top);
  // After a post: the loading picture goes; a failure brings the send
  // button back, a success closes the page. Both are recorded.
  void finishPost(const char* tip, bool succeeded, const char* type);
  void recordResult(bool succeeded, const char* type);

  int shareMode_ = 0;
  int shareSource_ = 0;
  pf::Dictionary shareDic_;
  QVShareItem item_;
  pf::Ref<pf::ui::View> backgroundView_;
  pf::Ref<pf::ui::View> header_;
  pf::Ref<pf::ui::Button> backButton_;
  pf::Ref<pf::ui::Button> sendButton_;
  pf::Ref<pf::ui::TextView> iContentTextView_;
  pf::Ref<pf::ui::TextView> sharedTextView_;
  pf::Ref<pf::ui::View> bookBox_;
};

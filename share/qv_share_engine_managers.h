// The share engine managers: the four shared objects between the sharing
// screens and the outside services' client libraries (app/services
// qv_share_engines.h). Each holds its client and turns the screens'
// dictionaries into the client's calls:
//   QVShareSinaWeiBoManager        Sina Weibo: login, logout, a post of a
//                                  text and a picture; also the settings
//                                  screen's microblog session;
//   QVShareAuthTcEngineManager     Tencent Weibo: login and the open API's
//                                  "t/add" and "t/add_pic";
//   QVShareWeiXinShareEngineManager WeChat: a text, a web-page link or a
//                                  picture to a chat or the moments, the
//                                  result tips and the install prompt;
//   QVQQEngineManager              QQ and QZone: a text, a news link or a
//                                  picture, and the install prompts.
// The first three stand behind the router's holders (QVSinaWeiBoManager,
// QVAuthTcEngineManager, QVWeiXinShareEngineManager), which the sharing
// subsystem points at them when it registers.
//
// Every manager is made once, on first use, and lives until the process
// ends (or pf::Singleton resets it); a client is set up the first time the
// manager needs it. Delegates are held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/screens/qv_neighbour_services.h"
#include "app/services/qv_share_engines.h"
#include "app/shell/qv_microblog_session.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/ui/alert_view.h"

class QVWeiXinShareEngineDelegate {
 public:
  virtual ~QVWeiXinShareEngineDelegate() = default;
  virtual void weixinShareDidFinishedWithErrorCode(int code) {}
  virtual void weixinShareDidCancelAndFailureMessageDidShown() {}
  virtual void userDidOpenWeixinInAppStore() {}
};

class QVQQShareEngineDelegate {
 public:
  virtual ~QVQQShareEngineDelegate() = default;
  virtual void QQShareDidFinishedWithErrorCode(int code) {}
  virtual void QQShareDidCancelAndFailureMessageDidShown() {}
  virtual void userDidOpenQQInAppStore() {}
};

// The tips the managers show (one-button alerts).
inline constexpr const char* kQVShareNotFinishedTip = "分享未完成";
inline constexpr const char* kQVShareSucceededTip = "分享成功";
inline constexpr const char* kQVShareCancelledTip = "您取消了分享!";
inline constexpr const char* kQVShareFailedTip = "分享失败";

class QVShareSinaWeiBoManager : public pf::Object, public QVSinaWeiBoManager, public QVMicroblogSession {
 public:
  static constexpr const char* kAppKey = "2000000002";
  static constexpr const char* kAppSecret = "00112233445566778899aabbccddeeff";
  static constexpr const char* kEngineKey = "SinaEngine";
  // The login page whose cookies a logout forgets.
  static constexpr const char* kAuthorizeURL = "https://api.weibo.com/oauth2/authorize";

  std::string className() const override { return "QVSinaWeiBoManager"; }
  static pf::Ref<QVShareSinaWeiBoManager> defaultSinaWeiBoManager();

  // Sets the client up: app key and secret, the redirect address, not
  // user-exclusive. Runs once, on the first use of the client.
  void initInternalAuthEngine();
  std::shared_ptr<QVSinaWeiboClient> iSinaEngine();
  const pf::Dictionary& iEngineDic() const { return iEngineDic_; }

  void setRootViewController(const pf::Ref<pf::ui::ViewController>& root);
  // The delegate receives the client's login and post callbacks.
  void setDelegate(const pf::Ref<pf::Object>& delegate) override;
  void logIn();
  // The client's logout when it is logged in; the login page's cookies go
  // in any case.
  void logOut() override;
  bool isLoggedIn() override;
  bool isAuthorized() { return isLoggedIn(); }
  void sendWeiBoWithText_image(const std::optional<pf::String>& text, const pf::Ref<pf::gfx::Image>& image);
  void clearDelegate() override { setDelegate(nullptr); }

 private:
  std::shared_ptr<QVSinaWeiboClient> engine_;
  pf::Dictionary iEngineDic_;
};

class QVShareAuthTcEngineManager : public pf::Object, public QVAuthTcEngineManager {
 public:
  static constexpr const char* kAppKey = "100000001";
  static constexpr const char* kAppSecret = "ffeeddccbbaa99887766554433221100";
  static constexpr const char* kEngineKey = "TcEngine";
  static constexpr const char* kPictureAPI = "t/add_pic";
  static constexpr const char* kTextAPI = "t/add";

  std::string className() const override { return "QVAuthTcEngineManager"; }
  static pf::Ref<QVShareAuthTcEngineManager> defaultInstance();

  // Sets the client up with the app key, secret and redirect address; once.
  void initInternalAuthEngine();
  std::shared_ptr<QVTcEngine> iTcEngine() override { return client(); }
  std::shared_ptr<QVTcWeiboClient> client();
  const pf::Dictionary& iEngineDic() const { return iEngineDic_; }

  void onLoginWithDelegate_andRootController(const pf::Ref<pf::Object>& delegate,
                                             const pf::Ref<pf::ui::ViewController>& root);
  bool isAuthorized();
  void cancelAuth();
  // "t/add_pic" and "t/add", both POST; the result goes to `delegate`.
  void postWeiBoWithParams_delegate(const pf::Dictionary& params, const pf::Ref<pf::Object>& delegate);
  void postTecentTextWeiboWithParams_delegate(const pf::Dictionary& params, const pf::Ref<pf::Object>& delegate);
  void setAuthDelegate(const pf::Ref<pf::Object>& delegate);

 private:
  std::shared_ptr<QVTcWeiboClient> engine_;
  pf::Dictionary iEngineDic_;
};

class QVShareWeiXinShareEngineManager : public pf::Object,
                                        public QVWeiXinShareEngineManager,
                                        public QVWXApiDelegate,
                                        public pf::ui::AlertViewDelegate {
 public:
  static constexpr const char* kNoAppTitle = "提示";
  static constexpr const char* kNoAppMessage = "您没有安装微信，需要安装吗？";

  std::string className() const override { return "QVWeiXinShareEngineManager"; }
  static pf::Ref<QVShareWeiXinShareEngineManager> sharedQVWeiXinShareEngineManager();

  pf::Weak<QVWeiXinShareEngineDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVWeiXinShareEngineDelegate>& delegate) { delegate_ = delegate; }

  // Index 0 sends to a chat, any other to the moments.
  void sendWeiXinShareContent_index(const pf::String& text, int index);
  // "title", "shareContent", "picUrl" (thumbnail), "url". Index 0 a chat,
  // 1 the moments, any other the client's default.
  void sendLinkMessageWithDictionary_index(const pf::Dictionary& dic, int index);
  // As the link, with "PicImageUrl" as the picture and "title" as the text.
  void sendPicWithDictionary_index(const pf::Dictionary& dic, int index);
  void showNoWXAppMessage();

  // A URL WeChat opened us with, handed to the library with this manager
  // as the receiver of its answers.
  bool handleOpenURL(const std::string& url) override;
  void onReq(const pf::String& request) override {}
  void onResp(const QVWXBaseResp& response) override;
  void alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) override;

 private:
  pf::Weak<QVWeiXinShareEngineDelegate> delegate_;
};

class QVQQEngineManager : public pf::Object, public pf::ui::AlertViewDelegate {
 public:
  static constexpr const char* kAppId = "300000003";
  static constexpr const char* kNoAppMessage = "您没有安装QQ，需要安装吗？";
  static constexpr const char* kNoApiMessage = "您当前的QQ版本不支持分享功能，需要安装最新版本，需要安装吗？";
  static constexpr size_t kTextLimit = 750;
  static constexpr size_t kTitleLimit = 60;
  static constexpr size_t kDescriptionLimit = 250;

  std::string className() const override { return "QVQQEngineManager"; }
  static pf::Ref<QVQQEngineManager> sharedQQShareEngineManager();
  // Registers with the open platform (the "qqRegistration").
  bool init() override;

  pf::Weak<QVQQShareEngineDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVQQShareEngineDelegate>& delegate) { iDelegate_ = delegate; }

  void sendQQShareContent(const pf::String& text);
  // "qqtitle", "qqshareContent", "qqpicUrl", "qqurl".
  void sendQQNewsWithDictionary(const pf::Dictionary& dic);
  void sendQQPicWithDictionary(const pf::Dictionary& dic);
  // To QZone, nothing cut.
  void sendQQZoneNewsWithDictionary(const pf::Dictionary& dic);
  void showNoQQAppMessage();
  void showNoQQApiMessage();
  void alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) override;

  // The registration's callbacks; they only log.
  void tencentDidLogin();
  void tencentDidNotLogin(bool cancelled);
  void tencentDidNotNetWork();

 private:
  // Whether QQ can take a share; shows the matching prompt when not.
  bool canShare();
  void send(const QVQQMessage& message, bool toQZone);
  pf::Weak<QVQQShareEngineDelegate> iDelegate_;
};

// The client libraries of the outside services we share to: the WeChat
// library, the Tencent Weibo engine, the Sina Weibo engine and the QQ open
// platform. The launch registers WeChat and routes callback URLs to them;
// the sharing subsystem (its engine managers) drives them.
//
// None of these services is reachable here, so the registered clients are,
// until others are set, stand-ins that record every call (QVStandIn: the
// services "weixin", "tencentWeibo", "sinaWeibo" and "qq") and answer from
// the stand-in answers, as the real libraries would answer:
//   "weixin":       "installed" (YES), "installURL", "errCode" (0: the code
//                   WeChat sends back after a send), "handleOpenURL" (YES);
//   "tencentWeibo": "authorized" (NO at first), "login" ("success",
//                   "cancel" or "failure"; "success"), "t/add" and
//                   "t/add_pic" (the reply bodies; {"ret":0,"msg":"ok"}),
//                   "requestFails" (NO), "handleOpenURL" (YES);
//   "sinaWeibo":    "loggedIn" (NO at first), "login" ("success", "failure"
//                   or "expired"; "success"), "postError" (a post fails with
//                   that text; none);
//   "qq":           "installed" (YES), "apiSupported" (YES), "result" and
//                   "qzoneResult" (the send's code; 0), "installURL".
// Answers come later, from the main loop, as a library's do: a login or a
// post answers its delegate on the next turn, and WeChat's answer comes back
// as the URL WeChat opens the application with (source application
// "com.tencent.xin"), which the launch hands to handleOpenURL_delegate.
// Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/qv_tc_engine.h"
#include "platform/core/data.h"
#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/gfx/image.h"
#include "platform/ui/view_controller.h"

// ---- WeChat

enum QVWXScene { WXSceneSession = 0, WXSceneTimeline = 1 };

// A media message: a web page or a picture, with a title, a description and
// a thumbnail.
struct QVWXMediaMessage {
  pf::String title;
  pf::String description;
  std::optional<pf::Data> thumbData;
  std::optional<pf::String> webpageUrl;  // a web-page object
  std::optional<pf::Data> imageData;     // an image object
};

struct QVSendMessageToWXReq {
  bool bText = false;
  pf::String text;
  QVWXMediaMessage message;
  int scene = WXSceneSession;  // the library's default
};

// What WeChat answers. Only answers to a send-message request are
// `isSendMessageResp`; WeChat also sends others (its own requests, auth).
struct QVWXBaseResp {
  int errCode = 0;
  bool isSendMessageResp = false;
};

// Receives what WeChat sends back through handleOpenURL_delegate.
class QVWXApiDelegate {
 public:
  virtual ~QVWXApiDelegate() = default;
  virtual void onReq(const pf::String& request) {}
  virtual void onResp(const QVWXBaseResp& response) {}
};

class QVWXApi {
 public:
  virtual ~QVWXApi() = default;
  virtual bool registerApp(const std::string& appId) = 0;
  // `delegate` receives the library's answers (the share engine manager);
  // it is used when it is a QVWXApiDelegate.
  virtual bool handleOpenURL_delegate(const std::string& url, const pf::Ref<pf::Object>& delegate) = 0;
  virtual bool isWXAppInstalled() = 0;
  virtual bool sendReq(const QVSendMessageToWXReq& request) = 0;
  virtual std::string getWXAppInstallUrl() = 0;
};

class QVStandInWXApi : public QVWXApi {
 public:
  static constexpr const char* kDefaultInstallURL = "itms-apps://install.example/weixin";
  bool registerApp(const std::string& appId) override;
  bool handleOpenURL_delegate(const std::string& url, const pf::Ref<pf::Object>& delegate) override;
  bool isWXAppInstalled() override;
  // Records {"scene", "kind" ("text", "link" or "picture"), "text",
  // "title", "description", "link", "thumb", "picture"} and opens the
  // application's URL with the answer's code on the next turn.
  bool sendReq(const QVSendMessageToWXReq& request) override;
  std::string getWXAppInstallUrl() override;

 private:
  std::string appId_;
};

// ---- Tencent Weibo

// Told how a login (authorisation) ends.
class QVTcAuthDelegate {
 public:
  virtual ~QVTcAuthDelegate() = default;
  virtual void DidAuthFinished() {}
  virtual void DidAuthCanceled() {}
  virtual void DidAuthFailWithError(const pf::Error& error) {}
  virtual void DidAuthRefreshed() {}
  virtual void DidAuthRefreshFail(const pf::Error& error) {}
};

// Told how an open-API request ends: the reply body or the failure.
class QVTcRequestDelegate {
 public:
  virtual ~QVTcRequestDelegate() = default;
  virtual void didReceiveRawData_reqNo(const pf::Data& data, int reqNo) {}
  virtual void didFailWithError_reqNo(const pf::Error& error, int reqNo) {}
};

class QVTcWeiboClient : public QVTcEngine {
 public:
  virtual void initWithAppKey_andSecret_andRedirectUrl(const std::string& appKey,
                                                       const std::string& secret,
                                                       const std::string& redirectUrl) = 0;
  // Delegates are held weakly; they are used when they are the delegate
  // classes above.
  virtual void logInWithDelegate_andRootController(const pf::Ref<pf::Object>& delegate,
                                                   const pf::Ref<pf::ui::ViewController>& root) = 0;
  virtual void setAuthDelegate(const pf::Ref<pf::Object>& delegate) = 0;
  virtual bool isAuthorized() = 0;
  virtual void cancelAuth() = 0;
  // The parameters: "format", "content" and, for "t/add_pic", "pic" (data).
  // Answers the request number.
  virtual int requestWithParams_apiName_httpMethod_delegate(const pf::Dictionary& params,
                                                            const std::string& apiName,
                                                            const std::string& httpMethod,
                                                            const pf::Ref<pf::Object>& delegate) = 0;
};

class QVShareStandInTcEngine : public QVTcWeiboClient {
 public:
  static constexpr const char* kDefaultReply = R"({"ret":0,"msg":"ok"})";
  bool handleOpenURL(const std::string& url) override;
  void initWithAppKey_andSecret_andRedirectUrl(const std::string& appKey, const std::string& secret,
                                               const std::string& redirectUrl) override;
  void logInWithDelegate_andRootController(const pf::Ref<pf::Object>& delegate,
                                           const pf::Ref<pf::ui::ViewController>& root) override;
  void setAuthDelegate(const pf::Ref<pf::Object>& delegate) override;
  bool isAuthorized() override;
  void cancelAuth() override;
  // Records {"api", "method", "format", "content", "picture"}.
  int requestWithParams_apiName_httpMethod_delegate(const pf::Dictionary& params,
                                                    const std::string& apiName,
                                                    const std::string& httpMethod,
                                                    const pf::Ref<pf::Object>& delegate) override;

 private:
  std::optional<bool> authorized_;  // the answers' until a login or cancel
  pf::Weak<pf::Object> authDelegate_;
  int lastRequest_ = 0;
};

// ---- Sina Weibo

// Told how logins and posts end.
class QVSinaWeiboDelegate {
 public:
  virtual ~QVSinaWeiboDelegate() = default;
  virtual void engineAlreadyLoggedIn() {}
  virtual void engineDidLogIn() {}
  virtual void engine_didFailToLogInWithError(const pf::Error& error) {}
  virtual void engineDidLogOut() {}
  virtual void engineNotAuthorized() {}
  virtual void engineAuthorizeExpired() {}
  virtual void engine_requestDidFailWithError(const pf::Error& error) {}
  virtual void engine_requestDidSucceedWithResult(const pf::Value& result) {}
};

class QVSinaWeiboClient {
 public:
  virtual ~QVSinaWeiboClient() = default;
  virtual void initWithAppKey_appSecret(const std::string& appKey, const std::string& appSecret) = 0;
  virtual void setRedirectURI(const std::string& uri) = 0;
  virtual void setIsUserExclusive(bool exclusive) = 0;
  virtual bool isUserExclusive() = 0;
  virtual void setRootViewController(const pf::Ref<pf::ui::ViewController>& root) = 0;
  // Held weakly; used when it is a QVSinaWeiboDelegate.
  virtual void setDelegate(const pf::Ref<pf::Object>& delegate) = 0;
  virtual void logIn() = 0;
  virtual void logOut() = 0;
  virtual bool isLoggedIn() = 0;
  // Either may be missing.
  virtual void sendWeiBoWithText_image(const std::optional<pf::String>& text,
                                       const pf::Ref<pf::gfx::Image>& image) = 0;
  // Forgets the cookies the login page left for `url`.
  virtual void deleteCookiesForURL(const std::string& url) = 0;
};

class QVStandInSinaWeiboClient : public QVSinaWeiboClient {
 public:
  void initWithAppKey_appSecret(const std::string& appKey, const std::string& appSecret) override;
  void setRedirectURI(const std::string& uri) override;
  void setIsUserExclusive(bool exclusive) override;
  bool isUserExclusive() override { return userExclusive_; }
  void setRootViewController(const pf::Ref<pf::ui::ViewController>& root) override;
  void setDelegate(const pf::Ref<pf::Object>& delegate) override;
  void logIn() override;
  void logOut() override;
  bool isLoggedIn() override;
  // Records {"text", "picture"} (the picture as PNG).
  void sendWeiBoWithText_image(const std::optional<pf::String>& text,
                               const pf::Ref<pf::gfx::Image>& image) override;
  void deleteCookiesForURL(const std::string& url) override;

 private:
  std::optional<bool> loggedIn_;  // the answers' until a login or logout
  bool userExclusive_ = true;
  pf::Weak<pf::Object> delegate_;
};

// ---- QQ and QZone

enum class QVQQMessageKind { Text, News, Image };

struct QVQQMessage {
  QVQQMessageKind kind = QVQQMessageKind::Text;
  pf::String text;
  pf::String title;
  pf::String description;
  pf::String url;
  std::optional<pf::Data> previewImageData;
  std::optional<pf::Data> imageData;
};

class QVQQApi {
 public:
  virtual ~QVQQApi() = default;
  // The open platform's registration; its callbacks go to `delegate`.
  virtual void registerWithAppId_delegate(const std::string& appId, const pf::Ref<pf::Object>& delegate) = 0;
  virtual bool isQQInstalled() = 0;
  virtual bool isQQSupportApi() = 0;
  // The codes are answered at once: 0 is success.
  virtual int sendReq(const QVQQMessage& message) = 0;
  virtual int sendReqToQZone(const QVQQMessage& message) = 0;
  virtual std::string getQQInstallUrl() = 0;
};

class QVStandInQQApi : public QVQQApi {
 public:
  static constexpr const char* kDefaultInstallURL = "itms-apps://install.example/qq";
  void registerWithAppId_delegate(const std::string& appId, const pf::Ref<pf::Object>& delegate) override;
  bool isQQInstalled() override;
  bool isQQSupportApi() override;
  // Both record {"kind" ("text", "news" or "image"), "text", "title",
  // "description", "link", "preview", "picture"}.
  int sendReq(const QVQQMessage& message) override;
  int sendReqToQZone(const QVQQMessage& message) override;
  std::string getQQInstallUrl() override;
};

// The registered clients; the stand-ins until others are set (null sets the
// stand-in again).
std::shared_ptr<QVWXApi> qvWXApi();
void qvSetWXApi(const std::shared_ptr<QVWXApi>& api);
std::shared_ptr<QVTcWeiboClient> qvTcEngine();
void qvSetTcEngine(const std::shared_ptr<QVTcWeiboClient>& engine);
std::shared_ptr<QVSinaWeiboClient> qvSinaWeiboClient();
void qvSetSinaWeiboClient(const std::shared_ptr<QVSinaWeiboClient>& client);
std::shared_ptr<QVQQApi> qvQQApi();
void qvSetQQApi(const std::shared_ptr<QVQQApi>& api);
// The object that takes WeChat's answers; null until the sharing subsystem
// sets its manager.
pf::Ref<pf::Object> qvWeiXinShareEngineManager();
void qvSetWeiXinShareEngineManager(const pf::Ref<pf::Object>& manager);

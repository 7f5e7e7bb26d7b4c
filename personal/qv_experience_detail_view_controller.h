// QVExperienceDetailViewController ("阅历"): the account's reading
// statistics on the page the application ships ("/ios/iphone/yueli.html"
// under the package's folder). The page asks through the script bridge:
//   "getServerFont"    the path of the application's font file;
//   "getUserToken"     the token while logged in, else "";
//   "getMyExperience"  {"url": a path on the web-page host}: the screen
//                      fetches it (the client adds "&", the common
//                      parameters and the token) and answers the body text,
//                      "" on a transport failure; a "url" that is neither
//                      empty nor a plain path answers "" and sends nothing;
//   anything else      kBridgeAcknowledgement.
// A data reply with code 0 sets the share figure ("85%" from
// "beatOtherReader" 0.856); nothing else does. The share button shares a
// picture of the whole page with that figure (share source 6). A pull
// loads the page again; a finished or failed load ends the pull. Main
// thread only.
#pragma once

#include <string>

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/refresh_control.h"
#include "platform/ui/web/script_bridge.h"
#include "platform/ui/web/web_view.h"

class QVExperienceDetailViewController : public QVBaseViewController, public pf::ui::web::WebViewDelegate {
 public:
  static constexpr const char* kPagePath = "/ios/iphone/yueli.html";
  static constexpr const char* kFontFile = "/FZLTKHK.TTF";
  static constexpr const char* kBridgeAcknowledgement = "QVExperienceDetail received the message";
  static constexpr const char* kNoDataTip = "数据加载失败，请重试！";
  static constexpr const char* kNoPictureTip = "获取阅历图片失败";
  static constexpr const char* kViewportContent = "width=320, initial-scale=1.0, maximum-scale=1.0, user-scalable=no";

  std::string className() const override { return "QVExperienceDetailViewController"; }
  void viewDidLoad() override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  void loadRequest();
  static std::string pagePath();
  static std::string getServerFont();
  static std::string getUserToken();
  void getMyExperience_fun(const pf::Value& data, const pf::ui::web::ScriptBridge::ResponseCallback& respond);
  // "%d%%" of the share as a single-precision percentage, cut toward zero.
  static pf::String shareFigure(const pf::Value& beatOtherReader);
  void refreshControlValueChanged();

  void webViewDidStartLoad(pf::ui::web::WebView&) override {}
  void webViewDidFinishLoad(pf::ui::web::WebView& webView) override;
  void webView_didFailLoadWithError(pf::ui::web::WebView& webView, const pf::Error& error) override;

  const pf::Ref<pf::ui::web::WebView>& webView() const { return webView_; }
  const pf::Ref<pf::ui::web::ScriptBridge>& javascriptBridge() const { return javascriptBridge_; }
  const pf::Ref<pf::ui::RefreshControl>& refreshControl() const { return refreshControl_; }
  const std::optional<pf::String>& iShareContent() const { return iShareContent_; }
  const pf::Ref<pf::Object>& iShareView() const { return iShareView_; }

 private:
  pf::Ref<pf::ui::web::WebView> webView_;
  pf::Ref<pf::ui::web::ScriptBridge> javascriptBridge_;
  pf::Ref<pf::ui::RefreshControl> refreshControl_;
  std::optional<pf::String> iShareContent_;
  pf::Ref<pf::Object> iShareView_;
};

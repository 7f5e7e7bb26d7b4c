// QVShareToFrendsViewController ("分享给朋友"): the user's recommendation
// code on a web page of the maker's web-page host, in a native frame. The
// address carries the user's token (empty when logged out) and the device
// serial number; the page talks back through a script bridge that hears
// that host only:
//   "loginApp"        the login screen, presented; a login that succeeds
//                     loads the page again, now with the token;
//   "recommendation"  {"title": text}: the whole page captured as a picture
//                     and the text shared as a recommendation (source 4)
//                     through the share controller;
//   "toastTip"        nothing;
//   anything else     answered with kBridgeAcknowledgement.
// A page that does not load gives way to the failure view, whose button
// loads it again. The settings screen pushes it with the tab bar hidden.
// Main thread only.
#pragma once

#include <string>

#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_h5_login_view_controller.h"
#include "platform/ui/web/script_bridge.h"
#include "platform/ui/web/web_view.h"

class QVShareToFrendsViewController : public QVBaseViewController,
                                      public pf::ui::web::WebViewDelegate,
                                      public QVLoginViewControllerDelegate {
 public:
  static constexpr const char* kTitle = "分享给朋友";
  static constexpr const char* kNotFoundTip = "抱歉，页面找不到了";
  static constexpr const char* kOnlinePath = "/block_iPhone_recommend.htm";
  static constexpr const char* kTestPath = "/daily/client40/iphone/tuijianma/recommendios.html";
  static constexpr const char* kBridgeAcknowledgement = "QVShareToFrends received the message";
  static constexpr const char* kViewportContent = "width=320, initial-scale=1.0, maximum-scale=1.0, user-scalable=no";

  std::string className() const override { return "QVShareToFrendsViewController"; }
  void viewDidLoad() override;

  // The page's address: the online host and page when "IS_ONLINE_FLAG" is
  // "1", the test ones otherwise; the token (empty when logged out) and the
  // device serial number percent-encoded, so any character reaches the
  // page as it is.
  static std::string pageAddress();
  // "scheme://host[:port]" of the page's address: the one origin the
  // bridge hears.
  static std::string pageOrigin();

  void loadRequest();
  // The login screen over this page.
  void gotoUserLoginView(const pf::Value& data);
  // Shares {"title": text} as a recommendation; nothing without a text.
  void recommendToFriends(const pf::Value& data);
  // The scroll view's whole content as a picture (scale 1); null when the
  // content is empty or larger than a picture may be.
  static pf::Ref<pf::gfx::Image> captureScrollView(const pf::Ref<pf::ui::ScrollView>& scrollView);

  void webViewDidStartLoad(pf::ui::web::WebView& webView) override {}
  void webViewDidFinishLoad(pf::ui::web::WebView& webView) override;
  void webView_didFailLoadWithError(pf::ui::web::WebView& webView, const pf::Error& error) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;
  void loginViewControllerDidSuccessLogin(QVH5LoginViewController& controller) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  const pf::Ref<pf::ui::web::WebView>& webView() const { return webView_; }
  const pf::Ref<pf::ui::web::ScriptBridge>& javascriptBridge() const { return javascriptBridge_; }
  const pf::String& shareContent() const { return shareContent_; }
  const pf::Ref<pf::Object>& iShareView() const { return iShareView_; }

 private:
  pf::Ref<pf::ui::web::WebView> webView_;
  pf::Ref<pf::ui::web::ScriptBridge> javascriptBridge_;
  pf::String shareContent_;
  pf::Ref<pf::Object> iShareView_;
};

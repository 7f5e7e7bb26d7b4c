// QVPersonHelpViewController: the help page from the maker's web host, with
// the loading picture while it loads and a retry view when it fails. The
// host is the version configuration's HTTP_HELP_HOST, so a build (or a
// test) can point it elsewhere.
#pragma once

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/web/web_view.h"

inline constexpr const char* HTTP_HELP_HOST = "HTTP_HELP_HOST";

class QVPersonHelpViewController : public QVBaseViewController, public pf::ui::web::WebViewDelegate {
 public:
  static constexpr const char* kHelpPath = "/block_iphone40_help.htm";
  static constexpr const char* kDefaultHost = "http://www.quorvina.com";
  static constexpr const char* kFailedTip = "抱歉，页面找不到了";

  std::string className() const override { return "QVPersonHelpViewController"; }
  void viewDidLoad() override;

  const pf::Ref<pf::ui::web::WebView>& iHelpWebView() const { return iHelpWebView_; }
  // The help page's address on the configured host.
  static std::string helpURL();
  void loadRequest();

  void webViewDidStartLoad(pf::ui::web::WebView& webView) override;
  void webViewDidFinishLoad(pf::ui::web::WebView& webView) override;
  void webView_didFailLoadWithError(pf::ui::web::WebView& webView, const pf::Error& error) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;

 private:
  pf::Ref<pf::ui::web::WebView> iHelpWebView_;
};

// QVH5LoginViewController: the user logs in on a web page of the service,
// shown full screen with a round close button. The page ends a login by
// asking for one of our result addresses (QVH5LoginPage reads them); on
// success the user's fields are stored, the delegate is told and the screen
// closes. Without a network the page gives way to an information view
// whose button loads it again. Main thread only.
#pragma once

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/web/web_view.h"

class QVH5LoginViewController;

class QVLoginViewControllerDelegate {
 public:
  virtual ~QVLoginViewControllerDelegate() = default;
  virtual void loginViewControllerDidSuccessLogin(QVH5LoginViewController& controller) {}
  virtual void loginViewControllerDidFailedLogin(QVH5LoginViewController& controller) {}
};

class QVH5LoginViewController : public QVBaseViewController, public pf::ui::web::WebViewDelegate {
 public:
  static constexpr const char* kNotFoundTip = "抱歉，页面找不到了";

  std::string className() const override { return "QVH5LoginViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  pf::ui::StatusBarStyle preferredStatusBarStyle() override { return pf::ui::StatusBarStyle::Default; }

  void loadRequest();
  void back(pf::ui::Button* sender);

  std::optional<bool> webView_shouldStartLoadWithRequest_navigationType(
      pf::ui::web::WebView& webView, const pf::ui::web::URLRequest& request,
      pf::ui::web::WebViewNavigationType type) override;
  void webViewDidFinishLoad(pf::ui::web::WebView& webView) override;
  void webView_didFailLoadWithError(pf::ui::web::WebView& webView, const pf::Error& error) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;

  const pf::Ref<pf::ui::web::WebView>& iWebView() const { return iWebView_; }
  const pf::Ref<pf::ui::Button>& iBackButton() const { return iBackButton_; }
  pf::Weak<QVLoginViewControllerDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVLoginViewControllerDelegate>& d) { iDelegate_ = d; }

  // "iDelegate" set by key path (the router makes this screen by name).
  bool setValueForUndefinedKey(const pf::Value& value, std::string_view key) override;

 private:
  void close();

  pf::Ref<pf::ui::web::WebView> iWebView_;
  pf::Ref<pf::ui::Button> iBackButton_;
  pf::Weak<QVLoginViewControllerDelegate> iDelegate_;
};

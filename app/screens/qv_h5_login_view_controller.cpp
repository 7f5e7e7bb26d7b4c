/*
 * Shows the login page in a web view and turns what the page asks for into the end of the login.
 * viewDidLoad builds the web view and the close button and then calls loadRequest, which lays the
 * loading picture over them and requests the page. Each address the web view is about to load is
 * judged by QVH5LoginPage, whose decision closes the screen, shows a tip or does neither, and also
 * says whether the load goes ahead. The close button is brought to the front again after the
 * loading picture or the information view has been added, since either would cover it.
 */
#include "app/screens/qv_h5_login_view_controller.h"

#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_h5_login_page.h"

namespace web = pf::ui::web;

void QVH5LoginViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(pf::gfx::Color::whiteColor());
  pf::Rect bounds = v->bounds();
  iWebView_ = web::WebView::webViewWithFrame(
      pf::makeRect(0, kStatusBarHeight, bounds.width(), bounds.height()));
  iWebView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                 pf::ui::ViewAutoresizingFlexibleHeight);
  // The web view belongs to this screen, so it gets a weak reference back; a strong one would keep
  // both alive for ever.
  iWebView_->setDelegate(pf::Weak<web::WebViewDelegate>(self<QVH5LoginViewController>()));
  iWebView_->scrollView()->setBounces(false);
  iWebView_->setBackgroundColor(pf::gfx::Color::colorWithRed_green_blue_alpha(0.6, 0.4, 0.2, 1));
  // The scroll shadows of the page view are pictures among its subviews' subviews.
  for (const auto& sub : iWebView_->subviews()) {
    for (const auto& inner : sub->subviews()) {
      if (std::dynamic_pointer_cast<pf::ui::ImageView>(inner)) inner->setHidden(true);
    }
  }
  v->addSubview(iWebView_);

  iBackButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  iBackButton_->setFrame(pf::makeRect(250, bounds.height() - 60, 40, 40));
  iBackButton_->setImage_forState(QVUtility::getImage("CLOSE_WEBVIEW"), pf::ui::ControlStateNormal);
  // The shipped pictures have none for it: the mark is drawn as a title.
  if (!iBackButton_->imageForState(pf::ui::ControlStateNormal)) {
    iBackButton_->setTitle_forState("×", pf::ui::ControlStateNormal);
    iBackButton_->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
    iBackButton_->titleLabel()->setFont(pf::gfx::Font::boldSystemFontOfSize(24));
  }
  iBackButton_->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(50.0 / 255, 0.5));
  // Half of the button's 40-point side, which turns the square into a circle.
  iBackButton_->layer()->setCornerRadius(20);
  iBackButton_->setClipsToBounds(true);
  iBackButton_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVH5LoginViewController::back), pf::ui::ControlEventTouchUpInside);
  v->addSubview(iBackButton_);
  v->bringSubviewToFront(iBackButton_);
  setNeedsStatusBarAppearanceUpdate();
  // Comes last because it uses both the web view and the close button, which have to exist by
  // then.
  loadRequest();
}

void QVH5LoginViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  // There is no navigation controller when the screen is presented on its own, so the pointer is
  // checked first.
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
}

void QVH5LoginViewController::loadRequest() {
  showLoadingGIF();
  // The loading picture takes every touch; the close button stays in front
  // of it, so a page that is slow to come (or never comes) can be left.
  view()->bringSubviewToFront(iBackButton_);
  iWebView_->loadRequest(web::URLRequest::requestWithURL(QVH5LoginPage::loginPageAddress()));
}

void QVH5LoginViewController::back(pf::ui::Button*) {
  // The cancel is announced here and not in close(), because close() also ends a successful login.
  QVH5LoginPage::postLoginCancel();
  close();
}

void QVH5LoginViewController::close() { dismissViewControllerAnimated_completion(true, nullptr); }

std::optional<bool> QVH5LoginViewController::webView_shouldStartLoadWithRequest_navigationType(
    web::WebView&, const web::URLRequest& request, web::WebViewNavigationType) {
  const QVH5LoginPage::Decision decision = QVH5LoginPage::webView_shouldStartLoadWithURL(request.url);
  switch (decision.action) {
    case QVH5LoginPage::Action::kClose:
      if (decision.loggedIn) {
        // The delegate is held weakly and may be gone; the screen closes all the same. It is told
        // before the closing starts, and not at all when the page closes without a login.
        if (auto delegate = iDelegate_.lock()) delegate->loginViewControllerDidSuccessLogin(*this);
      }
      close();
      break;
    case QVH5LoginPage::Action::kShowTip:
      showTips_hideAfterDelay(pf::String(decision.tip), decision.tipSeconds);
      break;
    case QVH5LoginPage::Action::kNothing:
      break;
  }
  return decision.shouldLoad;
}

void QVH5LoginViewController::webViewDidFinishLoad(web::WebView&) { hideLoadingGIF(); }

void QVH5LoginViewController::webView_didFailLoadWithError(web::WebView&, const pf::Error& error) {
  // Just a missing connection replaces the page with the information view.
  if (error.code != web::kWebErrorNotConnectedToInternet) return;
  // Hidden and not removed, so that the information view's button can show the same web view again
  // and reload it.
  iWebView_->setHidden(true);
  hideLoadingGIF();
  showInforamtion_withTip(QVInformationTypeNotLoggedIn, pf::String(kNotFoundTip));
  view()->bringSubviewToFront(iBackButton_);
}

void QVH5LoginViewController::informationView_informationType(QVInformationView&, unsigned type) {
  // Has to be the same type that the failed load shows, otherwise the button would not reload the
  // page.
  if (type != QVInformationTypeNotLoggedIn) return;
  hideInformation();
  iWebView_->setHidden(false);
  loadRequest();
}

bool QVH5LoginViewController::setValueForUndefinedKey(const pf::Value& value,
                                                      std::string_view key) {
  if (key != "iDelegate") return QVBaseViewController::setValueForUndefinedKey(value, key);
  // An object that does not implement the delegate interface casts to null and leaves the delegate
  // empty; the key still counts as handled.
  iDelegate_ = std::dynamic_pointer_cast<QVLoginViewControllerDelegate>(value.object());
  return true;
}

/*
 * Shows an announcement's HTML in a bordered web view, first from any text already set and then
 * from the server's reply. The block code and title must be set before the view loads, since
 * viewDidLoad() reads both. The web view is built before the request so that the reply finds it
 * among the subviews.
 */
#include "app/shell/qv_push_announce_controller.h"

#include "foundation/qv_functions.h"
#include "platform/core/key_value.h"
#include "platform/ui/image_view.h"
#include "service/qv_http_client.h"

void QVPushAnnounceController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setTitle_withColor(annouceTitle_, pf::gfx::Color::whiteColor());
  setLeftButton(QVNavigationBarButtonStyleBack);
  initContentView();
  loadData();
}

void QVPushAnnounceController::initContentView() {
  const double content = QVContentFrameBetweenBars().height();
  // From iOS 7 the view runs under the 64-point bars, so the same 10-point margin starts at 74.
  const double top = QVIsIOS7OrLater() ? 74 : 10;
  webView_ = pf::ui::web::WebView::webViewWithFrame(pf::makeRect(10, top, 300, content - 20));
  webView_->setBackgroundColor(pf::gfx::Color::clearColor());
  webView_->layer()->setCornerRadius(6);
  webView_->layer()->setBorderWidth(1);
  webView_->layer()->setBorderColor(pf::gfx::Color::colorWithWhite_alpha(0.5, 1));
  if (iText_) webView_->loadHTMLString_baseURL(*iText_, "");
  // Hides the image views that sit directly in the scroll view at this moment.
  for (const auto& child : webView_->scrollView()->subviews()) {
    if (pf::cast<pf::ui::ImageView>(child)) child->setHidden(true);
  }
  view()->addSubview(webView_);
}

void QVPushAnnounceController::loadData() {
  showLoadingGIF();
  pf::Dictionary params{{"action", "block"}, {"code", annouceBlockCode_}};
  pf::Weak<QVPushAnnounceController> weak = self<QVPushAnnounceController>();
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [weak](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        auto screen = weak.lock();
        if (!screen) return;
        const pf::Value code = result.dictionary() ? pf::valueForKeyPath(result, "status.code") : pf::Value();
        // Only a status code that is present and 0 replaces the text; otherwise the earlier text
        // stays.
        if (!code.isNil() && code.intValue() == 0) {
          screen->iText_ = pf::valueForKeyPath(result, "data.text").stringValue().utf8();
          for (const auto& child : screen->view()->subviews()) {
            if (auto web = pf::cast<pf::ui::web::WebView>(child)) web->loadHTMLString_baseURL(*screen->iText_, "");
          }
        }
        screen->hideLoadingGIF();
      },
      [weak](pf::net::Request&, const pf::Dictionary&) {
        if (auto screen = weak.lock()) screen->hideLoadingGIF();
      });
}

/*
 * Shows a help page in a web view and offers a retry when loading fails. viewDidLoad builds the
 * view and starts the first request; the web view's callbacks then switch the loading picture and
 * the failure view. A retry from the failure view goes back through loadRequest, which works out
 * the address again each time.
 */
#include "app/shell/qv_person_help_view_controller.h"

#include "foundation/qv_version_manager.h"
#include "platform/ui/image_view.h"

std::string QVPersonHelpViewController::helpURL() {
  std::string host =
      QVVersionManager::defaultVersionManager()->getVersionInfoWithKey(HTTP_HELP_HOST).stringValue().utf8();
  if (host.empty()) host = kDefaultHost;
  while (!host.empty() && host.back() == '/') host.pop_back();
  // kHelpPath brings its own leading slash, so a host ending in "//" has lost both by now and the
  // join has exactly one.
  return host + kHelpPath;
}

void QVPersonHelpViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setTitle_withColor("帮助", pf::gfx::Color::whiteColor());
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  const pf::Rect b = view()->bounds();
  // The page starts at the top of the layout frame and takes the height left below it.
  const double top = subViewLayoutFrame().minY();
  iHelpWebView_ = pf::ui::web::WebView::webViewWithFrame(pf::makeRect(0, top, b.width(), b.height() - top));
  iHelpWebView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  iHelpWebView_->setDelegate(self<QVPersonHelpViewController>());
  iHelpWebView_->scrollView()->setBounces(false);
  // The page's own shadow pictures would show at the edges while it scrolls.
  for (const auto& child : iHelpWebView_->subviews()) {
    for (const auto& grandChild : child->subviews()) {
      if (pf::cast<pf::ui::ImageView>(grandChild)) grandChild->setHidden(true);
    }
  }
  view()->addSubview(iHelpWebView_);
  loadRequest();
}

void QVPersonHelpViewController::loadRequest() {
  iHelpWebView_->loadRequest(pf::ui::web::URLRequest::requestWithURL(helpURL()));
}

void QVPersonHelpViewController::webViewDidStartLoad(pf::ui::web::WebView&) { showLoadingGIF(); }

void QVPersonHelpViewController::webViewDidFinishLoad(pf::ui::web::WebView&) { hideLoadingGIF(); }

void QVPersonHelpViewController::webView_didFailLoadWithError(pf::ui::web::WebView&, const pf::Error&) {
  // Hidden but kept, so that a retry can reuse the same web view.
  iHelpWebView_->setHidden(true);
  hideLoadingGIF();
  showInforamtion_withTip(QVInformationTypeLoadFailed, pf::String(kFailedTip));
}

void QVPersonHelpViewController::informationView_informationType(QVInformationView&, unsigned type) {
  if (type != QVInformationTypeLoadFailed) return;
  hideInformation();
  iHelpWebView_->setHidden(false);
  loadRequest();
}

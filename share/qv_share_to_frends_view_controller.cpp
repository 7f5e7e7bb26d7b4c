/*
 * Shows a web page inside a native screen and answers the requests its script makes through a
 * bridge. viewDidLoad prepares the web view, the bridge and its handlers, then loads the page. A
 * successful login and a retry after a failed load both return to loadRequest, which builds the
 * address again and so picks up the current token. A recommendation from the page becomes a text
 * and, where possible, a picture of the page, handed to the share view.
 */
#include "share/qv_share_to_frends_view_controller.h"

#include "app/screens/qv_navigation.h"
#include "foundation/qv_global.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/logger.h"
#include "platform/gfx/context.h"
#include "platform/net/url.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "share/qv_share_content.h"

namespace web = pf::ui::web;

namespace {

constexpr const char* kLog = "QVShareToFrends";

}  // namespace

// Logged out, or logged in without a token, the address still carries an empty one:
// "?token=&dev_id=...". Both values are encoded so that a '&' or '=' inside them cannot split the
// query.
std::string QVShareToFrendsViewController::pageAddress() {
  const std::string token = QVGlobal::isLogin() ? QVGlobal::getToken().value_or("") : "";
  return QVShareWebHost() + (QVVersionManager::defaultVersionManager()->isOnline() ? kOnlinePath : kTestPath) + "?token=" + pf::percentEncodeComponent(token) +
         "&dev_id=" + pf::percentEncodeComponent(QVGlobal::getDviceSerialNo());
}

std::string QVShareToFrendsViewController::pageOrigin() { return QVShareWebOrigin(); }

void QVShareToFrendsViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(pf::gfx::Color::colorWithRed_green_blue_alpha(245.0 / 255, 245.0 / 255, 245.0 / 255, 1));
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setTitle_withColor(pf::String(kTitle), pf::gfx::Color::whiteColor());

  // The page starts below the navigation bar, which would otherwise lie
  // over its top.
  const pf::Rect b = v->bounds();
  // With bounds of 320 by 568 and a layout frame starting at 64, the web view gets y 64 and height
  // 504. Using the full height would push its last 64 points off the bottom.
  const double top = subViewLayoutFrame().minY();
  webView_ = web::WebView::webViewWithFrame(pf::makeRect(0, top, b.width(), b.height() - top));
  webView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  webView_->setDelegate(pf::Weak<web::WebViewDelegate>(self<QVShareToFrendsViewController>()));
  webView_->scrollView()->setBounces(false);
  // The page view's scroll shadows are pictures among its subviews' subviews.
  for (const auto& child : webView_->subviews()) {
    for (const auto& grandChild : child->subviews()) {
      if (pf::cast<pf::ui::ImageView>(grandChild)) grandChild->setHidden(true);
    }
  }
  v->addSubview(webView_);

  javascriptBridge_ = web::ScriptBridge::bridgeForWebView_webViewDelegate_handler(
      webView_, pf::Weak<web::WebViewDelegate>(self<QVShareToFrendsViewController>()),
      [](const pf::Value&, const web::ScriptBridge::ResponseCallback& respond) {
        // The callback can be empty, so it is tested before use.
        if (respond) respond(pf::Value(kBridgeAcknowledgement));
      });
  // The page is loaded from QVShareWebHost(), so this origin has to match that host for the page's
  // calls to be accepted.
  javascriptBridge_->allowOrigin(pageOrigin());
  // Whatever else the page asks for is acknowledged, not dropped.
  javascriptBridge_->setUnknownNamesGoToDefault(true);
  // The controller holds the bridge and the bridge holds the handlers, so a strong capture would
  // keep all of them alive in a cycle. With the weak one, a call that comes after the controller
  // is gone does nothing.
  pf::Weak<QVShareToFrendsViewController> weak = self<QVShareToFrendsViewController>();
  javascriptBridge_->registerHandler("loginApp", [weak](const pf::Value& data, const web::ScriptBridge::ResponseCallback&) {
    if (auto page = weak.lock()) page->gotoUserLoginView(data);
  });
  javascriptBridge_->registerHandler("recommendation",
                                     [weak](const pf::Value& data, const web::ScriptBridge::ResponseCallback&) {
                                       if (auto page = weak.lock()) page->recommendToFriends(data);
                                     });
  // An empty handler of its own keeps this name away from the default handler and its
  // acknowledgement.
  javascriptBridge_->registerHandler("toastTip", [](const pf::Value&, const web::ScriptBridge::ResponseCallback&) {});
  // Loading comes last so that the delegate, the allowed origin and the handlers are in place
  // before the page's script can call.
  loadRequest();
}

void QVShareToFrendsViewController::loadRequest() {
  // pageAddress() puts a '?' ahead of the token, so cutting the text there leaves just host and
  // path for the log.
  const std::string address = pageAddress();
  // The token stays out of the log.
  pf::logInfo(kLog, "loading %@ (logged in: %@)", address.substr(0, address.find('?')), QVGlobal::isLogin() ? "yes" : "no");
  showLoadingGIF();
  webView_->loadRequest(web::URLRequest::requestWithURL(address));
}

// The script rewrites the first viewport tag and does nothing on a page without one.
// kViewportContent is placed between single quotes, so it must not contain one.
void QVShareToFrendsViewController::webViewDidFinishLoad(web::WebView& webView) {
  hideLoadingGIF();
  webView.stringByEvaluatingJavaScriptFromString(
      std::string("var m = document.getElementsByName('viewport'); if (m.length > 0) { m[0].setAttribute('content', '") +
      kViewportContent + "'); }");
}

// The web view is hidden behind the failure notice; informationView_informationType undoes both
// before it tries again.
void QVShareToFrendsViewController::webView_didFailLoadWithError(web::WebView&, const pf::Error& error) {
  pf::logInfo(kLog, "the page did not load: %@ (%@)", error.message, error.code);
  webView_->setHidden(true);
  hideLoadingGIF();
  showInforamtion_withTip(QVInformationTypeLoadFailed, pf::String(kNotFoundTip));
}

void QVShareToFrendsViewController::informationView_informationType(QVInformationView&, unsigned type) {
  if (type != QVInformationTypeLoadFailed) return;
  hideInformation();
  webView_->setHidden(false);
  loadRequest();
}

// The page was loaded with the old token or none, so it is loaded again under the new one.
void QVShareToFrendsViewController::loginViewControllerDidSuccessLogin(QVH5LoginViewController&) { loadRequest(); }

// Only the white back button is handled here; a null button or another style goes to the base
// class.
void QVShareToFrendsViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (button && button->style() == QVNavigationBarButtonStyleBackWhite) {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    return;
  }
  QVBaseViewController::navigationBarButtonAction(button);
}

// This controller is passed as the login screen's delegate, which is how a successful login leads
// back to a reload.
void QVShareToFrendsViewController::gotoUserLoginView(const pf::Value&) {
  auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(self(), 0);
  if (!login) {
    pf::logWarning(kLog, "no login screen in this build");
    return;
  }
  presentViewController_animated_completion(login, true, nullptr);
}

// A value that is no dictionary leaves the title nil, so the one check below rejects both that and
// a missing or non-text title. The page's "title" is passed on under the key "content".
void QVShareToFrendsViewController::recommendToFriends(const pf::Value& data) {
  const pf::Dictionary* fields = data.dictionary();
  const pf::Value title = fields ? fields->get("title") : pf::Value();
  if (!title.string()) {
    pf::logWarning(kLog, "a recommendation without its text: nothing to share");
    return;
  }
  shareContent_ = *title.string();
  pf::Dictionary dic{{"content", shareContent_}};
  if (auto image = captureScrollView(webView_->scrollView())) {
    dic.set("shareImage", pf::Value(image));
  } else {
    pf::logInfo(kLog, "no picture of the page: the recommendation goes without one");
  }
  iShareView_ = QVNavigation::openShareThirdPlatViewWithDic_delegate_from(dic, self(), kQVShareSourceRecommend);
}

// Drawing covers only what the frame shows, so the view is briefly enlarged to its content: 320 by
// 2000 of content in a 320 by 504 frame gives a 320 by 2000 picture at scale 1. The early returns
// come before any change, so they have nothing to restore.
pf::Ref<pf::gfx::Image> QVShareToFrendsViewController::captureScrollView(const pf::Ref<pf::ui::ScrollView>& scrollView) {
  if (!scrollView) return nullptr;
  const pf::Size size = scrollView->contentSize();
  // Null for an empty page or one beyond a picture's bounds.
  auto context = pf::gfx::ImageContext::imageContextWithSize_opaque_scale(size, false, 1);
  if (!context) return nullptr;
  const pf::Point offset = scrollView->contentOffset();
  const pf::Rect frame = scrollView->frame();
  scrollView->setContentOffset(pf::Point{0, 0});
  scrollView->setFrame(pf::makeRect(0, 0, size.width, size.height));
  pf::ui::render(*scrollView, *context);
  auto image = context->image();
  // The frame goes back before the offset, because the saved offset belongs to the smaller frame;
  // at full size there is nothing to scroll.
  scrollView->setFrame(frame);
  scrollView->setContentOffset(offset);
  return image;
}

/*
 * Puts two category pages on the store's web view base class: each viewDidLoad runs the base
 * setup, loads a page file and registers the handler its script fetches data through. First loads
 * and pulls share one loader per class, and the top page's retries use it too, so counting there
 * catches them all. The child page also hands its script a code and title, and claims a cart
 * button it shares with other screens.
 */
#include "store/web/qv_category_view_controller.h"

#include "app/frame/qv_controller_manager.h"
#include "app/services/qv_analytics.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/screen.h"
#include "platform/ui/navigation_controller.h"
#include "ui/qv_navigation_bar_button.h"

namespace web = pf::ui::web;

void QVCategoryViewController::viewDidLoad() {
  QVBookStoreWebViewController::viewDidLoad();
  loadCategoryWebView();
  registerDataHandler(kDataHandler);
}

void QVCategoryViewController::loadCategoryWebView() {
  loadPageFile(kPageFile);
  qvAnalytics()->event(kLoadEvent);
}

void QVCategoryViewController::postWebRequest() {
  if (!webLoadFinish())
    loadCategoryWebView();
}

void QVCategoryViewController::refreshControlDidLoadding(QVRefreshControl& control) {
  if (control.isRefreshing())
    loadCategoryWebView();
}

void QVCategoryWebViewController::viewDidLoad() {
  QVBookStoreWebViewController::viewDidLoad();
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setRightButton(QVNavigationBarButtonStyleSearchWhite);
  loadChildCategoryWebView();
  registerDataHandler(kDataHandler);
  // Held weakly because the bridge keeps the handler: a strong reference could tie the page's life
  // to its own bridge.
  pf::Weak<QVCategoryWebViewController> weak = self<QVCategoryWebViewController>();
  javascriptBridge()->registerHandler(
      kInfoHandler, [weak](const pf::Value&, const web::ScriptBridge::ResponseCallback& respond) {
        auto page = weak.lock();
        if (page && respond)
          respond(pf::Value(page->classificationInfo()));
      });
}

void QVCategoryWebViewController::viewWillAppear(bool animated) {
  QVBookStoreWebViewController::viewWillAppear(animated);
  // Repeated on each appearance because another screen may have taken the shared button, and its
  // taps, in the meantime.
  addShoppingCarButton();
}

pf::String QVCategoryWebViewController::classificationInfo() const {
  // Code "k9" and title "A&B" give "k9&A&B": the reader must split at the first "&", so a code
  // must not contain one.
  return pf::String(categoryCode_.utf8() + "&" + title().utf8());
}

void QVCategoryWebViewController::loadChildCategoryWebView() {
  loadPageFile(kPageFile);
}

void QVCategoryWebViewController::refreshControlDidLoadding(QVRefreshControl& control) {
  if (control.isRefreshing())
    loadChildCategoryWebView();
}

void QVCategoryWebViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (!pushHotWordsForButton(button))
    QVBookStoreWebViewController::navigationBarButtonAction(button);
}

void QVCategoryWebViewController::addShoppingCarButton() {
  shopCarBtn_ = QVShoppingCarBtn::sharedShoppingCarBtn();
  const pf::Rect frame = shopCarBtn_->frame();
  // On a screen 375 wide, a button 50 wide has its right edge at 360 and starts at 310.
  const double right = pf::Screen::mainScreen()->bounds().width() - kCartMargin;
  const double bottom = webView()->frame().maxY() - kCartMargin;
  shopCarBtn_->setFrame(
      pf::makeRect(right - frame.width(), bottom - frame.height(), frame.width(), frame.height()));
  shopCarBtn_->setIshopCarBtnDelegate(self<QVCategoryWebViewController>());
  view()->addSubview(shopCarBtn_);
}

void QVCategoryWebViewController::shoppingCarButtonClicked(QVShoppingCarBtn&) {
  auto cart =
      QVControllerManager::shareManager()->controllerWithClassName("QVShoppingCarViewController");
  if (!cart)
    return;
  // Set before the branch, so the cart carries it whether pushed here or posted.
  cart->setHidesBottomBarWhenPushed(true);
  if (auto* navigation = navigationController()) {
    navigation->pushViewController_animated(cart, true);
  } else {
    postScreen(cart);
  }
}

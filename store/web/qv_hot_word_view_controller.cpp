/*
 * Shows a page of search words in a web view and links its script to the screen over a bridge.
 * viewDidLoad creates the web view, then the bridge and its handlers, and loads the page last, so
 * the handlers are in place when the script calls. A word picked in the page and a keyword set
 * beforehand both end in gotoSearchResultVC. Each fetch reports to hotWordsFetched, which shows
 * either the page or an information view, and askAgain returns to the page and reloads it.
 */
#include "store/web/qv_hot_word_view_controller.h"

#include "app/services/qv_analytics.h"
#include "platform/core/logger.h"
#include "platform/system/application.h"
#include "platform/system/reachability.h"
#include "platform/system/screen.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "store/web/qv_book_store_web_view_controller.h"
#include "store/web/qv_search_result_view_controller.h"

namespace web = pf::ui::web;

namespace {
constexpr const char* kLog = "QVHotWord";
}  // namespace

std::string QVHotWordViewController::getServerFont() { return QVBookStoreWebViewController::getServerFont(); }

void QVHotWordViewController::viewDidLoad() {
  QVSearchBaseViewController::viewDidLoad();
  const double width = pf::Screen::mainScreen()->bounds().width();
  const double height = pf::Application::sharedApplication()->applicationFrame().height() - 44 - 49;
  webView_ = web::WebView::webViewWithFrame(pf::makeRect(0, 0, width, height));
  view()->addSubview(webView_);
  // The scroll view's edge shadows are pictures among the subviews' subviews.
  for (const auto& child : webView_->subviews()) {
    for (const auto& grandChild : child->subviews()) {
      if (pf::cast<pf::ui::ImageView>(grandChild)) grandChild->setHidden(true);
    }
  }
  using Respond = web::ScriptBridge::ResponseCallback;
  // The last argument answers messages that have no registered handler, so a script waiting for
  // its callback still gets one.
  javascriptBridge_ = web::ScriptBridge::bridgeForWebView_webViewDelegate_handler(
      webView_, pf::Weak<web::WebViewDelegate>(self<QVHotWordViewController>()),
      [](const pf::Value& data, const Respond& respond) {
        pf::logInfo(kLog, "a message for no handler: %@", web::bridgeJSON(data));
        if (respond) respond(pf::Value(kDefaultAnswer));
      });
  pf::Weak<QVHotWordViewController> weak = weakSelf<QVHotWordViewController>();
  javascriptBridge_->registerHandler("hotKeySearch", [weak](const pf::Value& data, const Respond& respond) {
    // The answer below only acknowledges the message: it is the same when the screen is gone or
    // the data is not text.
    if (auto me = weak.lock()) me->gotoSearchResultVC(data);
    if (respond) respond(pf::Value(kHotKeySearchAnswer));
  });
  javascriptBridge_->registerHandler("hotWords", [weak](const pf::Value& data, const Respond& respond) {
    QVBookStoreWebViewController::fetchPageData("hotWords", data, [weak, respond](std::optional<QVLoadEnd> failure,
                                                                                 const std::string& body) {
      // The screen changes state before the page gets its text. The callback holds respond itself,
      // so the page is answered even if the screen has gone.
      if (auto me = weak.lock()) me->hotWordsFetched(failure);
      if (respond) respond(pf::Value(body));
    });
  });
  javascriptBridge_->registerHandler("getServerFont", [](const pf::Value&, const Respond& respond) {
    if (respond) respond(pf::Value(getServerFont()));
  });
  loadHotWordWebView();
}

void QVHotWordViewController::viewWillAppear(bool animated) {
  QVSearchBaseViewController::viewWillAppear(animated);
  // Coming back from a result list starts with an empty field; the clear button is updated after
  // the text it depends on.
  searchTextField()->setText(pf::String());
  updateClearButton();
  // Raised before the cart button is placed; in the other order the web view could cover the
  // button.
  view()->bringSubviewToFront(webView_);
  placeShoppingCarButton();
}

void QVHotWordViewController::viewDidAppear(bool animated) {
  QVSearchBaseViewController::viewDidAppear(animated);
  if (!isNeedGoSearchResultPage_) return;
  gotoSearchResultVC(pf::Value(searchKeyword_));
  // Cleared only after the call, because gotoSearchResultVC reads the flag to drop the animation;
  // cleared first, the push would animate.
  isNeedGoSearchResultPage_ = false;
}

void QVHotWordViewController::loadHotWordWebView() {
  webView_->loadRequest(web::URLRequest::requestWithURL(QVBookStoreWebViewController::pageFileURL(kPageFile)));
}

void QVHotWordViewController::askAgain() {
  // The page comes back with its waiting line, which is its loading state;
  // the failed or offline state goes with it, so the two never show at once.
  hideInformation();
  webView_->setHidden(false);
  loadHotWordWebView();
}

void QVHotWordViewController::hotWordsFetched(const std::optional<QVLoadEnd>& failure) {
  // No value means the fetch succeeded; otherwise the value says how it ended.
  if (!failure) {
    hideInformation();
    webView_->setHidden(false);
    return;
  }
  // The page's waiting line would stay under the state: the page goes until
  // the words come.
  webView_->setHidden(true);
  // Only the offline end brings its own text; any other failure passes no tip and is told apart by
  // the view's type.
  const std::optional<pf::String> tip =
      *failure == QVLoadEnd::Offline ? std::optional<pf::String>(pf::String(kOfflineTip)) : std::nullopt;
  if (auto information = showInforamtion_withTip(QVInformationView::typeForLoadEnd(*failure), tip)) {
    information->setCanTouchThrough(true);
    view()->bringSubviewToFront(information);
  }
}

void QVHotWordViewController::gotoSearchResultVC(const pf::Value& keyword) {
  const pf::String* word = keyword.string();
  // A number or a null has no string, so it stops here: nothing is pushed and no event is counted.
  if (word == nullptr) {
    pf::logWarning(kLog, "%s  error parameter type error...", __func__);
    return;
  }
  auto result = pf::make<QVSearchResultViewController>();
  result->setKeyWordSearch(*word);
  if (auto* navigation = navigationController()) {
    // A word tapped in the page finds the flag false and slides in; a keyword handed over finds it
    // true and appears at once.
    navigation->pushViewController_animated(result, !isNeedGoSearchResultPage_);
  }
  qvAnalytics()->event(kHotWordEvent);
}

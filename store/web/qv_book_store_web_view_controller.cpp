#include "store/web/qv_book_store_web_view_controller.h"

#include <filesystem>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/json.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/gfx/font_registration.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/application.h"
#include "platform/system/bundle.h"
#include "platform/system/reachability.h"
#include "platform/system/screen.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web/page_path.h"
#include "platform/ui/web/web_url.h"
#include "service/qv_dao_helper.h"
#include "service/qv_http_client.h"
#include "store/web/qv_subject_view_controller.h"
#include "ui/qv_navigation_bar_button.h"

namespace web = pf::ui::web;

namespace {

constexpr const char* kWebLog = "QVBookStoreWeb";

// The longest text one value of a data handler's answer hands a page: more
// than any line of the pages shows and any address they follow, and far
// less than an author line naming thousands of people, whose every
// character the page's script and layout would otherwise go through.
constexpr size_t kMaxPageTextUnits = 1024;
constexpr int kMaxPageDepth = 64;

// Cuts each text inside `value` longer than kMaxPageTextUnits (UTF-16
// units) to that length, in place (its containers are shared, not copied);
// true when one was cut.
bool capPageTexts(const pf::Value& value, int depth = 0) {
  if (depth > kMaxPageDepth) return false;
  bool cut = false;
  if (const pf::Dictionary* found = value.dictionary()) {
    pf::Dictionary object = *found;
    for (const auto& [key, item] : object.entries()) {
      const pf::Value& inner = item;
      if (const pf::String* text = inner.string(); text && text->length() > kMaxPageTextUnits) {
        object.set(key, pf::Value(text->substringToIndex(kMaxPageTextUnits)));
        cut = true;
      } else if (inner.dictionary() || inner.array()) {
        cut = capPageTexts(inner, depth + 1) || cut;
      }
    }
  } else if (const pf::Array* found = value.array()) {
    pf::Array list = *found;
    for (size_t i = 0; i < list.count(); ++i) {
      const pf::Value inner = list.at(i);
      if (const pf::String* text = inner.string(); text && text->length() > kMaxPageTextUnits) {
        list.set(i, pf::Value(text->substringToIndex(kMaxPageTextUnits)));
        cut = true;
      } else if (inner.dictionary() || inner.array()) {
        cut = capPageTexts(inner, depth + 1) || cut;
      }
    }
  }
  return cut;
}

pf::Value field(const pf::Value& data, const char* key) {
  const pf::Dictionary* d = data.dictionary();
  return d ? d->get(key) : pf::Value();
}

// A text key: a text as it is, a number as its description, nil otherwise.
pf::String textField(const pf::Value& data, const char* key) {
  const pf::Value v = field(data, key);
  return (v.string() || v.isNumber()) ? v.stringValue() : pf::String();
}

// A number key: a number, or a decimal text read as one.
int32_t numberField(const pf::Value& data, const char* key) { return field(data, key).intValue(); }

std::string text(const pf::Value& v) { return v.stringValue().utf8(); }

pf::Ref<pf::ui::ViewController> screenNamed(const std::string& name) {
  return QVControllerManager::shareManager()->controllerWithClassName(name);
}

void set(const pf::Ref<pf::ui::ViewController>& screen, const pf::Value& value, const char* key) {
  if (screen) pf::setValueForKey(*screen, value, key);
}

}  // namespace

bool QVBookStoreWebViewController::init() {
  if (!QVBaseViewController::init()) return false;
  if (QVIsIOS7OrLater()) {
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(0);
  }
  return true;
}

std::string QVBookStoreWebViewController::pageFileURL(const std::string& name) {
  return web::fileURLWithPath(pf::Bundle::mainBundle()->bundlePath() + kPageFolder + name);
}

std::string QVBookStoreWebViewController::webHost() {
  return QVVersionManager::defaultVersionManager()->valueForOnlineKey_testKey(HTTP_ONLINE_HTML5, HTTP_TEST_HTML5);
}

std::string QVBookStoreWebViewController::getServerFont() {
  return pf::Bundle::mainBundle()->bundlePath() + "/" + kFontFile;
}

std::string QVBookStoreWebViewController::getPublicInfo(const pf::Value&) {
  return "token=" + text(QVDAOHelper::getToken()) + "&permanentId=" + text(QVDAOHelper::getPermanentId()) +
         "&macAddr=" + text(QVDAOHelper::getMacAddr()) + "&resolution=" + text(QVDAOHelper::getResolution()) +
         "&clientOs=" + text(QVDAOHelper::getClientOs()) + "&deviceType=" + text(QVDAOHelper::getDeviceType()) +
         "&deviceSerialNo=" + text(QVDAOHelper::getDeviceSerialNo()) + "&channelId=" +
         text(QVDAOHelper::getChannelId()) + "&clientVersionNo=" + text(QVDAOHelper::getClientVersionNo()) +
         "&serverVersionNo=" + text(QVDAOHelper::getServerVersionNo()) +
         "&activityId=" + text(QVDAOHelper::getActivityId()) + "&updateType=" + text(QVDAOHelper::getUpdateType());
}

unsigned QVBookStoreWebViewController::bookListStyleForTitle(const pf::String& title) {
  const std::string t = title.utf8();
  if (t == "免费" || t == "免费抢") return 9;
  if (t.find("借阅") != std::string::npos) return 10;
  if (t == "免费榜") return 11;
  return 5;
}

void QVBookStoreWebViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  // The page asks for the shipped font (getServerFont) and names it in its
  // style; made known here, off the main thread and before the page's first
  // layout. Registered by the page itself, it would come between two of its
  // layouts and make the next one measure every text afresh.
  std::error_code error;
  if (const std::string font = getServerFont(); std::filesystem::is_regular_file(font, error)) {
    pf::gfx::registerFontFileInBackground(font, nullptr);
  }
  const double width = pf::Screen::mainScreen()->bounds().width();
  const double height = pf::Application::sharedApplication()->applicationFrame().height() - 44 - 49;
  auto grey = pf::gfx::Color::colorWithRed_green_blue_alpha(247.0 / 255, 247.0 / 255, 247.0 / 255, 1);
  webView_ = web::WebView::webViewWithFrame(pf::makeRect(0, 0, width, height));
  webView_->setScalesPageToFit(true);
  webView_->setBackgroundColor(grey);
  view()->setBackgroundColor(grey);
  webView_->scrollView()->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleHeight);
  webView_->scrollView()->setClipsToBounds(false);
  view()->addSubview(webView_);
  // The scroll view's edge shadows are pictures among the subviews' subviews.
  for (const auto& child : webView_->subviews()) {
    for (const auto& grandChild : child->subviews()) {
      if (pf::cast<pf::ui::ImageView>(grandChild)) grandChild->setHidden(true);
    }
  }
  javascriptBridge_ = web::ScriptBridge::bridgeForWebView_webViewDelegate_handler(
      webView_, pf::Weak<web::WebViewDelegate>(self<QVBookStoreWebViewController>()),
      [](const pf::Value& data, const web::ScriptBridge::ResponseCallback& respond) {
        pf::logInfo(kWebLog, "a message for no handler: %@", web::bridgeJSON(data));
        if (respond) respond(pf::Value(kDefaultAnswer));
      });
  registerCommonHandlers();
  refreshControl_ = QVRefreshControl::controlWithScrollView(webView_->scrollView());
  refreshControl_->setIDelegate(pf::Weak<QVRefreshControlDeleagte>(self<QVBookStoreWebViewController>()));
}

void QVBookStoreWebViewController::loadPageFile(const std::string& name) {
  // Every load, whoever asks for it (a tap on the state's button, the
  // segment chosen again, the network coming back, a pull): the page comes
  // back with its sections waiting, which is its loading state. The failed
  // or offline state goes with it, so the two never show together.
  hideInformation();
  webView_->setHidden(false);
  pageFile_ = name;
  ++load_;
  loadHasData_ = false;
  dataFailure_.reset();
  webView_->loadRequest(web::URLRequest::requestWithURL(pageFileURL(name)));
}

void QVBookStoreWebViewController::postWebRequest() {
  if (webLoadFinish_ || pageFile_.empty()) return;
  loadPageFile(pageFile_);
}

void QVBookStoreWebViewController::informationView_informationType(QVInformationView&, unsigned) {
  webLoadFinish_ = false;
  dataFailure_.reset();
  postWebRequest();
}

void QVBookStoreWebViewController::pageDataArrived(uint64_t load, const std::optional<QVLoadEnd>& failure) {
  if (load != load_) return;
  if (!failure) {
    loadHasData_ = true;
    // Data came: whatever state an earlier section or load left over the
    // page goes (a slow answer after another section gave up among them),
    // and the page shows what it has; unless the device says it has no
    // network, when the page waits for a load online, as after any load
    // offline.
    const bool online = pf::Reachability::internetStatus() != pf::Reachability::Status::NotReachable;
    if (online && (dataFailure_ || informationView() || webView_->isHidden())) {
      if (dataFailure_) webLoadFinish_ = true;
      dataFailure_.reset();
      hideInformation();
      webView_->setHidden(false);
    }
    return;
  }
  // A page that shows some sections keeps them; a section that failed
  // clears its own waiting line.
  if (loadHasData_ || dataFailure_) return;
  showDataFailure(*failure);
}

void QVBookStoreWebViewController::showDataFailure(QVLoadEnd end) {
  dataFailure_ = end;
  // Not finished: choosing the page's segment again loads it again.
  webLoadFinish_ = false;
  hideLoadingGIF();
  webView_->setHidden(true);
  const std::optional<pf::String> tip =
      end == QVLoadEnd::Offline ? std::optional<pf::String>(pf::String(kNoNetworkTip)) : std::nullopt;
  if (auto information = showInforamtion_withTip(QVInformationView::typeForLoadEnd(end), tip)) {
    information->setCanTouchThrough(true);
  }
}

void QVBookStoreWebViewController::postScreen(const pf::Ref<pf::ui::ViewController>& screen) {
  pf::NotificationCenter::defaultCenter()->postNotificationName(kPushNotification, screen);
}

bool QVBookStoreWebViewController::pushHotWordsForButton(QVNavigationBarButton* button) {
  const unsigned style = button ? button->style() : 0;
  if (style != QVNavigationBarButtonStyleSearchGreen && style != QVNavigationBarButtonStyleSearchWhite &&
      style != QVNavigationBarButtonStyleStoreSearch) {
    return false;
  }
  auto hotWords = screenNamed("QVHotWordViewController");
  if (hotWords && navigationController()) navigationController()->pushViewController_animated(hotWords, true);
  return true;
}

void QVBookStoreWebViewController::registerCommonHandlers() {
  using Respond = web::ScriptBridge::ResponseCallback;
  auto answer = [](const Respond& respond, const char* name) {
    if (respond) respond(pf::Value(std::string("Response from product. ") + name));
  };
  auto& bridge = *javascriptBridge_;
  bridge.registerHandler("getServerFont", [](const pf::Value&, const Respond& respond) {
    if (respond) respond(pf::Value(getServerFont()));
  });
  bridge.registerHandler("getPublicInfo", [](const pf::Value& data, const Respond& respond) {
    if (respond) respond(pf::Value(getPublicInfo(data)));
  });
  bridge.registerHandler("showBookList", [answer](const pf::Value& data, const Respond& respond) {
    auto list = screenNamed("QVStoreBookListViewController");
    const pf::String title = textField(data, "title");
    set(list, pf::Value(textField(data, "columnCode")), "columnCode");
    if (list) list->setTitle(title);
    set(list, pf::Value(textField(data, "referInfo")), "iReferInfo");
    set(list, pf::Value(bookListStyleForTitle(title)), "bookListStyle");
    postScreen(list);
    answer(respond, "showBookList");
  });
  bridge.registerHandler("showSubject", [answer](const pf::Value& data, const Respond& respond) {
    auto subject = pf::make<QVSubjectViewController>();
    subject->setSubUrl(textField(data, "subjectUrl"));
    subject->setTitle(textField(data, "title"));
    subject->setColumnCode(textField(data, "columnCode"));
    postScreen(subject);
    answer(respond, "showSubject");
  });
  bridge.registerHandler("showBookDetail", [answer](const pf::Value& data, const Respond& respond) {
    auto detail = QVNavigation::openDetailViewControllerWithProductId_From(
        std::to_string(numberField(data, "productId")), numberField(data, "referType"));
    set(detail, pf::Value(textField(data, "referInfo")), "iReferInfo");
    postScreen(detail);
    answer(respond, "showBookDetail");
  });
  bridge.registerHandler("getBandList", [answer](const pf::Value& data, const Respond& respond) {
    auto list = screenNamed("QVStoreBookListViewController");
    set(list, pf::Value(numberField(data, "type")), "bookListStyle");
    if (list) list->setTitle(textField(data, "title"));
    postScreen(list);
    answer(respond, "getBandList");
  });
  bridge.registerHandler("getStarPersondynamic", [answer](const pf::Value& data, const Respond& respond) {
    postScreen(QVNavigation::openBookReviewsPersonFrom_userId(numberField(data, "type"),
                                                               std::to_string(numberField(data, "id"))));
    answer(respond, "getStarPersondynamic");
  });
  bridge.registerHandler("getStarBookComment", [answer](const pf::Value& data, const Respond& respond) {
    postScreen(QVNavigation::openBookReviewsDetailWithReviewId_from(numberField(data, "type"), 0));
    answer(respond, "getStarBookComment");
  });
  bridge.registerHandler("goChildAssortmentPage", [answer](const pf::Value& data, const Respond& respond) {
    auto page = screenNamed("QVCategoryWebViewController");
    set(page, pf::Value(textField(data, "code")), "categoryCode");
    if (page) page->setTitle(textField(data, "name"));
    postScreen(page);
    answer(respond, "goChildAssortmentPage");
  });
  bridge.registerHandler("goAssortBookList", [answer](const pf::Value& data, const Respond& respond) {
    auto list = screenNamed("QVCategoryListViewController");
    set(list, pf::Value(textField(data, "assortCode")), "categoryCatCode");
    if (list) list->setTitle(textField(data, "title"));
    postScreen(list);
    answer(respond, "goAssortBookList");
  });
}

void QVBookStoreWebViewController::registerDataHandler(const std::string& name) {
  pf::Weak<QVBookStoreWebViewController> weak = weakSelf<QVBookStoreWebViewController>();
  javascriptBridge_->registerHandler(name, [name, weak](const pf::Value& data,
                                                        const web::ScriptBridge::ResponseCallback& respond) {
    auto screen = weak.lock();
    const uint64_t load = screen ? screen->load_ : 0;
    fetchPageData(name, data, [respond, weak, load](std::optional<QVLoadEnd> failure, const std::string& body) {
      if (auto me = weak.lock()) me->pageDataArrived(load, failure);
      if (respond) respond(pf::Value(body));
    });
  });
}

void QVBookStoreWebViewController::fetchPageData(const std::string& name, const pf::Value& data, PageDataDone done) {
  const pf::Value url = field(data, "url");
  const std::string path = url.string() ? url.string()->utf8() : std::string();
  // The token goes only to the web-page host: a value that could name
  // another host ("//h", "@h", ".h", a scheme) is refused unsent.
  if (!web::isHostPath(path)) {
    pf::logWarning(kWebLog, "%@: not a path on the page host, nothing sent", name);
    done(QVLoadEnd::Failed, "");
    return;
  }
  QVHTTPClient::defaultClient()->H5GET_userInfo_params_completed_failed(
      webHost() + path, pf::Value(), pf::Dictionary{},
      [done, name](pf::net::Request& request, const pf::Value& result, const pf::Value&) {
        // What the page could not use is a failed answer, not data: an
        // error page, a body that is no JSON object, or the host's own
        // {"error": ...}.
        // The page gets the body as it came either way and draws what it can.
        std::string body(request.response().body.view());
        const pf::Dictionary* object = result.dictionary();
        if (request.response().status >= 400 || object == nullptr || !object->get("error").isNil()) {
          pf::logInfo(kWebLog, "%@: no data in the answer (HTTP %@)", name,
                      pf::Value(request.response().status).description());
          done(QVLoadEnd::Failed, body);
          return;
        }
        // The answer as it came, unless a text in it was too long for a
        // page: then as decoded, with that text cut.
        if (capPageTexts(result)) body = pf::jsonString(result).value_or(std::string());
        done(std::nullopt, body);
      },
      [done, name](pf::net::Request&, const pf::Dictionary& error) {
        pf::logInfo(kWebLog, "%@: the request failed (%@)", name, error.get("code").description());
        done(QVInformationView::loadEndForClientCode(error.get("code").intValue()), "");
      });
}

void QVBookStoreWebViewController::webViewDidFinishLoad(web::WebView& webView) {
  refreshControl_->endRefreshing();
  if (title().isEmpty()) setTitle(pf::String(webView.stringByEvaluatingJavaScriptFromString("document.title")));
  if (webLoadFinish_) return;
  if (pf::Reachability::internetStatus() == pf::Reachability::Status::NotReachable) {
    showDataFailure(QVLoadEnd::Offline);
    return;
  }
  // Its data may have failed already: then the page is not finished.
  if (dataFailure_) return;
  webLoadFinish_ = true;
  webView_->setHidden(false);
  hideLoadingGIF();
}

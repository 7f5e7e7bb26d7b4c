/*
 * Runs a web page out of the application package and does for it what its scripts cannot: reads
 * the font path and token, fetches data, shares a picture. viewDidLoad builds the web view, then
 * the bridge with its handlers, then the refresh control, and loads last, so that the page's first
 * script calls find their handlers. Data goes from the page through getMyExperience_fun to the
 * HTTP client and back as raw text; on the way a good reply leaves iShareContent_, without which
 * the share button gives just a tip. A pull goes through loadRequest again, and both load
 * callbacks end it.
 */
#include "personal/qv_experience_detail_view_controller.h"

#include "app/screens/qv_navigation.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_reply_numbers.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "personal/qv_personal_records.h"
#include "platform/core/logger.h"
#include "platform/system/bundle.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/system/screen.h"
#include "platform/ui/web/page_path.h"
#include "platform/ui/web/web_url.h"
#include "service/qv_http_client.h"
#include "share/qv_share_content.h"
#include "share/qv_share_to_frends_view_controller.h"

namespace web = pf::ui::web;
using qv_personal::dictionaryAt;
using qv_personal::integerOf;

namespace {

constexpr const char* kLog = "QVExperienceDetail";

}  // namespace

std::string QVExperienceDetailViewController::pagePath() { return pf::Bundle::mainBundle()->bundlePath() + kPagePath; }

std::string QVExperienceDetailViewController::getServerFont() {
  return pf::Bundle::mainBundle()->bundlePath() + kFontFile;
}

// The login flag decides, not the presence of a token: one still kept with the flag off reads as
// "".
std::string QVExperienceDetailViewController::getUserToken() {
  return QVGlobal::isLogin() ? QVGlobal::getToken().value_or("") : "";
}

pf::String QVExperienceDetailViewController::shareFigure(const pf::Value& beatOtherReader) {
  // A share of readers: anything but a number from 0 to 1 reads as 0.
  const double share = QVReplyNumbers::real(beatOtherReader, 0, 1).value_or(0);
  // The value is within 0 to 1 here, so the cast cannot overflow. Single precision matters: 0.29
  // times 100 comes to just under 29 as a double and would be cut to 28, while as a float it
  // rounds to 29. There is no rounding up: 0.999 gives 99.
  return pf::String(std::to_string(int(float(share) * 100.0f)) + "%");
}

void QVExperienceDetailViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setRightButton(QVNavigationBarButtonStyleShareWhite);
  setTitle_withColor("阅历", pf::gfx::Color::whiteColor());
  setNavigationBarPicture(QVUtility::getImage("BG_GREY"));
  view()->setBackgroundColor(QVColorFromHexString(std::string("#3c3d42")));

  const double screenHeight = pf::Screen::mainScreen() ? pf::Screen::mainScreen()->bounds().height() : view()->bounds().height();
  const double width = view()->bounds().width();
  // In the first case the frame starts 64 points down and loses the same 64 in height, so its
  // lower edge lies kTabBarHeight above the screen's: on a screen of 568 points it ends at 568 -
  // kTabBarHeight.
  const pf::Rect frame = QVUtility::iOS_7_0() ? pf::makeRect(0, 64, width, screenHeight - 64 - kTabBarHeight)
                                              : pf::makeRect(0, 0, width, screenHeight - 20 - kTabBarHeight);
  webView_ = web::WebView::webViewWithFrame(frame);
  webView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  webView_->setDelegate(pf::Weak<web::WebViewDelegate>(self<QVExperienceDetailViewController>()));
  // Bouncing has to stay on: the refresh control added below is reached by dragging the page past
  // its top.
  webView_->scrollView()->setBounces(true);
  webView_->setBackgroundColor(pf::gfx::Color::blackColor());
  view()->addSubview(webView_);
  // The scroll shadows the web view draws past its content's ends.
  for (const auto& child : webView_->subviews()) {
    // Reaches image views exactly two levels down that exist at this moment; later ones are not
    // touched.
    for (const auto& grandChild : child->subviews()) {
      if (pf::cast<pf::ui::ImageView>(grandChild)) grandChild->setHidden(true);
    }
  }

  javascriptBridge_ = web::ScriptBridge::bridgeForWebView_webViewDelegate_handler(
      webView_, pf::Weak<web::WebViewDelegate>(self<QVExperienceDetailViewController>()),
      [](const pf::Value&, const web::ScriptBridge::ResponseCallback& respond) {
        if (respond) respond(pf::Value(kBridgeAcknowledgement));
      });
  // Sends a call whose name has no handler to the default one above, which acknowledges it.
  javascriptBridge_->setUnknownNamesGoToDefault(true);
  javascriptBridge_->registerHandler("getServerFont", [](const pf::Value&, const web::ScriptBridge::ResponseCallback& respond) {
    if (respond) respond(pf::Value(getServerFont()));
  });
  // The token is read at the time of the call, so a logout after the page loaded shows in the next
  // answer.
  javascriptBridge_->registerHandler("getUserToken", [](const pf::Value&, const web::ScriptBridge::ResponseCallback& respond) {
    if (respond) respond(pf::Value(getUserToken()));
  });
  // The screen owns the bridge and the bridge keeps this handler; a strong reference here would be
  // a cycle that keeps both alive.
  pf::Weak<QVExperienceDetailViewController> weak = self<QVExperienceDetailViewController>();
  javascriptBridge_->registerHandler("getMyExperience",
                                     [weak](const pf::Value& data, const web::ScriptBridge::ResponseCallback& respond) {
                                       if (auto screen = weak.lock()) {
                                         screen->getMyExperience_fun(data, respond);
                                       } else if (respond) {
                                         respond(pf::Value(""));
                                       }
                                     });

  refreshControl_ = pf::ui::RefreshControl::refreshControl();
  webView_->scrollView()->addSubview(refreshControl_);
  refreshControl_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVExperienceDetailViewController::refreshControlValueChanged),
      pf::ui::ControlEventValueChanged);
  loadRequest();
}

void QVExperienceDetailViewController::loadRequest() {
  const std::string path = pagePath();
  pf::logInfo(kLog, "url = %@", path);
  webView_->loadRequest(web::URLRequest::requestWithURL(web::fileURLWithPath(path)));
}

// Repeated after each load because a load brings a new document without the change. A page with no
// viewport element is left as it is.
void QVExperienceDetailViewController::webViewDidFinishLoad(web::WebView& webView) {
  webView.stringByEvaluatingJavaScriptFromString(
      std::string("var m = document.getElementsByName('viewport'); if (m.length > 0) { m[0].setAttribute('content', '") +
      kViewportContent + "'); }");
  if (refreshControl_->isRefreshing()) refreshControl_->endRefreshing();
}

void QVExperienceDetailViewController::webView_didFailLoadWithError(web::WebView&, const pf::Error& error) {
  // A pull whose load fails would otherwise go on turning.
  pf::logInfo(kLog, "the page did not load: %@ (%@)", error.message, error.code);
  if (refreshControl_->isRefreshing()) refreshControl_->endRefreshing();
}

void QVExperienceDetailViewController::refreshControlValueChanged() {
  if (refreshControl_->isRefreshing()) loadRequest();
}

void QVExperienceDetailViewController::getMyExperience_fun(const pf::Value& data,
                                                          const web::ScriptBridge::ResponseCallback& respond) {
  pf::logInfo(kLog, "data = %@", data);
  const pf::Dictionary* fields = data.dictionary();
  // Data that is no dictionary, a missing "url" and one that is no text all end as a null url
  // below. The value stays in a local for as long as the pointer taken from it is in use.
  const pf::Value value = fields ? fields->get("url") : pf::Value();
  const pf::String* url = value.string();
  // The token goes with the request: only the web-page host may get it.
  if (!url || !web::isEmptyOrHostPath(url->utf8())) {
    pf::logWarning(kLog, "a data address that is no path on the page host: nothing sent");
    if (respond) respond(pf::Value(""));
    return;
  }
  // Base and path are joined with nothing between them, so the path brings its own slash. This is
  // also why the check above comes first: after a base ending in a host name, text starting with
  // "." or "@" would alter the host.
  const std::string address =
      QVVersionManager::defaultVersionManager()->valueForOnlineKey_testKey(HTTP_ONLINE_HTML5, HTTP_TEST_HTML5) +
      url->utf8();
  pf::Weak<QVExperienceDetailViewController> weak = self<QVExperienceDetailViewController>();
  QVHTTPClient::defaultClient()->H5GET_userInfo_params_completed_failed(
      address, pf::Value(), pf::Dictionary{},
      [weak, respond](pf::net::Request& request, const pf::Value& result, const pf::Value&) {
        const pf::Data& body = request.response().body;
        const std::string text(reinterpret_cast<const char*>(body.bytes()), body.length());
        if (auto screen = weak.lock()) {
          const pf::Dictionary* reply = result.dictionary();
          // Any other reply leaves the earlier figure in place, so a refused refresh does not take
          // sharing away.
          if (reply && integerOf(dictionaryAt(*reply, "status").get("code")) == 0) {
            screen->iShareContent_ = shareFigure(dictionaryAt(*reply, "data").get("beatOtherReader"));
          }
        }
        // Answered after the figure is stored, so a page that has its data can be shared at once.
        // The body goes back whatever its code, and even when the screen is gone.
        if (respond) respond(pf::Value(text));
      },
      [respond](pf::net::Request&, const pf::Dictionary&) {
        if (respond) respond(pf::Value(""));
      });
}

void QVExperienceDetailViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (!button) return;
  if (button->style() == QVNavigationBarButtonStyleBackWhite) {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    return;
  }
  if (button->style() != QVNavigationBarButtonStyleShareWhite) return;
  if (!iShareContent_) {
    showTips(kNoDataTip);
    return;
  }
  auto image = QVShareToFrendsViewController::captureScrollView(webView_->scrollView());
  if (!image) {
    showTips_hideAfterDelay(kNoPictureTip, 1.5);
    return;
  }
  const pf::Dictionary dic{{"content", *iShareContent_}, {"bookDesc", ""}, {"shareImage", pf::Value(image)}};
  // The returned object is kept in a member so that it outlives this call.
  iShareView_ = QVNavigation::openShareThirdPlatViewWithDic_delegate_from(dic, self(), kQVShareSourceExperience);
}

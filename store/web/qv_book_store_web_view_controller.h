// QVBookStoreWebViewController: the base of the store's web screens. It
// shows one of our own pages (resources/ios/iphone/<file>) in a web view
// between the navigation bar and the tab bar, talks to it over a script
// bridge and owns the pull-to-refresh control over it.
//
// Common handlers every store page may call:
//   "getServerFont"          the path of the shipped font file;
//   "getPublicInfo"          the common parameters as one query text;
//   "showBookList"           a store book list (style from the title);
//   "showSubject"            a subject page;
//   "showBookDetail"         the book detail, by the router;
//   "getBandList"            a store book list of the page's style;
//   "getStarPersondynamic"   a reader's review page;
//   "getStarBookComment"     a review's detail;
//   "goChildAssortmentPage"  a category sub-page;
//   "goAssortBookList"       a category's book list.
// A screen a handler opens is never pushed here: it is posted with
// kPushNotification for the store tab to push (nil when the opener gave
// none); the handler then answers "Response from product. <name>".
//
// Data handlers (registerDataHandler) fetch {"url": "/path?query"} from the
// web-page host with the common parameters and the token and answer the
// body as it came ("" when none came). Only a path on that host is fetched;
// anything else answers "" and nothing is sent, so the token never leaves
// for another host.
//
// The page file is ours and always loads; what can fail is its data. While
// no section of the current load has its data, a failed fetch hides the
// page behind the information view's offline or failed state (a load that
// finishes with no network at all shows the offline one at once); its
// button, a choice of the page's segment and the network coming back load
// the page again, the state going as the load starts. Data arriving for
// the current load by any route (a slow answer, a reload) takes the state
// away and brings the page back by itself, so the state never stays over
// the page's content. A fetch that never answers ends as offline at the
// request client's deadline.
//
// Main thread only; handlers hold the screen weakly.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/web/script_bridge.h"
#include "platform/ui/web/web_view.h"
#include "ui/qv_refresh_control.h"

class QVBookStoreWebViewController : public QVBaseViewController,
                                     public pf::ui::web::WebViewDelegate,
                                     public QVRefreshControlDeleagte {
 public:
  static constexpr const char* kPushNotification = "QVNotificationName_BookStore_PushViewController";
  static constexpr const char* kNoNetworkTip = QVInformationView::kOfflineText;
  static constexpr const char* kFontFile = "FZLTKHK.TTF";
  static constexpr const char* kPageFolder = "/ios/iphone/";
  static constexpr const char* kDefaultAnswer = "Response from product. default";

  std::string className() const override { return "QVBookStoreWebViewController"; }
  bool init() override;
  void viewDidLoad() override;

  // Loads the page again when its last load left it without its data (as
  // the pages of the store tab do when their segment is chosen again).
  virtual void postWebRequest();

  // "file://<package>/ios/iphone/<name>".
  static std::string pageFileURL(const std::string& name);
  // The base address of the web-page host by the version configuration.
  static std::string webHost();
  // The two fixed answers.
  static std::string getServerFont();
  static std::string getPublicInfo(const pf::Value& data);
  // The store list style a "showBookList" title asks for.
  static unsigned bookListStyleForTitle(const pf::String& title);

  // A handler of the data-handler pattern under `name`.
  void registerDataHandler(const std::string& name);
  // What a data handler does with `data` ({"url"}): `done` gets whether it
  // failed (refused unsent, no answer, an HTTP error, a body that is no
  // JSON object or one that carries "error") and the body as it came, ""
  // when none came; always later for a request. An answer holding a text
  // of more than 1,024 UTF-16 units is handed over re-encoded with each
  // such text cut to that length.
  using PageDataDone = std::function<void(std::optional<QVLoadEnd> failure, const std::string& body)>;
  static void fetchPageData(const std::string& name, const pf::Value& data, PageDataDone done);

  // -- Delegates.
  void webViewDidFinishLoad(pf::ui::web::WebView& webView) override;
  void refreshControlDidLoadding(QVRefreshControl& control) override {}
  void informationView_informationType(QVInformationView& view, unsigned type) override;

  const pf::Ref<pf::ui::web::WebView>& webView() const { return webView_; }
  const pf::Ref<pf::ui::web::ScriptBridge>& javascriptBridge() const { return javascriptBridge_; }
  const pf::Ref<QVRefreshControl>& refreshControl() const { return refreshControl_; }
  bool webLoadFinish() const { return webLoadFinish_; }
  // How the current load's data failed while no section had its data yet;
  // nullopt while it waits, once a section has its data, or after a retry.
  std::optional<QVLoadEnd> dataFailure() const { return dataFailure_; }

 protected:
  // Loads `name` from the page folder: a new load, whose sections' data
  // decide the page's state afresh.
  void loadPageFile(const std::string& name);
  void registerCommonHandlers();
  // Hands `screen` (may be nil) to the store tab.
  static void postScreen(const pf::Ref<pf::ui::ViewController>& screen);
  // For a search button (styles 5, 7 and 11): pushes the hot-words page,
  // made by class name, and answers true; false for any other button.
  bool pushHotWordsForButton(QVNavigationBarButton* button);

 private:
  pf::Ref<pf::ui::web::WebView> webView_;
  pf::Ref<pf::ui::web::ScriptBridge> javascriptBridge_;
  pf::Ref<QVRefreshControl> refreshControl_;
  void pageDataArrived(uint64_t load, const std::optional<QVLoadEnd>& failure);
  void showDataFailure(QVLoadEnd end);

  bool webLoadFinish_ = false;
  std::string pageFile_;
  // Counts the page's loads, so an answer for a page since reloaded is
  // not taken for the current one's.
  uint64_t load_ = 0;
  bool loadHasData_ = false;
  std::optional<QVLoadEnd> dataFailure_;
};

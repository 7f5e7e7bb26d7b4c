// QVHotWordViewController: the store's search entry, opened by every store
// search button. The search screen of QVSearchBaseViewController with our
// page of hot words ("hotWords.html") under the field. The page talks to it
// over a script bridge:
//   "hotKeySearch"   a word (text): opens the result list for it;
//   "hotWords"       {"url"}: the page data, fetched as the store pages'
//                    data handlers fetch (the web-page host only); answered
//                    once, with the fetched text or "" on failure. A failure
//                    shows the offline or failed state in place of the page
//                    (never over its waiting line); its button loads the
//                    page again, and the next fetch that succeeds brings
//                    the page back;
//   "getServerFont"  the shipped font's path.
// The store tab hands over a keyword with "isNeedGoSearchResultPage" and
// "searchKeyword": the first appearance opens its result list without
// animation and clears the flag, so coming back searches nothing again.
// Main thread only; the bridge's handlers hold the screen weakly.
#pragma once

#include "platform/ui/web/script_bridge.h"
#include "platform/ui/web/web_view.h"
#include "store/web/qv_search_base_view_controller.h"
#include "ui/qv_information_view.h"

class QVHotWordViewController : public QVSearchBaseViewController, public pf::ui::web::WebViewDelegate {
 public:
  static constexpr const char* kPageFile = "hotWords.html";
  static constexpr const char* kHotWordEvent = "search_hotword";
  static constexpr const char* kOfflineTip = QVInformationView::kOfflineText;
  static constexpr const char* kHotKeySearchAnswer = "Response from hotKeySearch";
  static constexpr const char* kDefaultAnswer = "Response from product. default";

  std::string className() const override { return "QVHotWordViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  bool isNeedGoSearchResultPage() const { return isNeedGoSearchResultPage_; }
  void setIsNeedGoSearchResultPage(bool on) { isNeedGoSearchResultPage_ = on; }
  const pf::String& searchKeyword() const { return searchKeyword_; }
  void setSearchKeyword(const pf::String& keyword) { searchKeyword_ = keyword; }

  // Opens the result list for `keyword` when it is a text.
  void gotoSearchResultVC(const pf::Value& keyword);
  void loadHotWordWebView();
  static std::string getServerFont();
  void informationView_informationType(QVInformationView& view, unsigned type) override { askAgain(); }

  const pf::Ref<pf::ui::web::WebView>& webView() const { return webView_; }
  const pf::Ref<pf::ui::web::ScriptBridge>& javascriptBridge() const { return javascriptBridge_; }

 private:
  void hotWordsFetched(const std::optional<QVLoadEnd>& failure);
  void askAgain();

  pf::Ref<pf::ui::web::WebView> webView_;
  pf::Ref<pf::ui::web::ScriptBridge> javascriptBridge_;
  bool isNeedGoSearchResultPage_ = false;
  pf::String searchKeyword_;
};

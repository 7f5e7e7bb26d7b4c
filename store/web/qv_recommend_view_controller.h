// QVRecommendViewController: the store's front page ("recommend.html"), page
// 0 of the store tab. Each section of the page fetches its data through a
// data handler of its own name. Every load of the page, retries and pulls
// included, is counted as "bookshelf_recommend".
#pragma once

#include "store/web/qv_book_store_web_view_controller.h"

class QVRecommendViewController : public QVBookStoreWebViewController {
 public:
  static constexpr const char* kPageFile = "recommend.html";
  static constexpr const char* kLoadEvent = "bookshelf_recommend";
  static constexpr const char* kDataHandlers[] = {"ad_banner", "zhudatuijian", "xinshutuijian",
                                                  "lunbotu",   "TopTaps",      "cainixihuan",
                                                  "nansheng",  "nvsheng",      "mingren"};

  std::string className() const override { return "QVRecommendViewController"; }
  void viewDidLoad() override;
  void loadRecommendWebView();
  // Loads again only while no load has finished online.
  void postWebRequest() override;
  void refreshControlDidLoadding(QVRefreshControl& control) override;
};

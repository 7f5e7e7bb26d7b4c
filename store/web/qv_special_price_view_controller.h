// QVSpecialPriceViewController: the store's promotions ("specialoffer.html"),
// page 1 of the store tab, made on the first choice of its segment. The
// banner and each offer section fetch their data through a data handler of
// their own name; what the page opens goes through the common handlers.
#pragma once

#include "store/web/qv_book_store_web_view_controller.h"

class QVSpecialPriceViewController : public QVBookStoreWebViewController {
 public:
  static constexpr const char* kPageFile = "specialoffer.html";
  static constexpr const char* kDataHandlers[] = {"addBanner",         "addTeBorrow",       "addTeLimitedFree",
                                                  "addTeFreeRob",      "addTeLimitedCheap", "addTeVeryCheap"};

  std::string className() const override { return "QVSpecialPriceViewController"; }
  void viewDidLoad() override;
  void loadSpecialPriceWebView();
  // Loads again only while no load has finished online.
  void postWebRequest() override;
  void refreshControlDidLoadding(QVRefreshControl& control) override;
};

// QVBandListViewController: the store's rankings ("ranklist.html"), page 2
// of the store tab, made on the first choice of its segment. Each ranking's
// preview fetches its data through a data handler of its own name; the
// page's "更多" and books open through the common handlers ("getBandList"
// for a ranking list, "showBookList" for the free chart, "showBookDetail").
#pragma once

#include "store/web/qv_book_store_web_view_controller.h"

class QVBandListViewController : public QVBookStoreWebViewController {
 public:
  static constexpr const char* kPageFile = "ranklist.html";
  static constexpr const char* kDataHandlers[] = {"bestsellRank",   "newhotRank",  "freebookRank",
                                                  "hotcommentRank", "salesoarRank", "fivestarRank"};

  std::string className() const override { return "QVBandListViewController"; }
  void viewDidLoad() override;
  void loadBandListWebView();
  // Loads again only while no load has finished online.
  void postWebRequest() override;
  void refreshControlDidLoadding(QVRefreshControl& control) override;
};

// QVSubjectViewController: a subject (a themed collection) on
// "dissertation.html", opened by a store page's "showSubject". The page asks
// for its address ("getDisserData") and column code ("getDisserColumnCode"),
// which the screen hands back as the opening page gave them, and fetches its
// data through "addDissertaion". White back and search buttons; the search
// opens the hot-words page.
#pragma once

#include "store/web/qv_book_store_web_view_controller.h"

class QVSubjectViewController : public QVBookStoreWebViewController {
 public:
  static constexpr const char* kPageFile = "dissertation.html";

  std::string className() const override { return "QVSubjectViewController"; }
  void viewDidLoad() override;
  void loadSubjectWebView();
  void refreshControlDidLoadding(QVRefreshControl& control) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  const pf::String& subUrl() const { return subUrl_; }
  void setSubUrl(const pf::String& url) { subUrl_ = url; }
  const pf::String& columnCode() const { return columnCode_; }
  void setColumnCode(const pf::String& code) { columnCode_ = code; }

 private:
  pf::String subUrl_;
  pf::String columnCode_;
};

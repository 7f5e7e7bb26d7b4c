// QVCategoryViewController: the store's category navigation
// ("classification.html"), page 3 of the store tab, made the first time its
// segment is chosen. The page lists the top categories with their
// sub-categories and fetches them through "addClassiFic". Every load, retries
// and pulls included, is counted as "category_navigation".
//
// QVCategoryWebViewController: one category's sub-categories
// ("classificationChild.html"), made by a page's "goChildAssortmentPage"
// with the category's code and name and pushed through the store tab; such
// pages stack. The page asks "getClassificationInfo" (the code, "&", the
// title) and fetches its children through "classificationChild". White back
// and search buttons (the search opens the hot-words page by class name)
// and the shared floating cart button.
#pragma once

#include "store/qv_shopping_car_btn.h"
#include "store/web/qv_book_store_web_view_controller.h"

class QVCategoryViewController : public QVBookStoreWebViewController {
 public:
  static constexpr const char* kPageFile = "classification.html";
  static constexpr const char* kDataHandler = "addClassiFic";
  static constexpr const char* kLoadEvent = "category_navigation";

  std::string className() const override { return "QVCategoryViewController"; }
  void viewDidLoad() override;
  void loadCategoryWebView();
  // Loads again only while no load has finished online.
  void postWebRequest() override;
  void refreshControlDidLoadding(QVRefreshControl& control) override;
};

class QVCategoryWebViewController : public QVBookStoreWebViewController,
                                    public QVShoppingCarBtnEventCallBack {
 public:
  static constexpr const char* kPageFile = "classificationChild.html";
  static constexpr const char* kDataHandler = "classificationChild";
  static constexpr const char* kInfoHandler = "getClassificationInfo";
  static constexpr double kCartMargin = 15;

  std::string className() const override { return "QVCategoryWebViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void loadChildCategoryWebView();
  void refreshControlDidLoadding(QVRefreshControl& control) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  // The shared cart button onto this page, 15 points in from the right and
  // above the web view's bottom; this page takes its taps.
  void addShoppingCarButton();
  void shoppingCarButtonClicked(QVShoppingCarBtn& button) override;

  // What getClassificationInfo answers: the code, "&", the title.
  pf::String classificationInfo() const;

  const pf::String& categoryCode() const { return categoryCode_; }
  void setCategoryCode(const pf::String& code) { categoryCode_ = code; }
  const pf::Ref<QVShoppingCarBtn>& shopCarBtn() const { return shopCarBtn_; }

 private:
  pf::String categoryCode_;
  pf::Ref<QVShoppingCarBtn> shopCarBtn_;
};

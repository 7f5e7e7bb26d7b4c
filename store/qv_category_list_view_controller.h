// QVCategoryListViewController: one store category's books under a bar of
// four sorts (QVStoreCatagoryTopSegmentControl). Each sort is a store list
// page of the category style, made the first time its sort is chosen and
// kept in iControllers: choosing a sort again shows its list as it was,
// with no new request. The lists are embedded views without a navigation
// controller of their own, so a book they open goes to the store tab.
// Made by a store page's "goAssortBookList", which sets categoryCatCode and
// the title. White back and search buttons (the search opens the
// hot-words page by class name) and the shared cart button.
#pragma once

#include <map>

#include "app/screens/qv_base_view_controller.h"
#include "store/qv_shopping_car_btn.h"
#include "store/qv_store_book_list_view_controller.h"
#include "store/qv_store_catagory_top_segment_control.h"

class QVCategoryListViewController : public QVBaseViewController,
                                     public QVShoppingCarBtnEventCallBack {
 public:
  static constexpr double kCartMargin = 15;

  ~QVCategoryListViewController() override;
  std::string className() const override { return "QVCategoryListViewController"; }
  bool init() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void showCatagoryListWithType(unsigned type);
  void topTypeBarValueChanged(pf::ui::Control* bar);
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  void addShoppingCarButton();
  void shoppingCarButtonClicked(QVShoppingCarBtn& button) override;

  const pf::Value& categoryCatCode() const { return categoryCatCode_; }
  void setCategoryCatCode(const pf::Value& code) { categoryCatCode_ = code; }
  const std::map<unsigned, pf::Ref<QVStoreBookListViewController>>& iControllers() const {
    return iControllers_;
  }
  const pf::Ref<QVStoreCatagoryTopSegmentControl>& topTypeBar() const { return topTypeBar_; }
  const pf::Ref<QVStoreBookListViewController>& currentList() const { return currentList_; }

 private:
  void showScreen(const pf::Ref<pf::ui::ViewController>& screen);

  pf::Value categoryCatCode_;
  std::map<unsigned, pf::Ref<QVStoreBookListViewController>> iControllers_;
  pf::Ref<QVStoreCatagoryTopSegmentControl> topTypeBar_;
  pf::Ref<QVStoreBookListViewController> currentList_;
};

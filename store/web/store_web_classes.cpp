/*
 * Enters the store's screens in the class registry under their names, each with its superclass and
 * the properties that can be set by name. registerStoreWebClasses is the entry point: it registers
 * the general screens, then the store's web pages, and ends with the search screens.
 */
#include "store/web/store_web_classes.h"

#include "app/screens/qv_base_view_controller.h"
#include "platform/core/class_registry.h"
#include "store/web/qv_band_list_view_controller.h"
#include "store/web/qv_book_store_view_controller.h"
#include "store/web/qv_category_view_controller.h"
#include "store/web/qv_recommend_view_controller.h"
#include "store/web/qv_special_price_view_controller.h"
#include "store/web/qv_hot_word_view_controller.h"
#include "store/web/qv_recommend_view_controller.h"
#include "store/web/qv_search_result_view_controller.h"
#include "store/web/qv_subject_view_controller.h"

void registerStoreWebClasses() {
  // Runs first because the entries below name QVBaseViewController as their superclass.
  registerScreensClasses();
  using S = QVBookStoreViewController;
  pf::ClassBuilder<S, QVBaseViewController>("QVBookStoreViewController")
      .property("searchKeyword", &S::searchKeyword, &S::setSearchKeyword)
      .commit();
  // The shared web page class comes before the pages that name it as their superclass; keep new
  // pages below it.
  pf::ClassBuilder<QVBookStoreWebViewController, QVBaseViewController>("QVBookStoreWebViewController").commit();
  pf::ClassBuilder<QVRecommendViewController, QVBookStoreWebViewController>("QVRecommendViewController").commit();
  pf::ClassBuilder<QVSpecialPriceViewController, QVBookStoreWebViewController>("QVSpecialPriceViewController").commit();
  pf::ClassBuilder<QVBandListViewController, QVBookStoreWebViewController>("QVBandListViewController").commit();
  using J = QVSubjectViewController;
  // These two properties let a caller that knows the screen only by name pass on the address and
  // column code, which the page's script later asks for.
  pf::ClassBuilder<J, QVBookStoreWebViewController>("QVSubjectViewController")
      .property("subUrl", &J::subUrl, &J::setSubUrl)
      .property("columnCode", &J::columnCode, &J::setColumnCode)
      .commit();
  pf::ClassBuilder<QVCategoryViewController, QVBookStoreWebViewController>("QVCategoryViewController").commit();
  using C = QVCategoryWebViewController;
  pf::ClassBuilder<C, QVBookStoreWebViewController>("QVCategoryWebViewController")
      .property("categoryCode", &C::categoryCode, &C::setCategoryCode)
      .commit();
  registerStoreSearchClasses();
}

void registerStoreSearchClasses() {
  using H = QVHotWordViewController;
  pf::ClassBuilder<H, QVTableViewController>("QVHotWordViewController")
      .property("isNeedGoSearchResultPage", &H::isNeedGoSearchResultPage, &H::setIsNeedGoSearchResultPage)
      .property("searchKeyword", &H::searchKeyword, &H::setSearchKeyword, {.copy = true})
      .commit();
  using R = QVSearchResultViewController;
  // Entered directly under QVTableViewController, although the C++ base is
  // QVSearchBaseViewController, which gets no entry of its own here. The keyword has to be set
  // before the view loads, since viewDidLoad is where the screen reads it.
  pf::ClassBuilder<R, QVTableViewController>("QVSearchResultViewController")
      .property("keyWordSearch", &R::keyWordSearch, &R::setKeyWordSearch, {.copy = true})
      .commit();
}

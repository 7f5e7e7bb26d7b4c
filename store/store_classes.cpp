/*
 * Enters the store's screens and reply records in the class registry under their names, so that
 * they can be made from a name and have properties set by key. `registerStoreClasses` covers the
 * shared classes, the records and most screens; `registerBookDetailClasses` runs it and then adds
 * the detail page.
 */
#include "store/store_classes.h"

#include "platform/core/class_registry.h"
#include "service/qv_service_classes.h"
#include "store/qv_also_buy_view_controller.h"
#include "store/qv_book_catalog_view_controller.h"
#include "store/qv_book_category_model.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/qv_category_list_view_controller.h"
#include "store/qv_store_book_info_model.h"
#include "store/qv_store_book_list_view_controller.h"
#include "store/qv_store_ebook_info.h"

// The shared screens and service paths come first, ahead of the store's own classes, whose
// builders name `QVBaseViewController` or `QVTableViewController` as parent.
void registerStoreClasses() {
  registerScreensClasses();
  registerServicePathClasses();
  // `QVStoreEbookInfo` gives the class of its nested values as a name, so the category class has
  // to be registered before a reply is filled.
  QVStoreEBookCategory::registerClass();
  QVStoreEbookInfo::registerClass();
  QVStoreBookInfoModel::registerClass();
  QVStoreBookReviewModel::registerClass();
  QVBookCategoryModel::registerClass();
  pf::ClassBuilder<QVAlsoBuyViewController, QVBaseViewController>("QVAlsoBuyViewController").commit();
  // Property names are the keys callers pass as parameters, such as "productId" and "bookName"
  // when the tour opens a catalogue. Renaming one here means changing those callers too.
  pf::ClassBuilder<QVBookCatalogViewController, QVTableViewController>("QVBookCatalogViewController")
      .property("productId", &QVBookCatalogViewController::productId, &QVBookCatalogViewController::setProductId,
                {.type = "NSString"})
      .property("bookName", &QVBookCatalogViewController::bookName, &QVBookCatalogViewController::setBookName,
                {.copy = true})
      .property("author", &QVBookCatalogViewController::author, &QVBookCatalogViewController::setAuthor,
                {.copy = true})
      .commit();
  using List = QVStoreBookListViewController;
  pf::ClassBuilder<List, QVTableViewController>("QVStoreBookListViewController")
      .property("bookListStyle", &List::bookListStyle, &List::setBookListStyle)
      .property("columnCode", &List::columnCode, &List::setColumnCode)
      .property("categoryCat", &List::categoryCat, &List::setCategoryCat)
      .property("displayType", &List::displayType, &List::setDisplayType)
      .property("searchKeyWord", &List::searchKeyWord, &List::setSearchKeyWord, {.copy = true})
      .property("iReferInfo", &List::iReferInfo, &List::setIReferInfo, {.copy = true})
      .property("noSearchBtn", &List::noSearchBtn, &List::setNoSearchBtn)
      .commit();
  using Category = QVCategoryListViewController;
  pf::ClassBuilder<Category, QVBaseViewController>("QVCategoryListViewController")
      .property("categoryCatCode", &Category::categoryCatCode, &Category::setCategoryCatCode)
      .commit();
}

void registerBookDetailClasses() {
  registerStoreClasses();
  using Page = QVBookDetailViewController;
  pf::ClassBuilder<Page, QVTableViewController>("QVBookDetailViewController")
      .property("productId", &Page::productId, &Page::setProductId)
      .property("enterFromVCType", &Page::enterFromVCType, &Page::setEnterFromVCType)
      .property("iReferInfo", &Page::iReferInfo, &Page::setIReferInfo, {.copy = true})
      .property("noH5ReferType", &Page::noH5ReferType, &Page::setNoH5ReferType, {.copy = true})
      .property("noH5ReferParams", &Page::noH5ReferParams, &Page::setNoH5ReferParams, {.copy = true})
      .commit();
}

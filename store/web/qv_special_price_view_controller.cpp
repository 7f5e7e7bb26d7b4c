/*
 * Shows one store page: viewDidLoad loads it and registers a data handler for each name in
 * kDataHandlers, and a pull to refresh loads the same page again.
 */
#include "store/web/qv_special_price_view_controller.h"

void QVSpecialPriceViewController::viewDidLoad() {
  QVBookStoreWebViewController::viewDidLoad();
  loadSpecialPriceWebView();
  for (const char* name : kDataHandlers) registerDataHandler(name);
}

void QVSpecialPriceViewController::loadSpecialPriceWebView() { loadPageFile(kPageFile); }

void QVSpecialPriceViewController::postWebRequest() {
  if (!webLoadFinish()) loadSpecialPriceWebView();
}

void QVSpecialPriceViewController::refreshControlDidLoadding(QVRefreshControl& control) {
  if (control.isRefreshing()) loadSpecialPriceWebView();
}

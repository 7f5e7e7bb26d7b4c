/*
 * Loads the rankings page when the view loads and again on each pull to refresh, while a repeated
 * request reloads it only if webLoadFinish() is still false.
 */
#include "store/web/qv_band_list_view_controller.h"

void QVBandListViewController::viewDidLoad() {
  QVBookStoreWebViewController::viewDidLoad();
  loadBandListWebView();
  for (const char* name : kDataHandlers) registerDataHandler(name);
}

void QVBandListViewController::loadBandListWebView() { loadPageFile(kPageFile); }

void QVBandListViewController::postWebRequest() {
  if (!webLoadFinish()) loadBandListWebView();
}

void QVBandListViewController::refreshControlDidLoadding(QVRefreshControl& control) {
  if (control.isRefreshing()) loadBandListWebView();
}

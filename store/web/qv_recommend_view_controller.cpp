/*
 * Loads the page first and then registers one data handler per name; a retry loads again only
 * while webLoadFinish() is false, a pull only while the control is refreshing.
 */
#include "store/web/qv_recommend_view_controller.h"

#include "app/services/qv_analytics.h"

void QVRecommendViewController::viewDidLoad() {
  QVBookStoreWebViewController::viewDidLoad();
  loadRecommendWebView();
  for (const char* name : kDataHandlers) registerDataHandler(name);
}

void QVRecommendViewController::loadRecommendWebView() {
  loadPageFile(kPageFile);
  qvAnalytics()->event(kLoadEvent);
}

void QVRecommendViewController::postWebRequest() {
  if (!webLoadFinish()) loadRecommendWebView();
}

void QVRecommendViewController::refreshControlDidLoadding(QVRefreshControl& control) {
  if (control.isRefreshing()) loadRecommendWebView();
}

/*
 * Keeps the page number, the generation and the running state in step: nextPage() moves the page
 * on before begin() hands out the generation, and end() or cancel() closes the request.
 */
#include "personal/qv_paged_list.h"

#include <algorithm>

#include "service/qv_http_client.h"
#include "ui/qv_load_more_control.h"

bool QVPagedList::nextPage(QVLoadMoreControl& control, size_t loaded, int total) {
  if (int(loaded) >= total) {
    control.endLoadMore(false);
    return false;
  }
  ++page_;
  return true;
}

uint64_t QVPagedList::begin(bool loadMore) {
  running_ = true;
  loadingMore_ = loadMore;
  return ++generation_;
}

void QVPagedList::end() {
  running_ = false;
  loadingMore_ = false;
}

bool QVPagedList::cancel(const std::string& key, QVLoadMoreControl* control) {
  // Moves on even with nothing running. A cancelled load-more of page 3 then leaves page_ at 2, so
  // nextPage() gives 3 again.
  ++generation_;
  QVHTTPClient::defaultClient()->cancelRequestForKey(key);
  if (!running_) return false;
  running_ = false;
  if (loadingMore_ && control) stepBack(*control);
  loadingMore_ = false;
  return true;
}

void QVPagedList::stepBack(QVLoadMoreControl& control) {
  page_ = std::max(1, page_ - 1);
  control.endLoadMore(true);
}

void QVPagedList::screenWillDisappear(bool empty) {
  if (running_ && empty) reloadOnReturn_ = true;
}

bool QVPagedList::screenWillAppearWantsReload(bool empty) {
  if (!reloadOnReturn_ || !empty || running_) return false;
  reloadOnReturn_ = false;
  page_ = 1;
  return true;
}

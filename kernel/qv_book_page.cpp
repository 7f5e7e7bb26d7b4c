/*
 * Reads and replaces the page's outline under one mutex, handing readers their own reference.
 */
#include "kernel/qv_book_page.h"

pf::Ref<QVOutline> QVBookPage::outline() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outline_;
}

void QVBookPage::setOutline(pf::Ref<QVOutline> outline) {
  std::lock_guard<std::mutex> lock(mutex_);
  outline_ = std::move(outline);
}

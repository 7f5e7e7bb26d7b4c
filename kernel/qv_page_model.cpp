/*
 * Guards a page's outline reference with a lock, and compares and prints pages through their
 * accessors.
 */
#include "kernel/qv_page_model.h"

pf::Ref<QVOutline> QVPlainPage::outline() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outline_;
}

void QVPlainPage::setOutline(pf::Ref<QVOutline> outline) {
  std::lock_guard<std::mutex> lock(mutex_);
  outline_ = std::move(outline);
}

// Each outline() call releases its lock before the next one starts, so two threads comparing the
// same pages in opposite order cannot deadlock.
bool QVPlainPage::isEqual(const QVPageModelProtocol& other) const {
  return pageNumber() == other.pageNumber() && outline() == other.outline();
}

std::string QVPlainPage::description() const {
  // This reference keeps the entry alive if another thread replaces the outline meanwhile.
  const auto entry = outline();
  return "Page : " + std::to_string(pageNumber()) + ", [" + std::to_string(startElementIndex()) +
         " - " + std::to_string(endElementIndex()) + "], " +
         (entry ? entry->description() : std::string("(null)")) + " ";
}

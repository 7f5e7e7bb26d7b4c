/*
 * Changes the book in memory first and then writes it through one shared helper, on loading as on
 * closing, and leaves presenting and dismissing to the opener's blocks.
 */
#include "reader/screen/qv_base_reader_view_controller.h"

#include "app/screens/qv_navigation.h"
#include "model/qv_database_manager.h"
#include "platform/core/logger.h"

namespace {
double nowSince1970() { return pf::Date::now().timeIntervalSince1970(); }
}  // namespace

void QVBaseReaderViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  // Only a nonzero new flag gets past here, so a reopened book keeps its first reading time.
  if (!book_ || book_->isNew() == 0) return;
  book_->setIsNew(0);
  book_->setFirstReadTime(nowSince1970());
  storeBook();
}

void QVBaseReaderViewController::show() {
  if (showBlock_) showBlock_(self<QVBaseReaderViewController>());
}

void QVBaseReaderViewController::close() {
  if (book_) {
    book_->setLastReadTime(nowSince1970());
    book_->setOperationTime(nowSince1970());
    storeBook();
    QVNavigation::updateGroupOperationTimeWithGroupId(book_->groupId());
  }
  // Runs last, after the row and group writes, and also when there is no book or its write failed.
  if (hideBlock_) hideBlock_(self<QVBaseReaderViewController>());
}

bool QVBaseReaderViewController::storeBook() {
  // The times stay on the book in memory even when the shelf row cannot be
  // written; the next write carries them.
  const bool stored = QVDatabaseManager::getUsingDBHelper()->update(*book_);
  if (!stored) pf::logWarning("reader", "the book's shelf record could not be updated");
  return stored;
}

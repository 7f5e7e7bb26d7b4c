/*
 * Keeps a page's book and notes behind one mutex and fills the notes from the stored marks.
 * loadNotes goes through the locking accessors and holds no lock itself, because the mutex is not
 * recursive. Each of its ways out ends in setNotes, so an earlier list never outlives a load.
 */
#include "reader/pages/qv_book_page.h"

#include "model/model_classes.h"
#include "model/qv_database_manager.h"
#include "model/qv_record_list.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"

std::vector<pf::Ref<QVReadNote>> QVBookPage::notes() const {
  // The copy is made under the lock, so a caller can walk its list while another thread replaces
  // the page's.
  std::lock_guard<std::mutex> lock(mutex_);
  return notes_;
}

void QVBookPage::setNotes(std::vector<pf::Ref<QVReadNote>> notes) {
  std::lock_guard<std::mutex> lock(mutex_);
  notes_ = std::move(notes);
}

pf::Ref<QVReadBook> QVBookPage::readBook() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readBook_;
}

void QVBookPage::setReadBook(pf::Ref<QVReadBook> book) {
  std::lock_guard<std::mutex> lock(mutex_);
  readBook_ = std::move(book);
}

void QVBookPage::loadNotes() {
  const auto book = readBook();
  if (!book) {
    setNotes({});
    return;
  }
  // Registration comes before classFor asks for the note class below.
  registerModelClasses();
  const auto entry = outline();
  const int32_t chapter = entry ? static_cast<int32_t>(entry->outlineIndex()) : 0;
  const int32_t first = startElementIndex();
  const int32_t last = endElementIndex();
  // A mark touches the page when it covers the first element, covers the
  // last one, or lies between them. Every value is bound: the book id comes
  // from the shelf record and may hold anything.
  static const std::string kWhere =
      "bookId = ? AND chapterIndex = ? AND (type = ? OR type = ?) AND "
      "((elementStartIndex <= ? AND elementEndIndex >= ?) OR "
      "(elementStartIndex <= ? AND elementEndIndex >= ?) OR "
      "(elementStartIndex >= ? AND elementEndIndex <= ?)) AND statusForSync != ?";
  // The order must match the question marks in kWhere. For a page of 10 to 20, a mark 18-25 passes
  // the second range test: 18 <= 20 and 25 >= 20.
  const QVSqlArgs args{pf::Value(book->bookId().utf8()),
                       pf::Value(chapter),
                       pf::Value(int32_t{QVBookMark::kTypeNote}),
                       pf::Value(int32_t{QVBookMark::kTypeUnderline}),
                       pf::Value(first),
                       pf::Value(first),
                       pf::Value(last),
                       pf::Value(last),
                       pf::Value(first),
                       pf::Value(last),
                       pf::Value(int32_t{QVBookMark::kSyncDeleted})};
  auto found = qvRecordsOf<QVReadNote>(QVDatabaseManager::getUsingDBHelper()->search(
      *pf::classFor<QVReadNote>(), kWhere, args, "elementStartIndex"));
  // Only a failed query lands here; a query that finds nothing yields an empty list.
  if (!found) {
    pf::logWarning("reader", "the notes of a page could not be read");
    setNotes({});
    return;
  }
  setNotes(std::move(*found));
}

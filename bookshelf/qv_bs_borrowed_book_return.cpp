/*
 * Deletes the local book, then posts its id, and returns the deletion's result; a null book does
 * neither.
 */
#include "bookshelf/qv_bs_borrowed_book_return.h"

#include "bookshelf/qv_bs_book_deletion.h"
#include "cloud/qv_bs_cloud_book_container.h"

bool QVBSReturnBorrowedBook(const pf::Ref<QVEBook>& book) {
  if (!book) return false;
  const bool deleted = QVBSDeleteBookFromShelf(book);
  QVBSCloudBookContainer::postReturnBorrowBook(book->bookId().utf8());
  return deleted;
}

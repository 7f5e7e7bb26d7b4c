// The preset free books: at the first start the books the package lists in
// "bookshelflistnew.plist" are copied into the store-books folder and put on
// the shelf, each in the shelf category the list names.
//
// The flag "QuorvinaFreeBookFirstUse" is set (and written) before any book
// is handled, so the pass runs once per installation even when it copies
// nothing. "BookSrc" must be one plain file name at the package's top: any
// other value is skipped, so nothing lands outside the store-books folder.
// A missing source or an existing target skips its book (its category is
// still made); a failed copy files nothing.
//
// Main thread.
#pragma once

#include "app/services/qv_shelf_services.h"

class QVShelfPresetBooks : public QVPresetBooks {
 public:
  static constexpr const char* kListName = "bookshelflistnew";
  void parsePresetBooks() override;
};

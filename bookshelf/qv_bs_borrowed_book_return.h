// Returning a borrowed shelf book whose period has ended: the book leaves
// the shelf as any deleted book does (QVBSDeleteBookFromShelf) and the
// server is told with "returnBorrowBook". The device does not wait for the
// server: its answer, a refusal, a page that is not JSON or no answer at
// all is written to the log and changes nothing here. Main thread only.
#pragma once

#include "model/qv_ebook.h"

// True when the book's row is gone; the server is told in either case.
bool QVBSReturnBorrowedBook(const pf::Ref<QVEBook>& book);

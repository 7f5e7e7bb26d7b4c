// Taking a book off the shelf, the one way every deletion of the shelf and
// of an opened group goes.
//
// A download of the book that runs or waits is stopped first, so nothing
// writes the row or the file again once they are gone. Only when the row was
// really deleted do its marks and notes, its file and its cloud copy's
// download state go, and is the deletion announced: a row that could not be
// deleted keeps everything, and nobody is told of a book that is still
// there. Main thread only.
//
// Many books go in one transaction: a thousand rows cost one journal sync
// rather than a thousand, and a process killed part-way leaves every book
// on the shelf with its file, marks and cloud state, so nothing is lost and
// the deletion can simply be done again. Their files are removed after the
// commit, on a background queue: those are hundreds of system calls that
// the screen need not wait for, and a file that outlives a kill is one
// nothing points at any more.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "model/qv_ebook.h"

// Posts kDeleteEbookToshelfNotification with `book` through
// QVBSNotificationManager, except for a preset record marked imported
// (importType -1, imported 1), whose deletion is not announced.
void QVBSPostDeleteNotification(const pf::Ref<QVEBook>& book);

// True when the book's row is gone.
bool QVBSDeleteBookFromShelf(const pf::Ref<QVEBook>& book);

// Deletes every book of `books` as above, in one transaction; the books
// whose rows went, in the given order (none when the transaction could not
// be committed).
std::vector<pf::Ref<QVEBook>> QVBSDeleteBooksFromShelf(const std::vector<pf::Ref<QVEBook>>& books);

// Called with "row" after each book's statements inside a bulk write of the
// shelf and with "committed" after its commit, so a test can end the
// process at either point; null (the default) for none.
void QVBSSetShelfWriteStepHook(std::function<void(std::string_view step)> hook);
void QVBSShelfWriteStep(std::string_view step);

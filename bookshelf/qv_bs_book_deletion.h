// Taking a book off the shelf, the one way every deletion of the shelf and
// of an opened group goes.
//
// A download of the book that runs or waits is stopped first, so nothing
// writes the row or the file again once they are gone. Only when the row was
// really deleted do its marks and notes, its file and its cloud copy's
// download state go, and is the deletion announced: a row that could not be
// deleted keeps everything, and nobody is told of a book that is still
// there. Main thread only, but for the statements of a deletion in the
// background.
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
#include "platform/runtime/dispatch_queue.h"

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

// The one serial queue of the shelf's bulk writes and of its reads, made
// on the first call and kept: a read asked for after a write sees it, and a
// second bulk action asked for while one runs waits for it instead of
// interleaving its statements with the first one's.
pf::Ref<pf::DispatchQueue> QVBSShelfQueue();

// As QVBSDeleteBooksFromShelf, with its statements on the shelf queue: a
// shelf of thousands of books costs the screen no frames. The downloads
// stop at once; once the transaction ends, the main thread announces the
// deletions and hands `done` the books whose rows went (none when it could
// not be committed). Main thread only.
void QVBSDeleteBooksFromShelfInBackground(std::vector<pf::Ref<QVEBook>> books,
                                          std::function<void(const std::vector<pf::Ref<QVEBook>>& deleted)> done);

// Called with "row" after each book's statements inside a bulk write of the
// shelf and with "committed" after its commit, so a test can end the
// process at either point; null (the default) for none.
void QVBSSetShelfWriteStepHook(std::function<void(std::string_view step)> hook);
void QVBSShelfWriteStep(std::string_view step);

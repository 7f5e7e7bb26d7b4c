// Taking a book off the shelf, the one way every deletion of the shelf and
// of an opened group goes.
//
// A download of the book that runs or waits is stopped first, so nothing
// writes the row or the file again once they are gone. Only when the row was
// really deleted do its marks and notes, its file and its cloud copy's
// download state go, and is the deletion announced: a row that could not be
// deleted keeps everything, and nobody is told of a book that is still
// there. Main thread only.
#pragma once

#include "model/qv_ebook.h"

// Posts kDeleteEbookToshelfNotification with `book` through
// QVBSNotificationManager, except for a preset record marked imported
// (importType -1, imported 1), whose deletion is not announced.
void QVBSPostDeleteNotification(const pf::Ref<QVEBook>& book);

// True when the book's row is gone.
bool QVBSDeleteBookFromShelf(const pf::Ref<QVEBook>& book);

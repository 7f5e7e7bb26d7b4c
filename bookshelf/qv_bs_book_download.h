// A shelf book's download as its cell shows it and as a tap drives it, the
// same on the shelf and in an opened group.
//
//   QVBSReloadRecord       the book's row as stored now (null when gone);
//   QVBSShowDownloadState  the cell's overlay for the item's book: hidden
//                          for a complete file, the pause mark for state 3,
//                          the live progress for 1 and 2 (a download that
//                          has no handler, as after a restart, is started
//                          again);
//   QVBSStopDownload       stops the book's download, running or queued,
//                          when it has one (its handler leaves the manager);
//   QVBSPauseDownload      stops the book's download, if one runs, and
//                          shows the pause mark;
//   QVBSResumeDownload     starts the book's download again and lets the
//                          cell follow it.
// Main thread only.
#pragma once

#include "bookshelf/qv_bs_book.h"
#include "bookshelf/qv_collection_cell.h"
#include "model/qv_ebook.h"

pf::Ref<QVEBook> QVBSReloadRecord(const QVEBook& book);

// False when the book's row is gone (the item is left as it was).
bool QVBSShowDownloadState(QVCollectionCell& cell, const pf::Ref<QVBSBook>& item);

void QVBSStopDownload(const pf::Ref<QVEBook>& book);

void QVBSPauseDownload(QVCollectionCell* cell, const pf::Ref<QVEBook>& book);

void QVBSResumeDownload(QVCollectionCell* cell, const pf::Ref<QVBSBook>& item);

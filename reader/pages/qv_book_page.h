// QVBookPage: the page model of every page view of the reading screens.
//
// It holds what the kernels read through QVPageModelProtocol (page number,
// outline entry, element range; see QVPlainPage) plus the book the page
// belongs to and the notes and underlines that touch it, which the page view
// loads whenever it redraws its notes.
//
// Threads: the element range and page number are written by the render work
// while the main thread reads them, so they stay atomic (QVPlainPage). The
// book and the notes are guarded by a leaf lock of their own; loadNotes runs
// its query outside it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "kernel/qv_page_model.h"
#include "model/qv_book_mark.h"
#include "model/qv_ebook.h"

class QVBookPage : public QVPlainPage {
 public:
  std::string className() const override { return "QVBookPage"; }

  // The notes and underlines of the book touching this page, by
  // elementStartIndex; empty until loadNotes.
  std::vector<pf::Ref<QVReadNote>> notes() const;
  void setNotes(std::vector<pf::Ref<QVReadNote>> notes);
  pf::Ref<QVReadBook> readBook() const;
  void setReadBook(pf::Ref<QVReadBook> book);

  // Replaces notes with the live notes and underlines of the page's book in
  // the page's chapter (chapter 0 without an outline entry) that cover the
  // page's first element, cover its last, or lie wholly inside the page.
  // Without a book, or when the query fails, the page has no notes.
  void loadNotes();

 private:
  mutable std::mutex mutex_;  // guards notes_ and readBook_; a leaf lock
  std::vector<pf::Ref<QVReadNote>> notes_;
  pf::Ref<QVReadBook> readBook_;
};

// QVTxtKernel: the kernel for plain-text books.
//
// The engine detects the file's encoding when the book is loaded, and its
// chapters when the table of contents is first asked for. Each chapter is a
// byte range of the file and is its own content for the engine (named by the
// path and the range), so here an outline is a chapter: `outlines` lists
// every chapter in file order, `chapters` those with a title. A title equal
// to the one just before it gets "(1)" appended, so two chapters in a row
// never read alike in the catalogue. TXT entries have no anchors and always
// start at the top of their chapter.
//
// The reading screen keeps each book's chapter list on disk
// (QVTxtChapterCacheManager) and hands a stored list back with setOutlines(),
// which spares the chapter detection (a read of the whole file) on reopening.
//
// Threads: see QVTypesetKernel. The table of contents may be built on a
// background thread; its engine call takes no kernel mutex, so pages of the
// first entry (openFirstEntry) are laid out and drawn meanwhile.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/qv_shared_ptr.h"
#include "kernel/qv_typeset_kernel.h"

class CChapter;
class CTxtInterface;

class QVTxtKernel : public QVTypesetKernel {
 public:
  // Makes the factory open ".txt" files with this kernel. Idempotent.
  static void registerWithKernelFactory();

  // The text of a LayoutReKind, for the log.
  static std::string _errorMessageByLayoutReKind(int32_t kind);
  // The outlines of the engine's chapters (titles, byte ranges, indexes, the
  // "(1)" rule).
  static QVOutlineList outlinesOfEngineChapters(const std::vector<qv_shared_ptr<CChapter>>& list);
  // The titled entries of `outlines`, each given its `chapterIndex`.
  static QVOutlineList chaptersOfOutlines(const QVOutlineList& outlines);

  std::string className() const override { return "QVTxtKernel"; }

  // Nothing when `path` is the book already loaded; otherwise loads it: the
  // engine detects the file's encoding. True when it could.
  bool loadDocumentWithFilePath(const std::string& path) override;

  // The engine's chapters as entries; nullopt without an engine context or
  // when the engine cannot read the file (logged with the reason).
  std::optional<QVOutlineList> outlinesOfDocument() override;
  // Installs a stored chapter list; `chapters` built before stays as it is.
  void setOutlines(QVOutlineList outlines);

  // After a load, the first read that finds an engine context takes the sum
  // of the outlines' page counts (an installed list may carry them).
  uint32_t totalPageNumber() const override;

  // The outlines, from the chapter-list cache when it holds this book's,
  // otherwise detected by the engine and then stored there (in the
  // background, after this returns): the sequence the
  // reading screen runs when it opens a TXT book. Any thread but the main.
  // A book of kDigestFirstBytes or more whose digest is not known yet is
  // detected without a look-up (the digest would take as long as the
  // detection) and its list stored when there is none.
  QVOutlineList outlinesUsingChapterListCache();
  // The first entry of the list, found from the start of the file alone
  // (a few hundred kilobytes at most), its layout started on the task
  // queue; null when the start shows none. A screen may draw its pages
  // before the list is known: the list, detected or stored, then holds this
  // very entry as its first (when they agree, as they do unless the file
  // changed). The same entry on every call until the next load.
  pf::Ref<QVOutline> openFirstEntry();
  static constexpr int64_t kDigestFirstBytes = int64_t{16} << 20;

 protected:
  CEBookParams paramsForOutline(const QVOutline& outline) const override;
  void nameContentOfOutline(CEBookParams& params, const QVOutline* outline) const override;
  bool emptySelectionIsNull() const override { return false; }
  const char* kernelName() const override { return "QVTxtKernel"; }

  std::optional<QVOutlineList> makeOutlines() override { return outlinesOfDocument(); }
  std::optional<QVOutlineList> makeChapters() override { return chaptersOfOutlines(outlines()); }
  QVOutlineList entriesForWholeBookCount() override { return outlines(); }
  std::string layoutFileNameOfOutline(const QVOutline& outline) const override;

 private:
  CTxtInterface* txt() const;
  // Starts laying out the book's first chapter on the task queue, found by
  // reading only the start of the file, while the caller reads the whole
  // file for the chapter list: the first page then waits for the longer of
  // the two, not for both. The layout is the one a count of the first entry
  // for reading makes, kept in the engine's book cache under the same key;
  // should the list's first entry differ after all, it is merely not used.
  // Returns the entry it made for the chapter, or null when the start of the
  // file shows none. Call with openingMutex_ held.
  pf::Ref<QVOutline> layOutFirstChapterAhead();
  // `list` with its first entry replaced by openFirstEntry()'s when the two
  // are the same chapter under the same title.
  QVOutlineList withOpeningEntry(QVOutlineList list);

  mutable std::atomic<bool> reload_{false};
  // Guards openingOutline_; held while the entry is found, so a second
  // caller gets the first's. Before the kernel's lists mutex.
  std::mutex openingMutex_;
  pf::Ref<QVOutline> openingOutline_;
};

// QVEpubKernel: the kernel for EPUB books, packed or unpacked into a folder.
//
// It opens the book in the engine (container, package and table of
// contents), and turns the engine's table of contents into the two lists the
// reading screens use:
//   - chapters: every table-of-contents entry, in order, with its level, its
//     parent (the last entry of level 0 before it), its content file and
//     anchor, and whether that file is in the book;
//   - outlines: one entry per stretch of the book in one content file. An
//     entry with an anchor inside the file of the entry before it shares
//     that entry's outline; every entry without an anchor opens an outline of
//     its own, even when its file is the one before (the file then counts
//     twice in the whole-book total). That is how outlines were always
//     numbered, and marks store the numbers, so it stays for every book
//     whose table of contents names each file of its spine.
//   - for any other book (most often one made elsewhere) outlines follow the
//     reading order: entries in one file share its outline, anchor or not,
//     and a file that no entry names (and that is not marked linear="no")
//     gets an outline of its own at its place in the reading order, titled
//     by its first heading (else by the outline before it), so that its
//     pages are counted and reachable; such outlines are in no chapter.
// Page numbers are filled in by the counts (QVKernel): `pageCount` counts the
// pages of the entry's file, `startPageCount` is the whole-book number of the
// entry's first page and `pageIndex` the page of its anchor in its file.
//
// Threads: see QVTypesetKernel. Opening, the lists, taps and selection run
// on the main thread; the table-of-contents check of each file, and reading a
// tapped picture, look at the book's files under the kernel mutex.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kernel/qv_click_result.h"
#include "kernel/qv_typeset_kernel.h"

class CEpubInterface;

class QVEpubKernel : public QVTypesetKernel {
 public:
  // Makes the factory open ".epub" files and folders with this kernel.
  // Idempotent.
  static void registerWithKernelFactory();

  // The parameter record (an EPUB with no path yet) and the engine's EPUB
  // interface.
  bool init() override;
  std::string className() const override { return "QVEpubKernel"; }

  // Nothing when `path` is the book already loaded; otherwise opens it: the
  // engine reads its container, package and table of contents. A book that
  // fails to open shows as empty lists; the answer says whether it has a
  // reading order.
  bool loadDocumentWithFilePath(const std::string& path) override;

  // Entries freshly read from the engine's table of contents; nullopt
  // without an engine context.
  std::optional<QVOutlineList> outlinesOfDocument() override;

  // The page of the anchor in the outline's file, from the held layout cache
  // or the engine; a negative answer becomes 0.
  int32_t getPageIndexByAnchor_inOutline(const std::string& anchorLabel,
                                         const pf::Ref<QVOutline>& outline) override;

  // What a tap at `point` (points) on the page hit, in points; null when it
  // hit nothing. A picture that cannot be read leaves `images` empty.
  pf::Ref<QVClickResult> clickOnPage_atPoint(const PageModel& page, pf::Point point) override;

  // Builds the outlines from the chapters (and sets each chapter's
  // `outlineIndex`). With `oneOutlinePerFileRun`, an entry without an anchor
  // in the file of the entry before it shares that entry's outline too.
  // Exposed for tests.
  static QVOutlineList outlinesOfChapters(const QVOutlineList& chapters,
                                          bool oneOutlinePerFileRun = false);
  // Whether every file of `readingOrder` is the file of a chapter that
  // exists: such books keep the outlines they always had. Exposed for tests.
  static bool namesEveryFile(const QVOutlineList& chapters,
                             const std::vector<std::string>& readingOrder);
  // Adds to `outlines` (built from `chapters`) one outline for each file of
  // `readingOrder` that none of them names, after the outlines of the file
  // before it in the reading order, and renumbers every `outlineIndex`.
  // `titleOf` gives a file's own title (empty: none); `exists` whether the
  // file is in the book. Nothing changes when every file is named. Exposed
  // for tests.
  static QVOutlineList withUnnamedFiles(
      QVOutlineList outlines, const QVOutlineList& chapters,
      const std::vector<std::string>& readingOrder,
      const std::function<std::string(const std::string&)>& titleOf,
      const std::function<bool(const std::string&)>& exists);
  // The chapters with the outlines of unnamed files in their places: what a
  // whole-book count walks. Exposed for tests.
  static QVOutlineList countingOrder(const QVOutlineList& chapters, const QVOutlineList& outlines);

 protected:
  CEBookParams paramsForOutline(const QVOutline& outline) const override;
  void nameContentOfOutline(CEBookParams& params, const QVOutline* outline) const override;
  bool emptySelectionIsNull() const override { return true; }
  const char* kernelName() const override { return "QVEpubKernel"; }

  std::optional<QVOutlineList> makeChapters() override { return outlinesOfDocument(); }
  std::optional<QVOutlineList> makeOutlines() override;
  QVOutlineList entriesForWholeBookCount() override;
  int32_t pageIndexOfAnchorInEntry(const QVOutline& entry, const std::string& anchor,
                                   const QVKernelTask& task) override;

 private:
  CEpubInterface* epub() const;
};

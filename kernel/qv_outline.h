// QVOutline: one entry of a book's table of contents (a "chapter") or one
// stretch of the book in one content file (an "outline"), with the page
// numbers pagination fills in.
//
// Entries are built on the thread that opens the book and are then shared
// with the pagination tasks, which write the page numbers, while the screens
// read them on the main thread. The numbers are atomic; the strings take the
// entry's own lock (a leaf). All numbers are unsigned 32-bit.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/keyed_archiver.h"
#include "platform/core/object.h"

class QVOutline : public pf::Object, public pf::Coding {
 public:
  // Everything 0 or empty, isExist YES.
  bool init() override;
  // Runs init(), then reads every field by its key: a field missing from the
  // archive reads as 0, empty or NO (isExist included).
  bool initWithCoder(pf::KeyedUnarchiver& coder);
  void encodeWithCoder(pf::KeyedArchiver& coder) const override;
  std::string className() const override { return "QVOutline"; }
  // For logs.
  std::string description() const override;
  // A new entry with every field of this one as it is now.
  pf::Ref<QVOutline> copy() const;

  // Title shown in the catalogue.
  std::string text() const;
  void setText(std::string text);
  // Nesting level, 0 at the top.
  uint32_t level() const { return level_.load(std::memory_order_relaxed); }
  void setLevel(uint32_t v) { level_.store(v, std::memory_order_relaxed); }
  // The page an entry of a PDF book points to.
  uint32_t pageNumber() const { return pageNumber_.load(std::memory_order_relaxed); }
  void setPageNumber(uint32_t v) { pageNumber_.store(v, std::memory_order_relaxed); }
  uint32_t orderIndex() const { return orderIndex_.load(std::memory_order_relaxed); }
  void setOrderIndex(uint32_t v) { orderIndex_.store(v, std::memory_order_relaxed); }
  uint32_t parentIndex() const { return parentIndex_.load(std::memory_order_relaxed); }
  void setParentIndex(uint32_t v) { parentIndex_.store(v, std::memory_order_relaxed); }
  // TXT: the chapter's byte range in the file; 0 for EPUB.
  uint32_t startByte() const { return startByte_.load(std::memory_order_relaxed); }
  void setStartByte(uint32_t v) { startByte_.store(v, std::memory_order_relaxed); }
  uint32_t endByte() const { return endByte_.load(std::memory_order_relaxed); }
  void setEndByte(uint32_t v) { endByte_.store(v, std::memory_order_relaxed); }
  // First page of the entry in whole-book numbering, 0-based; set by pagination.
  uint32_t startPageCount() const { return startPageCount_.load(std::memory_order_relaxed); }
  void setStartPageCount(uint32_t v) { startPageCount_.store(v, std::memory_order_relaxed); }
  // Pages of the entry's content file; set by pagination.
  uint32_t pageCount() const { return pageCount_.load(std::memory_order_relaxed); }
  void setPageCount(uint32_t v) { pageCount_.store(v, std::memory_order_relaxed); }
  // Whether the entry's content file is present in the book.
  bool isExist() const { return isExist_.load(std::memory_order_relaxed); }
  void setIsExist(bool v) { isExist_.store(v, std::memory_order_relaxed); }
  // Index of the entry's content file in the kernel's outlines.
  uint32_t outlineIndex() const { return outlineIndex_.load(std::memory_order_relaxed); }
  void setOutlineIndex(uint32_t v) { outlineIndex_.store(v, std::memory_order_relaxed); }
  // Index of the entry in the kernel's chapters.
  uint32_t chapterIndex() const { return chapterIndex_.load(std::memory_order_relaxed); }
  void setChapterIndex(uint32_t v) { chapterIndex_.store(v, std::memory_order_relaxed); }
  // Fragment id where the entry starts inside its file; empty at the top.
  std::string anchorLabel() const;
  void setAnchorLabel(std::string label);
  bool hasAnchorLabel() const;
  // The entry's content file as the engine names it.
  std::string documentPath() const;
  void setDocumentPath(std::string path);
  // Whether the entry's content file is `path`: a comparison without a copy,
  // for the walks over thousands of entries that opening a book makes.
  bool hasDocumentPath(std::string_view path) const;
  // Page inside the content file on which the entry's anchor lies; set by
  // pagination.
  uint32_t pageIndex() const { return pageIndex_.load(std::memory_order_relaxed); }
  void setPageIndex(uint32_t v) { pageIndex_.store(v, std::memory_order_relaxed); }

 private:
  mutable std::mutex mutex_;  // guards the three strings; a leaf lock
  std::string text_;
  std::string anchorLabel_;
  std::string documentPath_;

  std::atomic<uint32_t> level_{0};
  std::atomic<uint32_t> pageNumber_{0};
  std::atomic<uint32_t> orderIndex_{0};
  std::atomic<uint32_t> parentIndex_{0};
  std::atomic<uint32_t> startByte_{0};
  std::atomic<uint32_t> endByte_{0};
  std::atomic<uint32_t> startPageCount_{0};
  std::atomic<uint32_t> pageCount_{0};
  std::atomic<bool> isExist_{true};
  std::atomic<uint32_t> outlineIndex_{0};
  std::atomic<uint32_t> chapterIndex_{0};
  std::atomic<uint32_t> pageIndex_{0};
};

using QVOutlineList = std::vector<pf::Ref<QVOutline>>;

// The page model the kernels take when they draw a page, select text on it,
// hit-test a tap or give its text.
//
// The kernels read a page's index in its content file, its outline entry and
// its element range; the render work writes the element range right after
// drawing while the main thread reads it. QVPlainPage is the kernel's own
// holder of these values (tools and the kernel's tests use it); the reading
// screens' page model builds on it. Its numbers are atomic and its outline
// sits under a leaf lock, so any thread may read and write them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "kernel/qv_outline.h"
#include "platform/core/object.h"

class QVPageModelProtocol {
 public:
  virtual ~QVPageModelProtocol() = default;

  // The page's index inside its content file (or the document for PDF);
  // negative while its chapter is still being paginated.
  virtual int32_t pageNumber() const = 0;
  virtual void setPageNumber(int32_t pageNumber) = 0;
  // The outline entry of the page's content file.
  virtual pf::Ref<QVOutline> outline() const = 0;
  virtual void setOutline(pf::Ref<QVOutline> outline) = 0;
  // First and last element index of the page, as the kernel reported them
  // after drawing the page.
  virtual int32_t startElementIndex() const = 0;
  virtual void setStartElementIndex(int32_t index) = 0;
  virtual int32_t endElementIndex() const = 0;
  virtual void setEndElementIndex(int32_t index) = 0;
  // The same page: equal page numbers in the very same outline entry (the
  // object, not an equal copy). Element ranges play no part.
  virtual bool isEqual(const QVPageModelProtocol& other) const = 0;
};

class QVPlainPage : public pf::Object, public QVPageModelProtocol {
 public:
  std::string className() const override { return "QVPlainPage"; }
  // "Page : <number>, [<start> - <end>], <outline> " for logs.
  std::string description() const override;

  int32_t pageNumber() const override { return pageNumber_.load(); }
  void setPageNumber(int32_t pageNumber) override { pageNumber_.store(pageNumber); }
  pf::Ref<QVOutline> outline() const override;
  void setOutline(pf::Ref<QVOutline> outline) override;
  int32_t startElementIndex() const override { return startElementIndex_.load(); }
  void setStartElementIndex(int32_t index) override { startElementIndex_.store(index); }
  int32_t endElementIndex() const override { return endElementIndex_.load(); }
  void setEndElementIndex(int32_t index) override { endElementIndex_.store(index); }
  bool isEqual(const QVPageModelProtocol& other) const override;

 private:
  std::atomic<int32_t> pageNumber_{0};
  std::atomic<int32_t> startElementIndex_{0};
  std::atomic<int32_t> endElementIndex_{0};
  mutable std::mutex mutex_;  // guards outline_; a leaf lock
  pf::Ref<QVOutline> outline_;
};

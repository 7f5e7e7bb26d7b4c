// CFlowLayout: the built-in stand-in layout behind the reader layout seam.
//
// It pours the root label's elements into lines and pages with the reader's
// measure: a block label (kinds below `a`) starts a new line, a line breaks
// when the next element would pass the content width, a page when the next
// line would pass the content height. Font size and line height come from
// the nearest styled label; pictures are scaled down to the content width.
// Margins, paddings, floats and line-breaking rules are left to the block
// layout that replaces it; what this one guarantees is deterministic pages
// whose ranges cover the root's elements in order, progress on every element
// (a line holds at least one element, a page at least one line) and a prompt
// stop on cancel().
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/layout/reader_layout.h"

class CssStyle;

class CFlowLayout : public IReaderLayout {
 public:
  explicit CFlowLayout(const ReaderLayoutRequest& request);
  ~CFlowLayout() override;

  void layoutLabel(BaseLabel* root) override;
  void cancel() override { cancelled_.store(true, std::memory_order_relaxed); }
  bool isCancelled() const override { return cancelled_.load(std::memory_order_relaxed); }
  void finishPages() override;

 private:
  struct LabelInfo {
    const BaseLabel* block = nullptr;
    double fontSize = 16.0;
    double lineHeight = 24.0;
  };

  LabelInfo infoFor(const BaseLabel* label);
  void closeLine();

  ReaderLayoutRequest request_;
  __QV_BOX content_;
  std::atomic<bool> cancelled_{false};

  // The line being filled.
  std::vector<int32_t> lineElements_;
  int32_t lineStart_ = -1;
  int32_t lineEnd_ = -1;
  double lineWidth_ = 0.0;
  double lineHeight_ = 0.0;
  // Where the next line goes.
  BasePage* page_ = nullptr;
  int32_t lineIndex_ = 0;
  double y_ = 0.0;

  const BaseLabel* cachedLabel_ = nullptr;
  LabelInfo cachedInfo_;
};

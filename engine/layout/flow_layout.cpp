/*
 * Greedy line filling in one pass over the root's range of elements. layoutLabel() looks up block
 * and font metrics through infoFor(), sets each element's left and right edges and gathers its
 * index in the open line; closeLine() then gives that line its vertical place, starts a page when
 * needed and records the line's range and box. The open line and the page position live in
 * members, and closeLine() resets only the former, so a further layoutLabel() call goes on below
 * the last line.
 */
#include "engine/layout/flow_layout.h"

#include <cmath>

#include "engine/formats/css_style.h"
#include "engine/layout/base_label.h"
#include "engine/layout/elements.h"
#include "engine/layout/page_model.h"

namespace {

constexpr double kDefaultFontSize = 16.0;

}  // namespace

CFlowLayout::CFlowLayout(const ReaderLayoutRequest& request) : request_(request) {
  content_.left = request.pageBox.left + request.margins.left;
  content_.top = request.pageBox.top + request.margins.top;
  content_.right = request.pageBox.right - request.margins.right;
  content_.bottom = request.pageBox.bottom - request.margins.bottom;
}

CFlowLayout::~CFlowLayout() = default;

// Walks up from the label itself and takes the nearest block and the nearest style independently,
// so they may come from different ancestors. The last label's result is kept, since neighbouring
// elements often share one; a null label bypasses that cache and gets the defaults with no block.
CFlowLayout::LabelInfo CFlowLayout::infoFor(const BaseLabel* label) {
  if (label == cachedLabel_ && label != nullptr) {
    return cachedInfo_;
  }
  LabelInfo info;
  const CssStyle* style = nullptr;
  // The reader caps the tree's depth, so these walks are short.
  for (const BaseLabel* up = label; up != nullptr; up = up->parent()) {
    if (info.block == nullptr && up->kind() < LabelKindA) {
      info.block = up;
    }
    if (style == nullptr) {
      style = up->style();
    }
    if (info.block != nullptr && style != nullptr) {
      break;
    }
  }
  if (style != nullptr && style->fontSizePixels() >= 1.0) {
    info.fontSize = style->fontSizePixels();
    info.lineHeight = style->lengthPixels(style->lineHeight(), info.fontSize);
  } else {
    info.fontSize = kDefaultFontSize;
    info.lineHeight = kDefaultFontSize * 1.5;
  }
  // Written as a negation so that a NaN line height also falls back to the font size.
  if (!(info.lineHeight >= 1.0)) {
    info.lineHeight = info.fontSize;
  }
  cachedLabel_ = label;
  cachedInfo_ = info;
  return info;
}

void CFlowLayout::layoutLabel(BaseLabel* root) {
  if (root == nullptr || request_.elements == nullptr || request_.pages == nullptr) {
    return;
  }
  std::vector<BaseElement*>& elements = *request_.elements;
  const int32_t count = static_cast<int32_t>(elements.size());
  // Clamping keeps the indices inside the list; an empty range skips the loop, and closeLine()
  // then finds no open line.
  const int32_t first = root->startIndex() < 0 ? 0 : root->startIndex();
  const int32_t last = root->endIndex() >= count ? count - 1 : root->endIndex();
  const double width = content_.width();
  IReaderMeasure* measure = readerMeasure();
  const BaseLabel* block = nullptr;

  for (int32_t i = first; i <= last; ++i) {
    if (isCancelled()) {
      return;
    }
    BaseElement* element = elements[static_cast<size_t>(i)];
    // A null entry widens the line's index range but adds no width or height, and it stays out of
    // lineElements_, which closeLine() dereferences.
    if (element == nullptr) {
      // A picture's place in an element list made without labels.
      if (lineStart_ < 0) lineStart_ = i;
      lineEnd_ = i;
      continue;
    }
    const LabelInfo info = infoFor(element->label());
    if (info.block != block && !lineElements_.empty()) {
      closeLine();
    }
    block = info.block;

    double advance = 0.0;
    double height = info.lineHeight;
    if (element->kind() == ElementKindText) {
      const unsigned short unit = static_cast<TextElement*>(element)->character();
      advance = std::trunc(measure->charWidth(unit, info.fontSize));
    } else if (element->kind() == ElementKindImage) {
      auto* image = static_cast<ImageElement*>(element);
      double w = image->naturalWidth() > 0 ? image->naturalWidth() : info.fontSize;
      double h = image->naturalHeight() > 0 ? image->naturalHeight() : info.fontSize;
      // Scaled in proportion: a 1000 x 500 picture in a 300 wide column becomes 300 x 150.
      if (width >= 1.0 && w > width) {
        h = std::trunc(h * width / w);
        w = std::trunc(width);
      }
      image->setDisplayWidth(static_cast<int32_t>(w));
      image->setDisplayHeight(static_cast<int32_t>(h));
      advance = w;
      height = h > height ? h : height;
    }
    // An element wider than the column is still accepted on an empty line.
    if (!lineElements_.empty() && lineWidth_ + advance > width + 1e-4) {
      closeLine();
    }
    if (lineStart_ < 0) lineStart_ = i;
    lineEnd_ = i;
    element->setLeft(content_.left + lineWidth_);
    element->setRight(content_.left + lineWidth_ + advance);
    lineElements_.push_back(i);
    lineWidth_ += advance;
    if (height > lineHeight_) lineHeight_ = height;
  }
  closeLine();
}

void CFlowLayout::closeLine() {
  if (lineStart_ < 0) {
    return;
  }
  // With lineIndex_ at 0 a line taller than the page stays where it is, instead of opening page
  // after page. For a content box from 0 to 100 and 24 high lines, the fourth ends at 96 and the
  // fifth, which would reach 120, moves on.
  if (page_ != nullptr && lineIndex_ > 0 && y_ + lineHeight_ > content_.bottom + 1e-4) {
    page_ = nullptr;
  }
  if (page_ == nullptr) {
    page_ = new BasePage();
    request_.pages->push_back(page_);
    lineIndex_ = 0;
    y_ = content_.top;
  }
  const double baseline = y_ + lineHeight_;
  std::vector<BaseElement*>& elements = *request_.elements;
  // Top and bottom both get the baseline, which here is the line's lower edge; the line's height
  // is kept only in its box.
  for (int32_t index : lineElements_) {
    BaseElement* element = elements[static_cast<size_t>(index)];
    element->setTop(baseline);
    element->setBottom(baseline);
  }
  qv_shared_ptr<PageLine> line = page_->lineAt(lineIndex_);
  line->setStartIndex(lineStart_);
  line->setEndIndex(lineEnd_);
  __QV_BOX box;
  box.left = content_.left;
  box.top = y_;
  box.right = content_.left + lineWidth_;
  box.bottom = baseline;
  line->setBox(box);
  ++lineIndex_;
  y_ = baseline;

  lineElements_.clear();
  lineStart_ = -1;
  lineEnd_ = -1;
  lineWidth_ = 0.0;
  lineHeight_ = 0.0;
}

void CFlowLayout::finishPages() {
  // Lines close as they fill and the last one at the end of layoutLabel():
  // nothing is held back.
}

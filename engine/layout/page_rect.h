// PageRect: the background and border rectangles of one finished page.
//
// When the block layout finishes a page it asks for one rectangle per
// decorated block label that has content on the page (a block crossing
// several pages gets one on each) and one per line for a decorated inline
// label. The walk starts from the labels of the page's elements and goes up
// level by level, so every ancestor of the page's content is handled once.
// Each rectangle is clipped to the content box and added to the page with
// the label's style and nesting depth; the page then orders them widest
// first so that inner backgrounds paint over outer ones.
//
// One PageRect belongs to a CBlockLayout and serves each page in turn:
// init() then build().
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/base/qv_geometry.h"

class BaseElement;
class BaseLabel;
class BasePage;
class BaseReader;
struct LabelHInfo;

class PageRect {
 public:
  PageRect(const __QV_BOX& contentBox, BaseReader* reader,
           const std::map<const BaseLabel*, LabelHInfo>* labelBoxes);
  ~PageRect();
  PageRect(const PageRect&) = delete;
  PageRect& operator=(const PageRect&) = delete;

  void init(BasePage* page);
  void build();

  int32_t firstIndex() const { return firstIndex_; }
  int32_t lastIndex() const { return lastIndex_; }

  // The edges of `side` (1 top, 3 bottom) from the block box around `from`
  // up to `to`, collapsed as the layout collapses them: (total, margin).
  static std::pair<double, double> edgeSum(int side, const BaseLabel* from, const BaseLabel* to,
                                           double reference);

 private:
  void addBlockRect(const BaseLabel* label);
  void addInlineRects(const BaseLabel* label);
  void addClipped(__QV_BOX box, const BaseLabel* label);
  void expandAndClip(__QV_BOX box, const BaseLabel* label);
  bool markVisited(const BaseLabel* label);
  // The page lines holding s and e (first line whose end is at least the
  // index); false when either is off the page.
  bool lineSpan(const BaseLabel* label, int32_t* s, int32_t* e, int32_t* a, int32_t* b) const;
  // Element `element` of the reader, or null outside the list.
  const BaseElement* elementAt(int32_t element) const;
  // Its left and right edges; the content box's for a missing element.
  double left(int32_t element) const;
  double right(int32_t element) const;

  const std::map<const BaseLabel*, LabelHInfo>* labelBoxes_;  // not owned
  BasePage* page_ = nullptr;
  __QV_BOX contentBox_;
  BaseReader* reader_ = nullptr;
  std::vector<const BaseLabel*> current_;
  std::vector<const BaseLabel*> next_;
  std::vector<const BaseLabel*> spare_;
  std::vector<const BaseLabel*> visited_;
  int32_t firstIndex_ = -1;
  int32_t lastIndex_ = -1;
};

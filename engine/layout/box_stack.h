// BoxStack: the nested block areas of one layout and the space already used
// in them.
//
// Every block the block layout opens pushes a RectStackItem that knows its
// area, the insets its margins, borders and paddings take on the left and
// right, the page it is on and the boxes already placed in it on that page.
// A floated block gets an area of its own beside what is placed; when it is
// closed its extent becomes an obstacle the parent's lines flow around. The
// stack answers where the next line or block goes (nextArea) and moves an
// item to the next page when nothing fits on its current one.
//
// Lengths are page pixels (doubles, y downwards); comparisons allow 1e-4.
// A stack lives for one layout and is used by one thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/base/qv_geometry.h"

class CssStyle;

struct RectStackItem {
  CssStyle* style = nullptr;  // the block's computed style; null for the root; not owned
  __QV_BOX box;               // the item's area: edges, and from where content starts to its bottom
  double leftInset = 0.0;     // margins, borders, paddings and list indents on the left
  double rightInset = 0.0;    // the same on the right
  int32_t pageIndex = 0;      // the page the item's content is on
  int32_t floated = 0;        // 1 for a floated block
  std::vector<__QV_BOX> placed;  // boxes used in this item on its current page
};

class BoxStack {
 public:
  // Tolerance of every length comparison.
  static constexpr double kEpsilon = 1e-4;
  // The least width, in font sizes, that margins, paddings and indents leave
  // a block's lines (or a first line's indent leaves the rest of it).
  static constexpr double kMinRoomEms = 5.0;
  // Height of the obstacle a float leaves when it placed nothing.
  static constexpr double kEmptyFloatHeight = 0.001;

  // `margins` holds the left, top, right and bottom margin widths.
  BoxStack(const __QV_BOX& pageBox, const __QV_BOX& margins);

  // The innermost item's box.
  void currentBox(__QV_BOX* out) const;
  // Pushes an item for a block with `style` (null: no edges) and an extra
  // left indent (list indents); the new item becomes current.
  void pushBlock(CssStyle* style, double extraLeftIndent);
  // Closes the innermost item; the root is never popped.
  void popBlock();
  // The area for the next content of the current item, insets applied; true
  // when it was found without opening a new page. `fullWidth` is 1 when the
  // area spans the root's whole width.
  bool nextArea(__QV_BOX* area, int32_t* pageIndex, uint8_t* fullWidth);
  // The same, after moving the current item to a new page when anything is
  // placed in it.
  void areaOnFreshPage(__QV_BOX* area, int32_t* pageIndex, uint8_t* fullWidth);
  // Records a used box in the current item. A box of no height at the top of
  // the area nextArea() last gave means nothing fitted there: the whole of
  // that area counts as used, so the next area lies below it.
  void occupy(const __QV_BOX& box);
  // Narrows the current floated item to a content width `width`.
  void setFloatWidth(double width);
  // The current item's border box.
  void labelBox(__QV_BOX* out) const;
  // Saves the current item (with its placed boxes) and goes back to it.
  void snapshot();
  bool restore();

  // Read access for the layout's own checks and for tests.
  int32_t depth() const { return static_cast<int32_t>(items_.size()); }
  const RectStackItem& item(int32_t index) const { return items_[static_cast<size_t>(index)]; }
  const RectStackItem& current() const { return items_[current_]; }
  double pageTop() const { return pageTop_; }
  int32_t savedDepth() const { return savedDepth_; }

 private:
  RectStackItem& cur() { return items_[current_]; }
  void applyInsets(__QV_BOX& box) const;
  void removeInsets(__QV_BOX& box) const;
  void initItem(RectStackItem& item, const RectStackItem& parent, CssStyle* style, double indent);
  __QV_BOX placeFloat(double width, const CssStyle* style);
  bool fitArea(__QV_BOX* area);
  void moveToNextPage(RectStackItem& item) const;
  bool spansFullWidth(const __QV_BOX& box, const RectStackItem& item) const;
  // The free band of the current item at least `width` wide (any width when
  // 0), searched downwards level by level; false when none is that wide
  // (then `band` is the widest band at the lowest level).
  bool freeBand(__QV_BOX* band, double width);
  // The free stretches of [item left, item right] just below height `y`, as
  // left/right pairs in `edges_`, ordered.
  void freeStretches(const RectStackItem& item, double y);
  // 0 merged, 1 absorbed, 2 split, 3 no relation; see occupy().
  int mergeBoxes(__QV_BOX& box, size_t index);
  void giveArea(__QV_BOX* area, int32_t* pageIndex, uint8_t* fullWidth, const __QV_BOX& found);

  std::vector<RectStackItem> items_;
  size_t current_ = 0;  // an index: the vector may move its items when it grows
  RectStackItem savedItem_;
  int32_t savedDepth_ = -1;
  // Scratch for the band search, reserved once so that the per-line area
  // queries do not allocate.
  std::vector<std::pair<double, double>> spans_;  // used spans at one height
  std::vector<double> edges_;                     // free stretches at one height
  std::vector<double> levels_;                    // heights where a box ends
  double pageTop_ = 0.0;
  // The area nextArea() last gave (insets not applied), for occupy().
  __QV_BOX lastArea_;
  size_t lastAreaItem_ = SIZE_MAX;
  int32_t lastAreaPage_ = -1;
};

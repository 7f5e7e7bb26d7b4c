// The cells of the community's lists and the cache of their layouts.
//
// A list cell does not measure itself while the table scrolls: its class
// computes, once per row, a layout (the frames of its subviews under keys of
// its own, and the cell's size under "QVBookReviewsCellSize") from the record
// and the table's width; the table takes the row height from that size and
// hands the same layout to the cell, whose layout pass only applies it.
//
// The layout is a class method (layoutWithData_withCellWidth). Since a list
// names its cell class by text, each cell class registers itself with
// registerCellClass, which keeps its layout function and a maker next to the
// class registry's entry; layoutWithClass then answers for a class by name
// as the class's own method would, the nearest registered ancestor's
// function standing in for a class without one.
//
// QVBookReviewsLayoutCache keeps the layouts of one table by row and width:
// a row laid out for another width (a table made before it had its width)
// is laid out again. Rows keep
// their layouts while pages are appended, except the former last row of the
// last section, whose position (and so its look) changes when rows follow it.
//
// Main thread only, except the cell-class registry, which is filled at start
// and read from any thread under its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/class_registry.h"
#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/ui/index_path.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"

inline constexpr const char* kQVBookReviewsCellSize = "QVBookReviewsCellSize";

// One row's computed frames, by key.
class QVBookReviewsCellLayout : public pf::Object {
 public:
  std::string className() const override { return "QVBookReviewsCellLayout"; }
  static pf::Ref<QVBookReviewsCellLayout> layoutWithSize(pf::Size size);

  void setFrame(const std::string& key, const pf::Rect& frame) { frames_[key] = frame; }
  std::optional<pf::Rect> frame(std::string_view key) const;
  // The cell's size, kept under kQVBookReviewsCellSize.
  void setCellSize(pf::Size size) { setFrame(kQVBookReviewsCellSize, pf::Rect{{0, 0}, size}); }
  std::optional<pf::Size> cellSize() const;
  size_t count() const { return frames_.size(); }

 private:
  std::map<std::string, pf::Rect, std::less<>> frames_;
};

// Positions of a row in its run of rows.
enum QVBookReviewsCellPosition : unsigned {
  kQVBookReviewsCellPositionNone = 0,
  kQVBookReviewsCellPositionFirst = 1,
  kQVBookReviewsCellPositionMiddle = 2,
  kQVBookReviewsCellPositionLast = 3,
  kQVBookReviewsCellPositionOnly = 4,
};

class QVBookReviewsCell : public pf::ui::TableViewCell {
 public:
  using LayoutFunction = pf::Ref<QVBookReviewsCellLayout> (*)(const pf::Value& data, double width);
  using Maker = pf::Ref<QVBookReviewsCell> (*)(const std::string& identifier);

  std::string className() const override { return "QVBookReviewsCell"; }
  // No selection highlight, position 0.
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;

  // The layout of `data` at `width`; nil here, each concrete cell answers its own.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data, double width) {
    return nullptr;
  }

  // Registers C (deriving from Base) in the class registry, with its layout
  // function and a maker. Calling it again for a class changes nothing.
  template <class C, class Base>
  static void registerCellClass(const char* name) {
    pf::ClassBuilder<C, Base>(name).commit();
    registerCellFunctions(pf::classFor<C>(), &C::layoutWithData_withCellWidth,
                          [](const std::string& identifier) -> pf::Ref<QVBookReviewsCell> {
                            return pf::make<C>(&C::initWithStyle_reuseIdentifier,
                                               pf::ui::TableViewCellStyle::Default, identifier);
                          });
  }
  // The class method of `cls` (or of its nearest registered ancestor); nil
  // when the class does not derive from QVBookReviewsCell.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithClass(const pf::ClassInfo* cls, const pf::Value& data,
                                                          double width);
  // A new cell of the class named `name` with the reuse identifier; null when
  // no cell class has that name.
  static pf::Ref<QVBookReviewsCell> cellWithClassName(std::string_view name, const std::string& identifier);
  // "%@_Identifier" of the class name.
  static std::string identifierWithClassName(std::string_view name);

  const pf::Value& data() const { return data_; }
  virtual void setData(const pf::Value& data) { data_ = data; }
  const pf::Ref<QVBookReviewsCellLayout>& layout() const { return layout_; }
  virtual void setLayout(const pf::Ref<QVBookReviewsCellLayout>& layout) { layout_ = layout; }
  unsigned cellPosition() const { return cellPosition_; }
  void setCellPosition(unsigned position) { cellPosition_ = position; }
  pf::Weak<pf::Object> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<pf::Object>& delegate) { delegate_ = delegate; }

 private:
  static void registerCellFunctions(const pf::ClassInfo* cls, LayoutFunction layout, Maker maker);

  pf::Value data_;
  pf::Ref<QVBookReviewsCellLayout> layout_;
  unsigned cellPosition_ = kQVBookReviewsCellPositionNone;
  pf::Weak<pf::Object> delegate_;
};

// The row of a section without records: one centred line of text.
class QVBookReviewsNoDataCell : public QVBookReviewsCell {
 public:
  static constexpr double kHeight = 44;
  static constexpr const char* kIdentifier = "QVBookReviewsNoDataCell_Identifier";

  std::string className() const override { return "QVBookReviewsNoDataCell"; }
  // "没有数据" in the community's no-data font and colour, on clear.
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  // (width, 44), whatever the record.
  static pf::Ref<QVBookReviewsCellLayout> layoutWithData_withCellWidth(const pf::Value& data, double width);

  void setNoDataDesc(const pf::String& text);
  const pf::Ref<pf::ui::Label>& label() const { return label_; }
  // The label as large as its one line, centred.
  void layoutSubviews() override;

 private:
  pf::Ref<pf::ui::Label> label_;
};

class QVBookReviewsLayoutCache : public pf::Object {
 public:
  std::string className() const override { return "QVBookReviewsLayoutCache"; }
  bool initWithTableView(const pf::Ref<pf::ui::TableView>& table);

  // The stored layout of the row when it was made for this width (the
  // record is not compared), else the class's layout, stored when there is
  // one.
  pf::Ref<QVBookReviewsCellLayout> cellLayoutWithClass_withCellWidth_withObject_withIndexPath(
      const pf::ClassInfo* cls, double width, const pf::Value& object, const pf::ui::IndexPath& path);
  // The section's row count. When the last section's count changes, the
  // layout of its former last row goes, so that the row is laid out again in
  // its new position.
  void setSection_count(int64_t section, int64_t count);
  // Every layout and count gone, no sections.
  void clear();

  unsigned sectionCount() const { return sectionCount_; }
  void setSectionCount(unsigned count) { sectionCount_ = count; }
  pf::Ref<pf::ui::TableView> tableView() const { return tableView_.lock(); }
  // Rows with a stored layout (tests).
  size_t layoutCount() const { return buffer_.size(); }

  // "Section:%d;Row:%d".
  static std::string keyWithIndexPath(const pf::ui::IndexPath& path);

 private:
  struct Stored {
    double width = 0;
    pf::Ref<QVBookReviewsCellLayout> layout;
  };
  std::map<std::string, Stored> buffer_;
  std::map<int64_t, int64_t> bufferCount_;
  unsigned sectionCount_ = 0;
  pf::Weak<pf::ui::TableView> tableView_;
};

void registerBookReviewsCellClasses();

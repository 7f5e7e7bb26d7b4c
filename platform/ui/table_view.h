// pf::ui::TableView: a vertical list of rows in sections.
//
// The table asks its data source for the number of sections and rows and for
// the cell of each row it shows, and its delegate for heights, header and
// footer views, selection and editing. It keeps subviews only for the rows
// in view: a row scrolled out gives its cell back to the pool of its reuse
// identifier, and dequeueReusableCellWithIdentifier hands it out again, so a
// table of any length holds about a screenful of cells.
//
// Geometry, top to bottom: the table header view, then per section its
// header, its rows, its footer, then the table footer view. Heights come
// from the delegate, else rowHeight (44) for rows; in the plain style a
// section header or footer is sectionHeaderHeight / sectionFooterHeight (22)
// when it has a title and 0 otherwise (a delegate that gives a view gives
// its height too); the grouped style always leaves them (35 with a title, 18
// without, as spacing). A delegate that gives an estimate for a row is
// asked its exact height only when the row comes into view: until then the
// estimate stands in, and the content size is corrected as rows are
// measured. What shows stays in place while rows above it are measured: the
// offset moves with them, along with a drag or a flick under way. In the plain
// style a section's header sticks to the top of the visible area while the
// section's rows pass under it.
//
// Faults of the data source are mended, not fatal: a row it gives no cell
// for shows an empty cell, dequeuing an identifier that was never registered
// gives an empty cell of that identifier, and a batch of updates whose
// counts disagree with the data source's new counts reloads the table; each
// is logged as an error.
//
// Updates: insert, delete and reload of rows and sections, alone or between
// beginUpdates and endUpdates (deletes and reloads name the rows as they
// were, inserts as they will be). The rows that stay slide to their new
// places, new ones fade in and deleted ones fade out, over 0.3 s.
//
// Editing: setEditing shows each editable row's control; a swipe to the
// left on a row whose data source commits edits shows its delete button
// (its title from the delegate, "Delete" otherwise); tapping the button
// commits the delete, tapping elsewhere hides it. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/pf_string.h"
#include "platform/ui/batch_update.h"
#include "platform/ui/index_path.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view_cell.h"

namespace pf::ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int64_t tableView_numberOfRowsInSection(TableView& table, int64_t section) = 0;
  // Null is mended into an empty cell.
  virtual Ref<TableViewCell> tableView_cellForRowAtIndexPath(TableView& table, const IndexPath& path) = 0;
  virtual std::optional<int64_t> numberOfSectionsInTableView(TableView& table) { return std::nullopt; }
  virtual std::optional<String> tableView_titleForHeaderInSection(TableView& table, int64_t section) {
    return std::nullopt;
  }
  virtual std::optional<String> tableView_titleForFooterInSection(TableView& table, int64_t section) {
    return std::nullopt;
  }
  virtual std::optional<bool> tableView_canEditRowAtIndexPath(TableView& table, const IndexPath& path) {
    return std::nullopt;
  }
};

// A data source that commits edits: only such a one gets swipe-to-delete.
class TableViewEditingDataSource : public TableViewDataSource {
 public:
  virtual void tableView_commitEditingStyle_forRowAtIndexPath(TableView& table,
                                                              TableViewCellEditingStyle style,
                                                              const IndexPath& path) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<double> tableView_heightForRowAtIndexPath(TableView& table, const IndexPath& path) {
    return std::nullopt;
  }
  // A row's height before it is measured; the exact height is then asked
  // once, when the row first comes into view (again after a reload).
  virtual std::optional<double> tableView_estimatedHeightForRowAtIndexPath(TableView& table,
                                                                          const IndexPath& path) {
    return std::nullopt;
  }
  virtual std::optional<double> tableView_heightForHeaderInSection(TableView& table, int64_t section) {
    return std::nullopt;
  }
  virtual std::optional<double> tableView_heightForFooterInSection(TableView& table, int64_t section) {
    return std::nullopt;
  }
  virtual Ref<View> tableView_viewForHeaderInSection(TableView& table, int64_t section) { return nullptr; }
  virtual Ref<View> tableView_viewForFooterInSection(TableView& table, int64_t section) { return nullptr; }
  virtual void tableView_willDisplayCell_forRowAtIndexPath(TableView& table, TableViewCell& cell,
                                                           const IndexPath& path) {}
  virtual void tableView_didEndDisplayingCell_forRowAtIndexPath(TableView& table, TableViewCell& cell,
                                                                const IndexPath& path) {}
  virtual std::optional<bool> tableView_shouldHighlightRowAtIndexPath(TableView& table, const IndexPath& path) {
    return std::nullopt;
  }
  virtual void tableView_didSelectRowAtIndexPath(TableView& table, const IndexPath& path) {}
  virtual void tableView_didDeselectRowAtIndexPath(TableView& table, const IndexPath& path) {}
  virtual std::optional<TableViewCellEditingStyle> tableView_editingStyleForRowAtIndexPath(TableView& table,
                                                                                          const IndexPath& path) {
    return std::nullopt;
  }
  virtual std::optional<String> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(
      TableView& table, const IndexPath& path) {
    return std::nullopt;
  }
};

class TableView : public ScrollView {
 public:
  static constexpr double kDefaultRowHeight = 44;
  static constexpr double kPlainSectionHeight = 22;
  static constexpr double kGroupedTitledHeight = 35;
  static constexpr double kGroupedSpacing = 18;
  static constexpr double kUpdateDuration = 0.3;

  std::string className() const override { return "TableView"; }
  bool initWithFrame(const Rect& frame) override { return initWithFrame_style(frame, TableViewStyle::Plain); }
  virtual bool initWithFrame_style(const Rect& frame, TableViewStyle style);
  static Ref<TableView> tableViewWithFrame(const Rect& frame, TableViewStyle style = TableViewStyle::Plain) {
    return make<TableView>(&TableView::initWithFrame_style, frame, style);
  }
  ~TableView() override;

  TableViewStyle style() const { return style_; }
  Weak<TableViewDataSource> dataSource() const { return dataSource_; }
  void setDataSource(const Weak<TableViewDataSource>& dataSource);
  Weak<TableViewDelegate> delegate() const { return tableDelegate_; }
  // Also the scroll view's delegate.
  void setDelegate(const Weak<TableViewDelegate>& delegate);

  // -- Look.
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double height) { sectionHeaderHeight_ = std::max(0.0, height); }
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double height) { sectionFooterHeight_ = std::max(0.0, height); }
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle style);
  const Ref<gfx::Color>& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const Ref<gfx::Color>& color);
  EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(const EdgeInsets& inset);
  const Ref<View>& tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(const Ref<View>& view);
  const Ref<View>& tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(const Ref<View>& view);

  // -- Data.
  void reloadData();
  int64_t numberOfSections() const { return static_cast<int64_t>(sections_.size()); }
  int64_t numberOfRowsInSection(int64_t section) const;

  // -- Cells.
  // A cell waiting in the pool of `identifier`, or null.
  Ref<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // The same, or a new cell of the class registered for `identifier`; an
  // identifier never registered gives an empty cell (logged).
  Ref<TableViewCell> dequeueReusableCellWithIdentifier_forIndexPath(const std::string& identifier,
                                                                     const IndexPath& path);
  using CellFactory = std::function<Ref<TableViewCell>()>;
  void registerClass_forCellReuseIdentifier(CellFactory factory, const std::string& identifier);
  template <class C>
  void registerCellClass(const std::string& identifier) {
    registerClass_forCellReuseIdentifier([] { return make<C>(&C::initWithFrame, makeRect(0, 0, 320, 44)); },
                                         identifier);
  }
  // The cell of a row in view, or null.
  Ref<TableViewCell> cellForRowAtIndexPath(const IndexPath& path) const;
  // The cells in view, in row order.
  std::vector<Ref<TableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  // How many cells the table made (tests, benchmarks).
  uint64_t cellsCreated() const { return cellsCreated_; }

  // -- Geometry, in content coordinates.
  Rect rectForSection(int64_t section) const;
  Rect rectForRowAtIndexPath(const IndexPath& path) const;
  Rect rectForHeaderInSection(int64_t section) const;
  Rect rectForFooterInSection(int64_t section) const;
  std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
  std::vector<IndexPath> indexPathsForRowsInRect(const Rect& rect) const;
  // The header or footer view in view for a section, or null.
  Ref<View> headerViewForSection(int64_t section) const;
  Ref<View> footerViewForSection(int64_t section) const;
  void scrollToRowAtIndexPath_atScrollPosition_animated(const IndexPath& path,
                                                        TableViewScrollPosition position, bool animated);

  // -- Selection.
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool on) { allowsSelection_ = on; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
  bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
  void setAllowsSelectionDuringEditing(bool on) { allowsSelectionDuringEditing_ = on; }
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const;
  // No delegate calls, as on the phone.
  void selectRowAtIndexPath_animated_scrollPosition(const IndexPath& path, bool animated,
                                                    TableViewScrollPosition position);
  void deselectRowAtIndexPath_animated(const IndexPath& path, bool animated);

  // -- Editing.
  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { setEditing_animated(editing, false); }
  virtual void setEditing_animated(bool editing, bool animated);
  // The row whose delete button shows, if any.
  std::optional<IndexPath> rowShowingDeleteConfirmation() const { return confirming_; }

  // -- Updates.
  void beginUpdates();
  void endUpdates();
  void insertRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
  void deleteRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
  void reloadRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
  void insertSections_withRowAnimation(const std::vector<int64_t>& sections, TableViewRowAnimation a);
  void deleteSections_withRowAnimation(const std::vector<int64_t>& sections, TableViewRowAnimation a);
  void reloadSections_withRowAnimation(const std::vector<int64_t>& sections, TableViewRowAnimation a);

  void layoutSubviews() override;
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  // Internal: the table's own recognizers.
  void handleTap(TapGestureRecognizer* tap);
  void handleSwipe(SwipeGestureRecognizer* swipe);

 protected:
  void contentOffsetDidChange() override;
  void boundsSizeChanged(Size old) override;

 private:
  struct Section {
    double top = 0;  // of its header
    double headerHeight = 0, footerHeight = 0;
    std::vector<double> rowTops;  // relative to the first row
    double rowsHeight = 0;
    std::vector<bool> estimated;  // per row; empty while every height is exact
    int64_t estimatedRows = 0;
    std::optional<String> headerTitle, footerTitle;
    int64_t rows() const { return static_cast<int64_t>(rowTops.size()); }
  };
  Ref<TableViewDataSource> liveDataSource() const { return dataSource_.lock(); }
  Ref<TableViewDelegate> liveTableDelegate() const { return tableDelegate_.lock(); }
  std::vector<Section> measure();
  void applyMetrics(std::vector<Section> sections);
  double rowHeightAt(const IndexPath& path);
  void measureRowsInView();
  static void setRowHeights(Section& section, const std::map<size_t, double>& heights);
  void carryMeasuredHeights(const BatchUpdate& batch, std::vector<Section>& now) const;
  bool isEstimated(const IndexPath& path) const;
  void tile();
  void tileNow();
  Ref<TableViewCell> makeCell(const IndexPath& path);
  void configure(TableViewCell& cell, const IndexPath& path);
  void recycle(const Ref<TableViewCell>& cell);
  Ref<View> makeSupplementary(int64_t section, bool header);
  void placeSupplementaries(const Rect& visible);
  void applyUpdates(const BatchUpdate& batch);
  void selectFromTap(const IndexPath& path);
  void hideDeleteConfirmation();
  bool canSwipeToDelete(const IndexPath& path);
  TableViewCellEditingStyle editingStyleFor(const IndexPath& path);

  TableViewStyle style_ = TableViewStyle::Plain;
  Weak<TableViewDataSource> dataSource_;
  Weak<TableViewDelegate> tableDelegate_;
  double rowHeight_ = kDefaultRowHeight;
  double sectionHeaderHeight_ = kPlainSectionHeight;
  double sectionFooterHeight_ = kPlainSectionHeight;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  Ref<gfx::Color> separatorColor_;
  EdgeInsets separatorInset_{0, TableViewCell::kMargin, 0, 0};
  Ref<View> tableHeaderView_;
  Ref<View> tableFooterView_;

  std::vector<Section> sections_;
  double contentTop_ = 0;  // below the table header view
  int64_t estimatedRows_ = 0;  // rows whose exact height is yet to be asked
  bool loaded_ = false;
  bool tiling_ = false;  // a data source that reloads from cellForRow waits for the tile to end
  std::map<IndexPath, Ref<TableViewCell>> visible_;
  std::map<int64_t, Ref<View>> headers_, footers_;
  std::map<std::string, std::vector<Ref<TableViewCell>>> pool_;
  std::map<std::string, CellFactory> registered_;
  uint64_t cellsCreated_ = 0;

  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;
  bool allowsSelectionDuringEditing_ = false;
  std::vector<IndexPath> selected_;
  bool editing_ = false;
  std::optional<IndexPath> confirming_;

  int updateDepth_ = 0;
  BatchUpdate pending_;
  Ref<TapGestureRecognizer> tap_;
  Ref<SwipeGestureRecognizer> swipe_;
};

}  // namespace pf::ui

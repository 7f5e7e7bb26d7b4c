/*
 * Shows rows in sections while keeping cells just for the rows in view. reloadData asks the data
 * source and delegate for counts, titles and heights through measure, applyMetrics turns them into
 * positions and a content size, and tile makes cells, headers and footers match the bounds.
 * Scrolling, resizing and layout passes all lead to tile. loaded_ says whether the metrics may be
 * used, and tiling_ keeps callbacks from starting a second pass inside the first. Edits gather in
 * pending_ until the outermost endUpdates, which checks them against fresh counts and moves cells,
 * selection and measured heights to their new paths.
 */
#include "platform/ui/table_view.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/core/logger.h"
#include "platform/ui/animation.h"
#include "platform/ui/control.h"

namespace pf::ui {

namespace {

constexpr const char* kLog = "ui.table";
// Bounds on what a data source may ask for, so a wrong answer cannot make
// the table allocate without end.
constexpr int64_t kMaxSections = 100000;
constexpr int64_t kMaxRowsPerSection = 1000000;
// Applies to each reuse identifier separately; cells beyond it are let go instead of pooled.
constexpr size_t kMaxPooledCells = 64;

using gfx::Color;

// Turns NaN, infinity and negative numbers into the fallback; zero passes. Heights are summed into
// positions, so a single NaN would spoil the position of everything below it.
double sane(double v, double fallback) { return std::isfinite(v) && v >= 0 ? v : fallback; }

// The view the table makes for a section title; only these get their label
// placed by the table, never a header or footer view the delegate gave.
class SectionTitleView : public View {
 public:
  std::string className() const override { return "TableViewSectionTitleView"; }
};

}  // namespace

bool TableView::initWithFrame_style(const Rect& frame, TableViewStyle style) {
  style_ = style;
  if (!ScrollView::initWithFrame(frame)) return false;
  setAlwaysBounceVertical(true);
  setBackgroundColor(style == TableViewStyle::Grouped ? Color::colorWithHex(0xEFEFF4) : Color::whiteColor());
  separatorColor_ = Color::colorWithHex(0xC8C7CC);
  tap_ = makeRecognizer<TapGestureRecognizer>(self<TableView>(), Action(&TableView::handleTap));
  if (!tap_) return false;
  // Touches still reach the views inside the cells, so buttons in a row keep working alongside the
  // table's own recognizers.
  tap_->setCancelsTouchesInView(false);
  addGestureRecognizer(tap_);
  swipe_ = makeRecognizer<SwipeGestureRecognizer>(self<TableView>(), Action(&TableView::handleSwipe));
  if (!swipe_) return false;
  swipe_->setDirection(SwipeDirectionLeft);
  swipe_->setCancelsTouchesInView(false);
  addGestureRecognizer(swipe_);
  return true;
}

TableView::~TableView() = default;

void TableView::setDataSource(const Weak<TableViewDataSource>& dataSource) {
  dataSource_ = dataSource;
  // The next layout pass sees this and does a full reload. Until then tile does nothing, so the
  // new source is not asked about rows counted from the old one.
  loaded_ = false;
  setNeedsLayout();
}

void TableView::setDelegate(const Weak<TableViewDelegate>& delegate) {
  tableDelegate_ = delegate;
  // The same object also serves as the scroll view's delegate. If it has already gone, lock gives
  // null and the scroll view gets an empty link.
  ScrollView::setDelegate(Weak<ScrollViewDelegate>(delegate.lock()));
  // This leads to a tile, not a reload: heights taken from the previous delegate stay until the
  // rows are measured again.
  if (loaded_) setNeedsLayout();
}

// The value is read while rows are measured, so rows already measured keep their height until the
// next reload or update.
void TableView::setRowHeight(double height) { rowHeight_ = sane(height, kDefaultRowHeight); }

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
  separatorStyle_ = style;
  // Cells on screen are restyled here; those made later pick the style up in configure.
  for (auto& [ip, cell] : visible_) configure(*cell, ip);
}

void TableView::setSeparatorColor(const Ref<gfx::Color>& color) {
  separatorColor_ = color ? color : Color::colorWithHex(0xC8C7CC);
  for (auto& [ip, cell] : visible_) configure(*cell, ip);
}

void TableView::setSeparatorInset(const EdgeInsets& inset) {
  separatorInset_ = inset;
  for (auto& [ip, cell] : visible_) configure(*cell, ip);
}

void TableView::setTableHeaderView(const Ref<View>& view) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = view;
  if (view) addSubview(view);
  if (loaded_) {
    // The sections go out and come straight back, so only positions and the content size are
    // worked out anew. No row height is asked for again.
    applyMetrics(std::move(sections_));
    tile();
  }
}

void TableView::setTableFooterView(const Ref<View>& view) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = view;
  if (view) addSubview(view);
  if (loaded_) {
    applyMetrics(std::move(sections_));
    tile();
  }
}

int64_t TableView::numberOfRowsInSection(int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return sections_[static_cast<size_t>(section)].rows();
}

// ---------------------------------------------------------------------------
// Metrics

double TableView::rowHeightAt(const IndexPath& path) {
  // No answer from the delegate means the table's rowHeight_, but an unusable answer becomes 0,
  // and a row of height 0 gets no cell.
  if (auto d = liveTableDelegate()) {
    if (auto h = d->tableView_heightForRowAtIndexPath(*this, path)) return sane(*h, 0);
  }
  return rowHeight_;
}

// Replaces some row heights and shifts the rows after them in one pass. The keys must be valid
// rows of the section. With tops 0, 44, 88 and a total of 132, giving row 1 a height of 60 leaves
// its top at 44, moves row 2 to 104 and makes the total 148.
void TableView::setRowHeights(Section& sec, const std::map<size_t, double>& heights) {
  if (heights.empty()) return;
  // The tops once, from the first row that changed.
  const size_t n = sec.rowTops.size();
  size_t i = heights.begin()->first;
  double y = sec.rowTops[i], oldTop = sec.rowTops[i];
  for (; i < n; ++i) {
    // The next old top is read before the loop overwrites it. An unchanged row's height is the
    // difference of two old tops, so losing one would corrupt the rows below.
    const double oldNext = i + 1 < n ? sec.rowTops[i + 1] : sec.rowsHeight;
    auto it = heights.find(i);
    sec.rowTops[i] = y;
    y += it != heights.end() ? it->second : oldNext - oldTop;
    oldTop = oldNext;
  }
  sec.rowsHeight = y;
}

void TableView::carryMeasuredHeights(const BatchUpdate& p, std::vector<Section>& now) const {
  // Gathers heights by new section and row first, so that setRowHeights shifts each section once,
  // not once per row. It looks at rows of the old sections that began as estimates and have since
  // been measured.
  std::map<int64_t, std::map<size_t, double>> heights;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Section& old = sections_[s];
    for (size_t r = 0; r < old.estimated.size(); ++r) {
      if (old.estimated[r]) continue;
      const IndexPath from{static_cast<int64_t>(s), static_cast<int64_t>(r)};
      const auto to = p.newPath(from);
      if (!to || to->section < 0 || static_cast<size_t>(to->section) >= now.size()) continue;
      Section& sec = now[static_cast<size_t>(to->section)];
      const size_t row = static_cast<size_t>(to->row);
      // If the new measuring gave the row a real height, that one is newer and wins over the old.
      if (row >= sec.estimated.size() || !sec.estimated[row]) continue;
      // A reloaded row is measured again when it shows; till then its old
      // height is the best estimate.
      if (!p.reloads(from)) {
        sec.estimated[row] = false;
        // The count must fall with the flag. applyMetrics adds these counts up, and
        // measureRowsInView runs for as long as the sum is above zero.
        --sec.estimatedRows;
      }
      const double bottom = r + 1 < old.rowTops.size() ? old.rowTops[r + 1] : old.rowsHeight;
      heights[to->section][row] = bottom - old.rowTops[r];
    }
  }
  for (const auto& [section, rows] : heights) setRowHeights(now[static_cast<size_t>(section)], rows);
}

// An empty list means that no row of the section was estimated, which spares the flags in tables
// that give no estimates. The path must be a valid row.
bool TableView::isEstimated(const IndexPath& path) const {
  const Section& s = sections_[static_cast<size_t>(path.section)];
  return !s.estimated.empty() && s.estimated[static_cast<size_t>(path.row)];
}

// Replaces estimates by real heights for the rows in view, without letting what the user sees
// jump. It may run inside a tile pass or, from applyUpdates, outside one, so the old value of
// tiling_ is saved and put back.
void TableView::measureRowsInView() {
  if (estimatedRows_ == 0) return;
  // A reload asked from a delegate call waits for the pass to end, and the
  // offset moved below tiles nothing until the rows are measured.
  const bool wasTiling = tiling_;
  tiling_ = true;
  // Each round measures at least one row, so it ends; rows that turn out
  // shorter than estimated let further rows into view for the next round.
  while (estimatedRows_ > 0) {
    // Asked anew each round, because both the row positions and the offset may have moved in the
    // round before.
    const std::vector<IndexPath> want = indexPathsForRowsInRect(bounds());
    // What shows is held by the first row in view that was already
    // measured; rows measured above it move the offset with them.
    std::optional<IndexPath> anchor;
    for (const IndexPath& ip : want) {
      if (!isEstimated(ip)) {
        anchor = ip;
        break;
      }
    }
    // With nothing measured in view yet, the first visible row is the one whose top stays put.
    if (!anchor && !want.empty()) anchor = want.front();
    const double anchorTop = anchor ? rectForRowAtIndexPath(*anchor).minY() : 0;
    std::vector<std::pair<IndexPath, double>> measured;
    for (const IndexPath& ip : want) {
      // Answers are collected before any section is touched, since asking for a height runs
      // delegate code.
      if (isEstimated(ip)) measured.emplace_back(ip, rowHeightAt(ip));
    }
    if (measured.empty()) break;
    // New heights by section and row, then each changed section's tops
    // once from its first changed row.
    std::map<int64_t, std::map<size_t, double>> heights;
    for (const auto& [ip, height] : measured) {
      // A delegate call may have reloaded the table meanwhile.
      if (ip.section >= numberOfSections() || ip.row >= numberOfRowsInSection(ip.section)) continue;
      Section& sec = sections_[static_cast<size_t>(ip.section)];
      const size_t r = static_cast<size_t>(ip.row);
      if (sec.estimated.empty() || !sec.estimated[r]) continue;
      sec.estimated[r] = false;
      --sec.estimatedRows;
      heights[ip.section][r] = height;
    }
    for (const auto& [section, rows] : heights) setRowHeights(sections_[static_cast<size_t>(section)], rows);
    // Besides moving the sections below, this counts the remaining estimates again, which is what
    // ends the loop.
    applyMetrics(std::move(sections_));
    // If rows above the anchor turn out 30 points taller in total, its top moves from 300 to 330
    // and the offset follows by 30. An anchor that no longer exists moves nothing.
    const double moved = anchor && anchor->section < numberOfSections() &&
                                 anchor->row < numberOfRowsInSection(anchor->section)
                             ? rectForRowAtIndexPath(*anchor).minY() - anchorTop
                             : 0;
    keepContentInPlace(Point{0, moved});
  }
  tiling_ = wasTiling;
}

// Builds fresh sections and leaves sections_ alone, so applyUpdates can compare old with new.
// Without a data source the result is empty.
std::vector<TableView::Section> TableView::measure() {
  std::vector<Section> out;
  auto ds = liveDataSource();
  if (!ds) return out;
  auto d = liveTableDelegate();
  // A data source that does not answer has one section.
  int64_t n = ds->numberOfSectionsInTableView(*this).value_or(1);
  if (n < 0 || n > kMaxSections) {
    logError(kLog, "data source answered %lld sections; using %lld", static_cast<long long>(n),
             static_cast<long long>(std::clamp<int64_t>(n, 0, kMaxSections)));
    n = std::clamp<int64_t>(n, 0, kMaxSections);
  }
  out.resize(static_cast<size_t>(n));
  const bool grouped = style_ == TableViewStyle::Grouped;
  for (int64_t s = 0; s < n; ++s) {
    Section& sec = out[static_cast<size_t>(s)];
    int64_t rows = ds->tableView_numberOfRowsInSection(*this, s);
    if (rows < 0 || rows > kMaxRowsPerSection) {
      logError(kLog, "data source answered %lld rows in section %lld", static_cast<long long>(rows),
               static_cast<long long>(s));
      rows = std::clamp<int64_t>(rows, 0, kMaxRowsPerSection);
    }
    sec.headerTitle = ds->tableView_titleForHeaderInSection(*this, s);
    sec.footerTitle = ds->tableView_titleForFooterInSection(*this, s);
    std::optional<double> hh, fh;
    if (d) {
      hh = d->tableView_heightForHeaderInSection(*this, s);
      fh = d->tableView_heightForFooterInSection(*this, s);
    }
    // In a grouped table a section without titles still gets spacing above and below; in a plain
    // one it gets no height. A height from the delegate wins over both, and an unusable one counts
    // as 0.
    if (grouped) {
      sec.headerHeight = sane(hh.value_or(sec.headerTitle ? kGroupedTitledHeight : kGroupedSpacing), 0);
      sec.footerHeight = sane(fh.value_or(sec.footerTitle ? kGroupedTitledHeight : kGroupedSpacing), 0);
    } else {
      sec.headerHeight = sane(hh.value_or(sec.headerTitle ? sectionHeaderHeight_ : 0), 0);
      sec.footerHeight = sane(fh.value_or(sec.footerTitle ? sectionFooterHeight_ : 0), 0);
    }
    sec.rowTops.resize(static_cast<size_t>(rows));
    // Row tops count from the section's first row, not from the table's top. A section that moves
    // therefore needs just a new top of its own.
    double y = 0;
    for (int64_t r = 0; r < rows; ++r) {
      sec.rowTops[static_cast<size_t>(r)] = y;
      const IndexPath ip{s, r};
      // An estimate spares measuring rows nobody may ever scroll to.
      if (auto estimate = d ? d->tableView_estimatedHeightForRowAtIndexPath(*this, ip) : std::nullopt) {
        if (sec.estimated.empty()) sec.estimated.resize(static_cast<size_t>(rows));
        sec.estimated[static_cast<size_t>(r)] = true;
        ++sec.estimatedRows;
        // An unusable estimate falls back to the normal row height rather than to 0, since a row
        // of height 0 would never come into view to be measured.
        y += sane(*estimate, rowHeight_);
      } else {
        y += rowHeightAt(ip);
      }
    }
    sec.rowsHeight = y;
  }
  return out;
}

// Stacks table header, sections and table footer from the top down. With a table header of 50 and
// a first section made of a 28 point header and 132 points of rows, section 0 starts at 50 and
// section 1 at 210.
void TableView::applyMetrics(std::vector<Section> sections) {
  sections_ = std::move(sections);
  const double width = bounds().width();
  double y = 0;
  if (tableHeaderView_) {
    const Rect f = tableHeaderView_->frame();
    // The view's own height decides the room it gets; its position and width belong to the table.
    tableHeaderView_->setFrame(makeRect(0, 0, width, f.height()));
    y = f.height();
  }
  contentTop_ = y;
  estimatedRows_ = 0;
  for (auto& sec : sections_) {
    estimatedRows_ += sec.estimatedRows;
    sec.top = y;
    y += sec.headerHeight + sec.rowsHeight + sec.footerHeight;
  }
  if (tableFooterView_) {
    const Rect f = tableFooterView_->frame();
    tableFooterView_->setFrame(makeRect(0, y, width, f.height()));
    y += f.height();
  }
  // Comes last: should the new size move the offset, contentOffsetDidChange will tile from
  // finished positions.
  setContentSize(Size{width, y});
}

Rect TableView::rectForSection(int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return Rect{};
  const Section& s = sections_[static_cast<size_t>(section)];
  return makeRect(0, s.top, bounds().width(), s.headerHeight + s.rowsHeight + s.footerHeight);
}

Rect TableView::rectForHeaderInSection(int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return Rect{};
  const Section& s = sections_[static_cast<size_t>(section)];
  return makeRect(0, s.top, bounds().width(), s.headerHeight);
}

Rect TableView::rectForFooterInSection(int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return Rect{};
  const Section& s = sections_[static_cast<size_t>(section)];
  return makeRect(0, s.top + s.headerHeight + s.rowsHeight, bounds().width(), s.footerHeight);
}

// Adds the section's top, its header and the row's top: 50 + 28 + 44 puts row 1 at 122. The row
// ends where the next begins, or at rowsHeight for the last. An unknown path gives an empty rect,
// which callers use as "no such row".
Rect TableView::rectForRowAtIndexPath(const IndexPath& path) const {
  if (path.section < 0 || path.section >= numberOfSections()) return Rect{};
  const Section& s = sections_[static_cast<size_t>(path.section)];
  if (path.row < 0 || path.row >= s.rows()) return Rect{};
  const size_t r = static_cast<size_t>(path.row);
  const double top = s.rowTops[r];
  const double bottom = r + 1 < s.rowTops.size() ? s.rowTops[r + 1] : s.rowsHeight;
  return makeRect(0, s.top + s.headerHeight + top, bounds().width(), bottom - top);
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) const {
  std::vector<IndexPath> out;
  if (rect.height() <= 0 && rect.width() <= 0) return out;
  // The first section whose end lies below the rect's top.
  auto first = std::upper_bound(sections_.begin(), sections_.end(), rect.minY(), [](double y, const Section& s) {
    return y < s.top + s.headerHeight + s.rowsHeight + s.footerHeight;
  });
  for (auto it = first; it != sections_.end() && it->top < rect.maxY(); ++it) {
    const int64_t section = it - sections_.begin();
    const double base = it->top + it->headerHeight;
    // Rows whose span meets (minY, maxY).
    auto r0 = std::upper_bound(it->rowTops.begin(), it->rowTops.end(), rect.minY() - base);
    // The search gives the first row starting below the rect's top, so the row before it may still
    // reach in. With tops 0, 44, 88 and a rect starting at 50, it finds row 2 and steps back to
    // row 1. A rect starting above the rows would give -1, hence the bound of 0.
    int64_t row = std::max<int64_t>(0, (r0 - it->rowTops.begin()) - 1);
    for (; row < it->rows(); ++row) {
      const Rect r = rectForRowAtIndexPath(IndexPath{section, row});
      if (r.minY() >= rect.maxY()) break;
      // Rows that merely touch the rect's edge and rows without height are left out.
      if (r.maxY() > rect.minY() && r.height() > 0) out.push_back(IndexPath{section, row});
    }
  }
  return out;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
  if (point.x < 0 || point.x >= bounds().width()) return std::nullopt;
  // A hair-thin strip at the point reuses the search for a rect. The test below counts a row's top
  // edge as inside and its bottom edge as outside, so with rows of 44 the point y = 44 belongs to
  // row 1.
  for (const IndexPath& ip : indexPathsForRowsInRect(makeRect(0, point.y, bounds().width(), 1e-9))) {
    const Rect r = rectForRowAtIndexPath(ip);
    if (point.y >= r.minY() && point.y < r.maxY()) return ip;
  }
  return std::nullopt;
}

void TableView::scrollToRowAtIndexPath_atScrollPosition_animated(const IndexPath& path,
                                                                 TableViewScrollPosition position, bool animated) {
  const Rect r = rectForRowAtIndexPath(path);
  // Both sides must be zero for the row to be missing; an existing row of height 0 still has the
  // table's width and can be scrolled to.
  if (r.height() <= 0 && r.width() <= 0) {
    logError(kLog, "cannot scroll to row %s: no such row", describe(path).c_str());
    return;
  }
  const double h = bounds().height();
  const EdgeInsets in = contentInset();
  Point p = contentOffset();
  switch (position) {
    case TableViewScrollPosition::Top: p.y = r.minY() - in.top; break;
    case TableViewScrollPosition::Middle: p.y = r.minY() + r.height() / 2 - h / 2; break;
    case TableViewScrollPosition::Bottom: p.y = r.maxY() - h + in.bottom; break;
    // Moves as little as needed, and not at all for a row in full view. With no insets, a height
    // of 480 and an offset of 0, a row from 500 to 544 brings the offset to 64.
    case TableViewScrollPosition::None:
      if (r.minY() < p.y + in.top) {
        p.y = r.minY() - in.top;
      } else if (r.maxY() > p.y + h - in.bottom) {
        p.y = r.maxY() - h + in.bottom;
      }
      break;
  }
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  // The upper limit is raised to at least the lower one, because clamp needs its limits in order
  // and short content could have them reversed.
  p.y = std::clamp(p.y, lo.y, std::max(lo.y, hi.y));
  setContentOffset_animated(p, animated);
}

// ---------------------------------------------------------------------------
// Cells

void TableView::reloadData() {
  if (tiling_) {
    // Asked from inside a data source call while cells are being placed:
    // reload at the next layout pass, once this one is done.
    loaded_ = false;
    setNeedsLayout();
    return;
  }
  // Cells go back to the pool before anything is tiled, so the data source can dequeue them for
  // the new rows.
  for (auto& [ip, cell] : visible_) recycle(cell);
  visible_.clear();
  for (auto& [s, v] : headers_) v->removeFromSuperview();
  for (auto& [s, v] : footers_) v->removeFromSuperview();
  headers_.clear();
  footers_.clear();
  // Selection, an open delete button and queued edits all name rows by path, and after a reload a
  // path may mean another row. updateDepth_ is left alone, so an endUpdates still to come finds
  // its begin.
  selected_.clear();
  confirming_.reset();
  pending_ = BatchUpdate{};
  // Must be set before tile, which does nothing while the table counts as not loaded.
  loaded_ = true;
  applyMetrics(measure());
  tile();
}

// Takes the cell pooled last and readies it for reuse before handing it out. Null means the pool
// has none, and the caller has to make a cell.
Ref<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto it = pool_.find(identifier);
  if (it == pool_.end() || it->second.empty()) return nullptr;
  Ref<TableViewCell> cell = std::move(it->second.back());
  it->second.pop_back();
  cell->prepareForReuse();
  return cell;
}

// Tries the pool, then the registered factory, then a plain default cell, so a missing
// registration shows up as an empty row and a log line.
Ref<TableViewCell> TableView::dequeueReusableCellWithIdentifier_forIndexPath(const std::string& identifier,
                                                                             const IndexPath& path) {
  if (auto cell = dequeueReusableCellWithIdentifier(identifier)) return cell;
  auto it = registered_.find(identifier);
  Ref<TableViewCell> cell;
  if (it == registered_.end()) {
    logError(kLog, "no cell class registered for \"%s\"; row %s shows an empty cell", identifier.c_str(),
             describe(path).c_str());
  } else {
    cell = it->second();
  }
  if (!cell) cell = TableViewCell::cellWithStyle(TableViewCellStyle::Default, identifier);
  // Without its identifier, a cell made here would not return to the right pool when its row
  // leaves the view.
  cell->setReuseIdentifier(identifier);
  return cell;
}

// An empty factory takes the registration back.
void TableView::registerClass_forCellReuseIdentifier(CellFactory factory, const std::string& identifier) {
  if (factory) {
    registered_[identifier] = std::move(factory);
  } else {
    registered_.erase(identifier);
  }
}

// Null also for a valid row that is out of view, since cells exist just for the rows on screen.
Ref<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& path) const {
  auto it = visible_.find(path);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<Ref<TableViewCell>> TableView::visibleCells() const {
  std::vector<Ref<TableViewCell>> out;
  for (const auto& [ip, cell] : visible_) out.push_back(cell);
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  // The map is ordered by path, so the rows come out in path order whatever order they appeared
  // in.
  for (const auto& [ip, cell] : visible_) out.push_back(ip);
  return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  for (const auto& [ip, c] : visible_) {
    if (c.get() == &cell) return ip;
  }
  return std::nullopt;
}

Ref<TableViewCell> TableView::makeCell(const IndexPath& path) {
  Ref<TableViewCell> cell;
  if (auto ds = liveDataSource()) cell = ds->tableView_cellForRowAtIndexPath(*this, path);
  if (!cell) {
    logError(kLog, "data source gave no cell for row %s; showing an empty one", describe(path).c_str());
    cell = TableViewCell::cellWithStyle(TableViewCellStyle::Default, "");
  }
  return cell;
}

// The data source can veto editing of a row; after that the delegate's style counts, and with no
// answer from either the row can be deleted.
TableViewCellEditingStyle TableView::editingStyleFor(const IndexPath& path) {
  if (auto ds = liveDataSource()) {
    if (!ds->tableView_canEditRowAtIndexPath(*this, path).value_or(true)) return TableViewCellEditingStyle::None;
  }
  if (auto d = liveTableDelegate()) {
    if (auto s = d->tableView_editingStyleForRowAtIndexPath(*this, path)) return *s;
  }
  return TableViewCellEditingStyle::Delete;
}

void TableView::configure(TableViewCell& cell, const IndexPath& path) {
  cell.setFrame(rectForRowAtIndexPath(path));
  const double inset = separatorInset_.left;
  cell.setSeparator(separatorStyle_, separatorColor_, inset);
  // The style is compared during editing too, because an edit may have moved the cell to a row
  // with another style. Outside editing, a cell already in that state causes no question to the
  // delegate.
  if (editing_ != cell.isEditing() || (editing_ && cell.editingStyle() != editingStyleFor(path))) {
    cell.setEditingStyle(editing_ ? editingStyleFor(path) : TableViewCellEditingStyle::None);
    cell.setEditing(editing_);
  }
  // selected_ holds the truth about selection, not the cells. A reused cell may still carry the
  // state of its former row, and this overwrites it.
  cell.setSelected(std::find(selected_.begin(), selected_.end(), path) != selected_.end());
}

void TableView::recycle(const Ref<TableViewCell>& cell) {
  cell->removeFromSuperview();
  const std::string& id = cell->reuseIdentifier();
  // A cell without an identifier could never be asked for again, so it is not kept.
  if (id.empty()) return;
  auto& pool = pool_[id];
  if (pool.size() < kMaxPooledCells) pool.push_back(cell);
}

void TableView::tile() {
  // A callback or a moved offset during a pass would otherwise start another pass over visible_
  // while it is being changed.
  if (!loaded_ || tiling_) return;
  tiling_ = true;
  tileNow();
  tiling_ = false;
}

void TableView::tileNow() {
  // Runs before the bounds are read, because measuring can move both the rows and the offset.
  measureRowsInView();
  const Rect visible = bounds();
  const std::vector<IndexPath> want = indexPathsForRowsInRect(visible);
  const std::set<IndexPath> wanted(want.begin(), want.end());
  auto d = liveTableDelegate();
  // Rows that left give their cells back first, so the rows that came in
  // can have them.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (wanted.count(it->first) != 0) {
      ++it;
      continue;
    }
    // Cell and path are copied out of the entry because the erase below destroys it, and the
    // delegate still needs both.
    Ref<TableViewCell> cell = it->second;
    const IndexPath ip = it->first;
    it = visible_.erase(it);
    if (confirming_ == ip) confirming_.reset();
    recycle(cell);
    if (d) d->tableView_didEndDisplayingCell_forRowAtIndexPath(*this, *cell, ip);
  }
  for (const IndexPath& ip : want) {
    auto it = visible_.find(ip);
    if (it != visible_.end()) {
      // A row that stays keeps its cell and is not configured again, but rows above it may have
      // changed height.
      it->second->setFrame(rectForRowAtIndexPath(ip));
      continue;
    }
    Ref<TableViewCell> cell = makeCell(ip);
    configure(*cell, ip);
    // Index 0 puts the cell beneath headers, footers and scroll indicators.
    insertSubview_atIndex(cell, 0);
    visible_[ip] = cell;
    // Comes after configure, so what the delegate changes here stays. The cell is in visible_ by
    // now, so looking it up by path from inside the call works.
    if (d) d->tableView_willDisplayCell_forRowAtIndexPath(*this, *cell, ip);
  }
  placeSupplementaries(visible);
  // Placing headers and footers brings them to the front, so the indicators have to be raised
  // again afterwards.
  for (const auto& indicator : {verticalScrollIndicator(), horizontalScrollIndicator()}) {
    if (indicator && indicator->superview() == this) bringSubviewToFront(indicator);
  }
}

// A view from the delegate wins over a title; with neither, the result is null and nothing is
// placed. The frame is left empty because placeSupplementaries sets it on every pass.
Ref<View> TableView::makeSupplementary(int64_t section, bool header) {
  if (auto d = liveTableDelegate()) {
    auto v = header ? d->tableView_viewForHeaderInSection(*this, section)
                    : d->tableView_viewForFooterInSection(*this, section);
    if (v) return v;
  }
  const Section& s = sections_[static_cast<size_t>(section)];
  const std::optional<String>& title = header ? s.headerTitle : s.footerTitle;
  if (!title) return nullptr;
  Ref<View> v = make<SectionTitleView>(&View::initWithFrame, Rect{});
  auto label = Label::labelWithFrame(Rect{});
  label->setText(*title);
  label->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  if (style_ == TableViewStyle::Plain) {
    // Rows pass under a plain table's pinned header, so it needs a background of its own.
    v->setBackgroundColor(Color::colorWithHex(0xF7F7F7));
    label->setFont(gfx::Font::boldSystemFontOfSize(14));
  } else {
    label->setFont(gfx::Font::systemFontOfSize(14));
    label->setTextColor(Color::colorWithHex(0x6D6D72));
  }
  v->addSubview(label);
  return v;
}

void TableView::placeSupplementaries(const Rect& visible) {
  // Headers pin below the top inset, so content covering that strip does not hide them.
  const double pinTop = visible.minY() + contentInset().top;
  auto place = [&](std::map<int64_t, Ref<View>>& views, bool header) {
    std::set<int64_t> seen;
    for (int64_t s = 0; s < numberOfSections(); ++s) {
      const Section& sec = sections_[static_cast<size_t>(s)];
      // Sections are stacked downwards, so the first one starting below the view ends the search.
      if (sec.top >= visible.maxY()) break;
      Rect r = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
      if (r.height() <= 0) continue;
      if (header && style_ == TableViewStyle::Plain) {
        // Sticks to the top while the section's rows pass under it, then
        // leaves with the section's end.
        const double end = sec.top + sec.headerHeight + sec.rowsHeight + sec.footerHeight;
        // Take a section from 100 to 400 with a 28 point header. At a pin line of 50 the header
        // rests at 100, at 250 it sticks at 250, and at 390 it is held at 372, pushed up by the
        // section's end.
        r.origin.y = std::max(sec.top, std::min(pinTop, end - sec.headerHeight));
      }
      if (r.maxY() <= visible.minY() || r.minY() >= visible.maxY()) continue;
      auto it = views.find(s);
      if (it == views.end()) {
        // The view is made when its section comes into sight and then reused from the map until it
        // leaves.
        auto v = makeSupplementary(s, header);
        if (!v) continue;
        it = views.emplace(s, v).first;
      }
      if (it->second->superview() != this) addSubview(it->second);
      bringSubviewToFront(it->second);
      const double labelInset = TableViewCell::kMargin;
      it->second->setFrame(r);
      if (dynamic_cast<SectionTitleView*>(it->second.get()) != nullptr && !it->second->subviews().empty()) {
        if (auto label = std::dynamic_pointer_cast<Label>(it->second->subviews().front())) {
          const bool grouped = style_ == TableViewStyle::Grouped;
          // In a grouped table the text line is at most 20 high and sits 6 points from the rows:
          // in a header of 40 it starts at 14, in a footer at 6. In a plain table it fills the
          // full height.
          const double lh = grouped ? std::min(r.height(), 20.0) : r.height();
          label->setFrame(makeRect(labelInset, grouped && header ? r.height() - lh - 6 : (grouped ? 6 : 0),
                                   std::max(0.0, r.width() - 2 * labelInset), lh));
        }
      }
      seen.insert(s);
    }
    // Whatever was not placed in this pass is out of sight or has no height, so its view is
    // dropped.
    for (auto it = views.begin(); it != views.end();) {
      if (seen.count(it->first) != 0) {
        ++it;
        continue;
      }
      it->second->removeFromSuperview();
      it = views.erase(it);
    }
  };
  // Headers are placed second so that a pinned one lies above a footer passing by.
  place(footers_, false);
  place(headers_, true);
}

Ref<View> TableView::headerViewForSection(int64_t section) const {
  auto it = headers_.find(section);
  return it == headers_.end() ? nullptr : it->second;
}

Ref<View> TableView::footerViewForSection(int64_t section) const {
  auto it = footers_.find(section);
  return it == footers_.end() ? nullptr : it->second;
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // Covers the first layout, a new data source and a reload that was put off during tiling.
  if (!loaded_) {
    reloadData();
  } else {
    tile();
  }
}

void TableView::contentOffsetDidChange() {
  // Dragging by hand withdraws the delete button; an offset set from code leaves it open.
  if (confirming_ && isDragging()) hideDeleteConfirmation();
  tile();
}

void TableView::boundsSizeChanged(Size old) {
  ScrollView::boundsSizeChanged(old);
  if (!loaded_) return;
  // Widths of the content and of the table's header and footer depend on the bounds, while row
  // heights are kept as measured. A change of height just alters which rows are in view.
  if (old.width != bounds().width()) applyMetrics(std::move(sections_));
  tile();
}

// ---------------------------------------------------------------------------
// Selection and editing

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  // selected_ is in the order of selection, so with several rows selected the answer is the one
  // with the lowest path.
  return *std::min_element(selected_.begin(), selected_.end());
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
  std::vector<IndexPath> out = selected_;
  std::sort(out.begin(), out.end());
  return out;
}

// Selecting from code tells the delegate nothing, unlike selectFromTap. A path that does not exist
// is ignored.
void TableView::selectRowAtIndexPath_animated_scrollPosition(const IndexPath& path, bool animated,
                                                             TableViewScrollPosition position) {
  if (path.section < 0 || path.section >= numberOfSections() || path.row < 0 ||
      path.row >= numberOfRowsInSection(path.section)) {
    return;
  }
  if (!allowsMultipleSelection_) {
    for (const IndexPath& ip : selected_) {
      if (auto c = cellForRowAtIndexPath(ip)) c->setSelected_animated(false, animated);
    }
    selected_.clear();
  }
  if (std::find(selected_.begin(), selected_.end(), path) == selected_.end()) selected_.push_back(path);
  if (auto c = cellForRowAtIndexPath(path)) c->setSelected_animated(true, animated);
  // None means no scrolling here, whereas the scroll method itself takes None as the smallest move
  // that shows the row.
  if (position != TableViewScrollPosition::None) {
    scrollToRowAtIndexPath_atScrollPosition_animated(path, position, animated);
  }
}

void TableView::deselectRowAtIndexPath_animated(const IndexPath& path, bool animated) {
  auto it = std::find(selected_.begin(), selected_.end(), path);
  if (it == selected_.end()) return;
  selected_.erase(it);
  if (auto c = cellForRowAtIndexPath(path)) c->setSelected_animated(false, animated);
}

// The delegate may refuse first. With multiple selection, a tap on a selected row takes it out
// again; otherwise the other rows are deselected and reported before the new one is.
void TableView::selectFromTap(const IndexPath& path) {
  auto d = liveTableDelegate();
  if (d && !d->tableView_shouldHighlightRowAtIndexPath(*this, path).value_or(true)) return;
  const bool already = std::find(selected_.begin(), selected_.end(), path) != selected_.end();
  if (allowsMultipleSelection_ && already) {
    deselectRowAtIndexPath_animated(path, false);
    if (d) d->tableView_didDeselectRowAtIndexPath(*this, path);
    return;
  }
  if (!allowsMultipleSelection_) {
    // The call returns a copy, which matters because deselecting erases from selected_ during the
    // loop.
    for (const IndexPath& ip : indexPathsForSelectedRows()) {
      if (ip == path) continue;
      deselectRowAtIndexPath_animated(ip, false);
      if (d) d->tableView_didDeselectRowAtIndexPath(*this, ip);
    }
  }
  if (!already) selected_.push_back(path);
  if (auto c = cellForRowAtIndexPath(path)) c->setSelected(true);
  // In single selection, this also reports a tap on the row that was already selected.
  if (d) d->tableView_didSelectRowAtIndexPath(*this, path);
}

// Handles a tap by priority: an open delete button, then the editing control, then row selection.
// While a delete button is open, a tap elsewhere just closes it and selects nothing.
void TableView::handleTap(TapGestureRecognizer* tap) {
  if (tap == nullptr || tap->state() != GestureRecognizerState::Ended) return;
  const Point p = tap->locationInView(this);
  if (confirming_) {
    // Copied because hideDeleteConfirmation clears confirming_ before the path is used for the
    // commit.
    const IndexPath ip = *confirming_;
    auto cell = cellForRowAtIndexPath(ip);
    if (cell && cell->deleteConfirmationButton()) {
      const Point inButton = cell->deleteConfirmationButton()->convertPoint_fromView(p, this);
      if (cell->deleteConfirmationButton()->pointInside_withEvent(inButton, nullptr)) {
        hideDeleteConfirmation();
        auto ds = std::dynamic_pointer_cast<TableViewEditingDataSource>(liveDataSource());
        // The table removes no row itself; it passes the request on, and the data source changes
        // its data and reports the deletion.
        if (ds) ds->tableView_commitEditingStyle_forRowAtIndexPath(*this, TableViewCellEditingStyle::Delete, ip);
        return;
      }
    }
    hideDeleteConfirmation();
    return;
  }
  const auto ip = indexPathForRowAtPoint(p);
  if (!ip) return;
  if (editing_) {
    auto cell = cellForRowAtIndexPath(*ip);
    if (cell && cell->editingControl()) {
      const Rect control = cell->convertRect_toView(makeRect(0, 0, TableViewCell::kEditingControlWidth,
                                                             cell->bounds().height()), this);
      // Anything left of the control's right edge counts, so the whole leading strip of the row
      // reacts. Deleting asks for confirmation first, while inserting is committed at once.
      if (p.x < control.maxX()) {
        if (cell->editingStyle() == TableViewCellEditingStyle::Delete) {
          String title = "Delete";
          if (auto d = liveTableDelegate()) {
            if (auto t = d->tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(*this, *ip)) title = *t;
          }
          confirming_ = *ip;
          cell->showDeleteConfirmation(title);
        } else if (auto ds = std::dynamic_pointer_cast<TableViewEditingDataSource>(liveDataSource())) {
          ds->tableView_commitEditingStyle_forRowAtIndexPath(*this, TableViewCellEditingStyle::Insert, *ip);
        }
        return;
      }
    }
    if (!allowsSelectionDuringEditing_) return;
  } else if (!allowsSelection_) {
    return;
  }
  // A tap that an enabled control in the row takes (a button, a picture
  // that acts) is the control's, not the row's.
  if (auto hit = hitTest_withEvent(p, nullptr)) {
    // Walks from the view that was hit up to the table, since the hit may be a label or picture
    // inside a control. A disabled control does not hold the tap back from the row.
    for (View* v = hit.get(); v != nullptr && v != this; v = v->superview()) {
      if (auto* control = dynamic_cast<Control*>(v); control && control->isEnabled()) return;
    }
  }
  selectFromTap(*ip);
}

// Editing mode has its own controls, so swiping is off there. The data source must also implement
// the editing interface, or there would be nobody to carry out the deletion.
bool TableView::canSwipeToDelete(const IndexPath& path) {
  if (editing_) return false;
  if (!std::dynamic_pointer_cast<TableViewEditingDataSource>(liveDataSource())) return false;
  return editingStyleFor(path) == TableViewCellEditingStyle::Delete;
}

void TableView::handleSwipe(SwipeGestureRecognizer* swipe) {
  if (swipe == nullptr || swipe->state() != GestureRecognizerState::Ended) return;
  const auto ip = indexPathForRowAtPoint(swipe->locationInView(this));
  if (!ip || !canSwipeToDelete(*ip)) return;
  // At most one row shows its delete button, so an open one is closed before confirming_ moves to
  // this row.
  hideDeleteConfirmation();
  auto cell = cellForRowAtIndexPath(*ip);
  if (!cell) return;
  String title = "Delete";
  if (auto d = liveTableDelegate()) {
    if (auto t = d->tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(*this, *ip)) title = *t;
  }
  confirming_ = *ip;
  cell->showDeleteConfirmation(title);
}

void TableView::hideDeleteConfirmation() {
  if (!confirming_) return;
  if (auto cell = cellForRowAtIndexPath(*confirming_)) cell->hideDeleteConfirmation();
  confirming_.reset();
}

bool TableView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (&recognizer == panGestureRecognizer().get()) {
    // A sideways drag on a row that can be swiped away is the swipe's, as
    // long as the table has nothing to scroll sideways.
    const Point t = panGestureRecognizer()->translationInView(this);
    if (std::abs(t.x) > std::abs(t.y) && contentSize().width <= bounds().width()) {
      const Point at = recognizer.locationInView(this);
      // Going back by the translation gives the row where the drag began: a finger now at x = 200
      // after moving -30 started at 230.
      const auto ip = indexPathForRowAtPoint(Point{at.x - t.x, at.y - t.y});
      if (ip && canSwipeToDelete(*ip)) return false;
    }
  }
  if (&recognizer == swipe_.get()) {
    const auto ip = indexPathForRowAtPoint(recognizer.locationInView(this));
    return ip && canSwipeToDelete(*ip);
  }
  return ScrollView::gestureRecognizerShouldBegin(recognizer);
}

void TableView::setEditing_animated(bool editing, bool animated) {
  // Done even if the mode does not change, so asking for the current mode still closes an open
  // delete button.
  hideDeleteConfirmation();
  if (editing == editing_) return;
  editing_ = editing;
  for (auto& [ip, cell] : visible_) {
    // The style goes in before the mode, the order configure uses too, so the cell knows which
    // control to show when editing starts.
    cell->setEditingStyle(editing ? editingStyleFor(ip) : TableViewCellEditingStyle::None);
    cell->setEditing_animated(editing, animated);
  }
}

// ---------------------------------------------------------------------------
// Updates

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
  if (updateDepth_ == 0) {
    logError(kLog, "endUpdates without beginUpdates");
    return;
  }
  // Groups can be nested; only the outermost end applies what was gathered.
  if (--updateDepth_ > 0) return;
  // The batch is taken out and the field reset before applying, so edits that callbacks make in
  // the meantime start a batch of their own.
  BatchUpdate p = std::move(pending_);
  pending_ = BatchUpdate{};
  if (!p.empty()) applyUpdates(p);
}

void TableView::insertRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
  // Wrapping itself in a group makes a lone call apply at once, while inside an open group it just
  // adds to the batch. The other insert, delete and reload methods work the same way, and the
  // animation argument is not used.
  beginUpdates();
  pending_.insertRows.insert(pending_.insertRows.end(), paths.begin(), paths.end());
  endUpdates();
}

void TableView::deleteRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
  beginUpdates();
  pending_.deleteRows.insert(pending_.deleteRows.end(), paths.begin(), paths.end());
  endUpdates();
}

void TableView::reloadRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
  beginUpdates();
  // These paths name rows as they were before the batch, because applyUpdates compares them with
  // the old paths of cells and selection.
  pending_.reloadRows.insert(pending_.reloadRows.end(), paths.begin(), paths.end());
  endUpdates();
}

void TableView::insertSections_withRowAnimation(const std::vector<int64_t>& sections, TableViewRowAnimation) {
  beginUpdates();
  pending_.insertSections.insert(pending_.insertSections.end(), sections.begin(), sections.end());
  endUpdates();
}

void TableView::deleteSections_withRowAnimation(const std::vector<int64_t>& sections, TableViewRowAnimation) {
  beginUpdates();
  pending_.deleteSections.insert(pending_.deleteSections.end(), sections.begin(), sections.end());
  endUpdates();
}

void TableView::reloadSections_withRowAnimation(const std::vector<int64_t>& sections, TableViewRowAnimation) {
  beginUpdates();
  pending_.reloadSections.insert(pending_.reloadSections.end(), sections.begin(), sections.end());
  endUpdates();
}

void TableView::applyUpdates(const BatchUpdate& p) {
  // With no valid metrics there is nothing to compare against, and during a pass visible_ must not
  // be replaced; reloadData copes with both.
  if (!loaded_ || tiling_) {
    reloadData();
    return;
  }
  // The data source must already reflect the edits, since its new counts are read here. sections_
  // still holds the old state for the comparison.
  std::vector<Section> now = measure();
  std::vector<int64_t> countsBefore, countsAfter;
  for (const auto& sec : sections_) countsBefore.push_back(sec.rows());
  for (const auto& sec : now) countsAfter.push_back(sec.rows());
  // If one of 5 rows was deleted but the source still answers 5, the paths cannot be matched up.
  // The full reload gives a correct table at the price of the selection and the animation.
  if (auto fault = p.check(countsBefore, countsAfter)) {
    logError(kLog, "update disagrees with the data source (%s); reloading", fault->c_str());
    reloadData();
    return;
  }

  // Rows measured before keep their heights: estimates put back above
  // what shows would move it.
  carryMeasuredHeights(p, now);

  std::map<IndexPath, Ref<TableViewCell>> kept;
  std::vector<Ref<TableViewCell>> leaving;
  auto d = liveTableDelegate();
  for (auto& [ip, cell] : visible_) {
    const auto to = p.newPath(ip);
    // A reloaded row gives up its cell even though it stays, so that tile asks the data source for
    // a new one.
    if (!to || p.reloads(ip)) {
      leaving.push_back(cell);
      if (d) d->tableView_didEndDisplayingCell_forRowAtIndexPath(*this, *cell, ip);
    } else {
      kept[*to] = cell;
    }
  }
  std::vector<IndexPath> selection;
  for (const IndexPath& ip : selected_) {
    // Reloaded and deleted rows lose their selection; the others keep it under their new path.
    if (p.reloads(ip)) continue;
    if (auto to = p.newPath(ip)) selection.push_back(*to);
  }
  selected_ = selection;
  // Must run while visible_ still has the old paths, since confirming_ is an old path as well.
  hideDeleteConfirmation();
  // Section numbers and titles may have changed, so headers and footers are thrown away and tile
  // makes new ones.
  for (auto& [s, v] : headers_) v->removeFromSuperview();
  for (auto& [s, v] : footers_) v->removeFromSuperview();
  headers_.clear();
  footers_.clear();

  // Set before the metrics, so that a pass started by the new content size finds the cells under
  // their new paths.
  visible_ = kept;
  applyMetrics(std::move(now));
  // The rows that stay slide to their measured places, not their estimates.
  measureRowsInView();
  // The rows that stay slide to their places; deleted ones fade away and
  // go back to the pool once they are gone.
  Weak<TableView> weak = self<TableView>();
  // The first block borrows local variables and relies on being run before this call returns. The
  // completion comes later, so it has its own copy of the leaving cells and a weak link that does
  // not keep the table alive.
  View::animateWithDuration_animations_completion(
      kUpdateDuration,
      [&] {
        for (auto& [ip, cell] : visible_) cell->setFrame(rectForRowAtIndexPath(ip));
        for (auto& cell : leaving) cell->setAlpha(0);
      },
      [weak, leaving](bool) {
        auto self = weak.lock();
        for (const auto& cell : leaving) {
          if (self) {
            self->recycle(cell);
          } else {
            // With the table gone there is no pool to return to, so the cell is just taken out of
            // its parent.
            cell->removeFromSuperview();
          }
        }
      });
  // Notes the rows that had a cell before tiling. Those tile adds are inserted, reloaded or newly
  // in view, and they are the ones that fade in.
  std::set<IndexPath> before;
  for (auto& [ip, cell] : visible_) before.insert(ip);
  tile();
  std::vector<Ref<TableViewCell>> appearing;
  for (auto& [ip, cell] : visible_) {
    if (before.count(ip) == 0) appearing.push_back(cell);
  }
  // Set outside the animation so that the fade starts from invisible.
  for (auto& cell : appearing) cell->setAlpha(0);
  View::animateWithDuration_animations(kUpdateDuration, [&] {
    for (auto& cell : appearing) cell->setAlpha(1);
  });
}

}  // namespace pf::ui

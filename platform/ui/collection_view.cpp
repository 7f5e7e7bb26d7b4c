/*
 * Shows the items of a data source in a scrolling view, making cells for those in the bounds.
 * reloadData() caches the item counts, the layout turns them into attributes, and tile() matches
 * the attributes inside the bounds against the cells in place, recycling some and asking the data
 * source for others. Scrolling, resizing and layout passes lead back to tile(). loaded_ tells
 * whether the cached counts may be used, and tiling_ keeps a pass from being entered twice. Batch
 * updates collect in pending_, are checked against fresh counts, and either animate to the new
 * layout or fall back to a reload.
 */
#include "platform/ui/collection_view.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/core/logger.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/rect_ops.h"

namespace pf::ui {

namespace {

constexpr const char* kLog = "ui.collection";
// Answers of the data source beyond these limits are logged and clamped in countItems().
constexpr int64_t kMaxSections = 100000;
constexpr int64_t kMaxItemsPerSection = 1000000;
// The limit holds for one pool, that is for one reuse identifier; further views are let go.
constexpr size_t kMaxPooled = 64;

// NaN, infinite and negative values give the fallback, so one bad delegate answer cannot spoil the
// running sums of a layout.
double sane(double v, double fallback) { return std::isfinite(v) && v >= 0 ? v : fallback; }

Size saneSize(Size s, Size fallback) {
  return Size{sane(s.width, fallback.width), sane(s.height, fallback.height)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Attributes and the base layout

Ref<CollectionViewLayoutAttributes> CollectionViewLayoutAttributes::forCell(const IndexPath& path) {
  auto a = make<CollectionViewLayoutAttributes>();
  a->indexPath = path;
  return a;
}

Ref<CollectionViewLayoutAttributes> CollectionViewLayoutAttributes::forSupplementaryView(const std::string& kind,
                                                                                         const IndexPath& path) {
  auto a = forCell(path);
  a->category = CollectionElementCategory::SupplementaryView;
  a->kind = kind;
  return a;
}

// Callers that want to change attributes for an animation work on a copy, because the layout hands
// out its own objects and may use them again in its next pass.
Ref<CollectionViewLayoutAttributes> CollectionViewLayoutAttributes::copy() const {
  auto a = make<CollectionViewLayoutAttributes>();
  a->indexPath = indexPath;
  a->frame = frame;
  a->alpha = alpha;
  a->transform = transform;
  a->zIndex = zIndex;
  a->hidden = hidden;
  a->category = category;
  a->kind = kind;
  return a;
}

// Marks the layout as stale; the work is done later by ensureLayout(). A layout without a view has
// nobody to ask for a layout pass.
void CollectionViewLayout::invalidateLayout() {
  valid_ = false;
  if (collectionView_ != nullptr) collectionView_->setNeedsLayout();
}

void CollectionViewLayout::prepareIfNeeded() {
  if (valid_) return;
  // Set before preparing, so a nested call made while prepareLayout() runs returns at once. An
  // invalidation made during that time also survives, since nothing sets the flag to true
  // afterwards.
  valid_ = true;
  prepareLayout();
}

// Has to run while the layout still describes the state before a batch. It covers the whole
// content and not just the visible part, with a margin of one point on each side so that elements
// on the edges are met. Cells are stored by their old index path, as copies that later layout
// passes cannot change.
void CollectionViewLayout::rememberOldAttributes() {
  old_.clear();
  const Size s = collectionViewContentSize();
  for (const auto& a : layoutAttributesForElementsInRect(makeRect(-1, -1, s.width + 2, s.height + 2))) {
    if (a->category == CollectionElementCategory::Cell) old_[a->indexPath] = a->copy();
  }
}

Ref<CollectionViewLayoutAttributes> CollectionViewLayout::oldAttributesForItem(const IndexPath& path) const {
  auto it = old_.find(path);
  return it == old_.end() ? nullptr : it->second;
}

// By default an item fades in where the new layout puts it: same frame, alpha 0.
Ref<CollectionViewLayoutAttributes> CollectionViewLayout::initialLayoutAttributesForAppearingItemAtIndexPath(
    const IndexPath& path) {
  auto a = layoutAttributesForItemAtIndexPath(path);
  if (!a) return nullptr;
  a = a->copy();
  a->alpha = 0;
  return a;
}

// The path is an old one, looked up in the remembered attributes, so a removed item fades out
// where it stood. Null when nothing was remembered for it.
Ref<CollectionViewLayoutAttributes> CollectionViewLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(
    const IndexPath& path) {
  auto a = oldAttributesForItem(path);
  if (!a) return nullptr;
  a = a->copy();
  a->alpha = 0;
  return a;
}

// ---------------------------------------------------------------------------
// Flow layout

namespace {

// The attributes an item had before, when it stands where they say and
// nobody changed them since: a reload that moved nothing makes no new ones.
bool stillFits(const std::vector<Ref<CollectionViewLayoutAttributes>>* before, const IndexPath& path,
               const Rect& frame) {
  // `before` is null for a section the last layout did not have, and a section that has grown has
  // rows past its end. The row test must come before the indexing below.
  if (before == nullptr || path.row >= int64_t(before->size())) return false;
  const CollectionViewLayoutAttributes& a = *(*before)[size_t(path.row)];
  return a.frame == frame && a.indexPath == path && a.category == CollectionElementCategory::Cell &&
         a.alpha == 1 && a.transform.isIdentity() && a.zIndex == 0 && !a.hidden;
}

}  // namespace

void CollectionViewFlowLayout::prepareLayout() {
  // The attributes of the last layout, taken again for the items whose
  // place has not changed.
  std::vector<std::vector<Ref<CollectionViewLayoutAttributes>>> before;
  // Takes the old attributes out and leaves items_ empty, so a layout without a view ends up with
  // no elements and no size.
  before.swap(items_);
  lines_.clear();
  supplementary_.clear();
  contentSize_ = Size{};
  CollectionView* cv = collectionView();
  if (cv == nullptr) return;
  // Kept for shouldInvalidateLayoutForBoundsChange(), which compares later bounds with the size
  // used here.
  preparedFor_ = cv->bounds().size;
  const double width = preparedFor_.width;
  // Null when the delegate does not implement the flow methods; the layout's own properties then
  // hold for every section.
  auto fd = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv->delegate().lock());
  double y = 0;
  for (int64_t s = 0; s < cv->numberOfSections(); ++s) {
    EdgeInsets in = sectionInset;
    double lineSpacing = minimumLineSpacing, itemSpacing = minimumInteritemSpacing;
    Size header = headerReferenceSize, footer = footerReferenceSize;
    if (fd) {
      in = fd->collectionView_layout_insetForSectionAtIndex(*cv, *this, s).value_or(in);
      // An answer of nullopt keeps the layout's property, separately for each value and section.
      lineSpacing = fd->collectionView_layout_minimumLineSpacingForSectionAtIndex(*cv, *this, s).value_or(lineSpacing);
      itemSpacing =
          fd->collectionView_layout_minimumInteritemSpacingForSectionAtIndex(*cv, *this, s).value_or(itemSpacing);
      header = fd->collectionView_layout_referenceSizeForHeaderInSection(*cv, *this, s).value_or(header);
      footer = fd->collectionView_layout_referenceSizeForFooterInSection(*cv, *this, s).value_or(footer);
    }
    lineSpacing = sane(lineSpacing, 0);
    itemSpacing = sane(itemSpacing, 0);
    // A header takes the full width and uses just the height of its size. A height that is zero,
    // negative or not finite makes no header and takes no space.
    if (sane(header.height, 0) > 0) {
      auto a = CollectionViewLayoutAttributes::forSupplementaryView(CollectionElementKindSectionHeader, {s, 0});
      a->frame = makeRect(0, y, width, header.height);
      supplementary_.push_back(a);
      y += header.height;
    }
    // The insets count for an empty section too.
    y += in.top;
    const int64_t n = cv->numberOfItemsInSection(s);
    // Starts with the common size for each item; the delegate may then replace single ones. A bad
    // width or height becomes 0.
    std::vector<Size> sizes(static_cast<size_t>(n), saneSize(itemSize, Size{}));
    if (fd) {
      for (int64_t i = 0; i < n; ++i) {
        if (auto sz = fd->collectionView_layout_sizeForItemAtIndexPath(*cv, *this, {s, i})) {
          sizes[size_t(i)] = saneSize(*sz, Size{});
        }
      }
    }
    // items_ and lines_ grow together, so one section index serves both when elements are looked
    // up.
    auto& section = items_.emplace_back();
    auto& lines = lines_.emplace_back();
    section.reserve(size_t(n));
    // Sections are matched by index alone. After an insert above, the paths or frames no longer
    // agree and stillFits() turns the old attributes down.
    const auto* was = size_t(s) < before.size() ? &before[size_t(s)] : nullptr;
    const double left = in.left, room = width - in.left - in.right;
    for (int64_t i = 0; i < n;) {
      // As many items as fit with the least spacing between them.
      double used = sizes[size_t(i)].width, widths = used, lineHeight = sizes[size_t(i)].height;
      // The first item is taken without a test, so an item wider than the room gets a line of its
      // own and the outer loop moves on.
      int64_t j = i + 1;
      // The small tolerance keeps an exact fit on one line when the sum picks up a rounding error.
      while (j < n && used + itemSpacing + sizes[size_t(j)].width <= room + 1e-9) {
        used += itemSpacing + sizes[size_t(j)].width;
        widths += sizes[size_t(j)].width;
        lineHeight = std::max(lineHeight, sizes[size_t(j)].height);
        ++j;
      }
      // Line spacing goes between lines, not above the first one.
      if (i > 0) y += lineSpacing;
      const int64_t count = j - i;
      // A line of several reaches both insets; a lone item sits in the middle.
      const double gap = count > 1 ? (room - widths) / double(count - 1) : 0;
      // Example: width 320 with side insets of 10 leaves a room of 300. With items 90 wide and a
      // least spacing of 10, three fit (290) and a fourth would need 390. The gap becomes (300 -
      // 270) / 2 = 15, so the items start at 10, 115 and 220 and the last one ends at 310. A lone
      // item of 90 starts at 10 + 105 = 115.
      double x = count > 1 ? left : left + (room - widths) / 2;
      // Records the index of the line's first item with its top and bottom, which lets a lookup by
      // rectangle go by lines.
      lines.push_back(Line{i, y, y + lineHeight});
      for (int64_t k = i; k < j; ++k) {
        const Size sz = sizes[size_t(k)];
        // Items lower than their line are centred in it: 20 high in a line of 50 starts 15 below
        // the top.
        const Rect frame = makeRect(x, y + (lineHeight - sz.height) / 2, sz.width, sz.height);
        if (stillFits(was, {s, k}, frame)) {
          // Keeps the same object, so a pass that moves nothing allocates no new attributes.
          section.push_back((*was)[size_t(k)]);
        } else {
          auto a = CollectionViewLayoutAttributes::forCell({s, k});
          a->frame = frame;
          section.push_back(a);
        }
        x += sz.width + gap;
      }
      y += lineHeight;
      i = j;
    }
    y += in.bottom;
    if (sane(footer.height, 0) > 0) {
      auto a = CollectionViewLayoutAttributes::forSupplementaryView(CollectionElementKindSectionFooter, {s, 0});
      a->frame = makeRect(0, y, width, footer.height);
      supplementary_.push_back(a);
      y += footer.height;
    }
  }
  // The content is as wide as the view, so this layout grows downwards.
  contentSize_ = Size{width, y};
}

std::vector<Ref<CollectionViewLayoutAttributes>> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const Rect& rect) {
  std::vector<Ref<CollectionViewLayoutAttributes>> out;
  for (size_t s = 0; s < items_.size(); ++s) {
    const auto& section = items_[s];
    const auto& lines = lines_[s];
    if (!section.empty() && (section.front()->frame.minY() >= rect.maxY())) break;
    // From the first line whose bottom reaches below the rectangle's top,
    // down to the first line starting below it: what shows, not every item.
    auto line = std::partition_point(lines.begin(), lines.end(),
                                     [&](const Line& l) { return l.bottom < rect.minY(); });
    // The binary search above relies on the lines being stored from top to bottom, as
    // prepareLayout() appends them.
    for (; line != lines.end() && line->top <= rect.maxY(); ++line) {
      // A line stores no end: it reaches to the next line's first item, or to the end of the
      // section for the last line.
      const int64_t end = line + 1 == lines.end() ? int64_t(section.size()) : (line + 1)->first;
      for (int64_t k = line->first; k < end; ++k) {
        // Tested item by item, because a low item centred in a tall line can lie outside a
        // rectangle that the line touches.
        if (detail::intersects(section[size_t(k)]->frame, rect)) out.push_back(section[size_t(k)]);
      }
    }
  }
  // Headers and footers are few next to the items, so they are searched in full.
  for (const auto& a : supplementary_) {
    if (detail::intersects(a->frame, rect)) out.push_back(a);
  }
  return out;
}

// Returns the layout's own object, or null for a path outside the prepared sections and rows.
Ref<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& path) {
  if (path.section < 0 || size_t(path.section) >= items_.size()) return nullptr;
  const auto& section = items_[size_t(path.section)];
  if (path.row < 0 || size_t(path.row) >= section.size()) return nullptr;
  return section[size_t(path.row)];
}

Ref<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind_atIndexPath(
    const std::string& kind, const IndexPath& path) {
  for (const auto& a : supplementary_) {
    // Matches the kind and the section; the row plays no part, as a section has at most one header
    // and one footer here.
    if (a->kind == kind && a->indexPath.section == path.section) return a;
  }
  return nullptr;
}

// Scrolling changes the origin of the bounds but not the size, so it does not cause a new layout.
bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) {
  return newBounds.size != preparedFor_;
}

// ---------------------------------------------------------------------------
// Reusable views

void CollectionReusableView::applyLayoutAttributes(const CollectionViewLayoutAttributes& a) {
  // The old transform is cleared first, because a frame set on a transformed view would be taken
  // through that transform. A reused or animated view may still carry one.
  setTransform(gfx::AffineTransform{});
  setFrame(a.frame);
  setTransform(a.transform);
  setAlpha(a.alpha);
  setHidden(a.hidden);
}

bool CollectionViewCell::initWithFrame(const Rect& frame) {
  if (!CollectionReusableView::initWithFrame(frame)) return false;
  contentView_ = View::viewWithFrame(bounds());
  // The mask is what keeps the content view as large as the cell; layoutSubviews() sizes just the
  // two backgrounds.
  contentView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  addSubview(contentView_);
  return true;
}

void CollectionViewCell::setBackgroundView(const Ref<View>& view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = view;
  // Index 0 puts it behind the content view and the selected background. Its frame follows in
  // layoutSubviews().
  if (view) insertSubview_atIndex(view, 0);
  setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(const Ref<View>& view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = view;
  // Applies the present selection again, so a background given to a cell that is already selected
  // shows at once.
  setSelected(selected_);
}

void CollectionViewCell::setSelected(bool selected) {
  // Stored before the early return, so that a selected background set later knows the state.
  selected_ = selected;
  if (!selectedBackgroundView_) return;
  if (selected) {
    // The view is in the tree just while the cell is selected. Right below the content view also
    // means above the ordinary background.
    insertSubview_belowSubview(selectedBackgroundView_, contentView_);
    selectedBackgroundView_->setFrame(bounds());
  } else {
    selectedBackgroundView_->removeFromSuperview();
  }
}

// Clears what belonged to the former item. tile() sets the selection again from the collection
// view's own list once the cell has its new path.
void CollectionViewCell::prepareForReuse() {
  CollectionReusableView::prepareForReuse();
  setSelected(false);
  setHighlighted(false);
}

void CollectionViewCell::layoutSubviews() {
  if (backgroundView_) backgroundView_->setFrame(bounds());
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
}

// ---------------------------------------------------------------------------
// The collection view

bool CollectionView::initWithFrame_collectionViewLayout(const Rect& frame, const Ref<CollectionViewLayout>& layout) {
  if (!ScrollView::initWithFrame(frame)) return false;
  // Without a given layout a flow layout is used, so layout_ is set from here on and other methods
  // use it without a test.
  layout_ = layout ? layout : Ref<CollectionViewLayout>(CollectionViewFlowLayout::layout());
  layout_->attach(this);
  tap_ = makeRecognizer<TapGestureRecognizer>(self<CollectionView>(), Action(&CollectionView::handleTap));
  if (!tap_) return false;
  // Touches still reach the views inside a cell while the recognizer watches for a tap.
  tap_->setCancelsTouchesInView(false);
  addGestureRecognizer(tap_);
  return true;
}

// Others may hold the layout longer than this view lives, and it would keep pointing at a
// destroyed view if it were not detached.
CollectionView::~CollectionView() {
  if (layout_) layout_->attach(nullptr);
}

void CollectionView::setCollectionViewLayout(const Ref<CollectionViewLayout>& layout) {
  if (!layout || layout == layout_) return;
  // The former layout is detached first, so that invalidating it later no longer reaches this
  // view.
  layout_->attach(nullptr);
  layout_ = layout;
  layout_->attach(this);
  // Before the first load there are no counts to lay out; reloadData() will use the new layout
  // then.
  if (loaded_) {
    ensureLayout();
    tile();
  }
}

void CollectionView::setDataSource(const Weak<CollectionViewDataSource>& dataSource) {
  dataSource_ = dataSource;
  // Nothing is asked of the new data source yet. The next layout pass sees the flag and reloads.
  loaded_ = false;
  setNeedsLayout();
}

void CollectionView::setDelegate(const Weak<CollectionViewDelegate>& delegate) {
  collectionDelegate_ = delegate;
  ScrollView::setDelegate(Weak<ScrollViewDelegate>(delegate.lock()));
  // The flow layout takes sizes, spacings and insets from the delegate, so the present arrangement
  // may no longer hold.
  layout_->invalidateLayout();
}

// Answers from the cached counts and not from the data source, so layout and cells agree with each
// other until the next reload or batch. A section out of range has 0 items.
int64_t CollectionView::numberOfItemsInSection(int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return counts_[size_t(section)];
}

// Returns fresh counts and leaves counts_ alone, which lets applyBatch() compare old and new.
// Without a data source there are no sections; a source that gives no section count gets one.
// Example: an answer of -1 items is logged and counted as 0.
std::vector<int64_t> CollectionView::countItems() {
  std::vector<int64_t> out;
  auto ds = liveDataSource();
  if (!ds) return out;
  int64_t n = ds->numberOfSectionsInCollectionView(*this).value_or(1);
  if (n < 0 || n > kMaxSections) {
    logError(kLog, "data source answered %lld sections", static_cast<long long>(n));
    n = std::clamp<int64_t>(n, 0, kMaxSections);
  }
  for (int64_t s = 0; s < n; ++s) {
    int64_t items = ds->collectionView_numberOfItemsInSection(*this, s);
    if (items < 0 || items > kMaxItemsPerSection) {
      logError(kLog, "data source answered %lld items in section %lld", static_cast<long long>(items),
               static_cast<long long>(s));
      items = std::clamp<int64_t>(items, 0, kMaxItemsPerSection);
    }
    out.push_back(items);
  }
  return out;
}

void CollectionView::reloadData() {
  if (tiling_) {
    // Asked from a data source call while views are being placed: reload at
    // the next layout pass instead.
    loaded_ = false;
    setNeedsLayout();
    return;
  }
  // Views go to the pools before the maps are cleared, so the tile() below can hand the same ones
  // out again.
  for (auto& [ip, cell] : cells_) recycleCell(cell);
  for (auto& [key, view] : supplementary_) recycleSupplementary(view);
  cells_.clear();
  supplementary_.clear();
  // Index paths may mean other items after a reload, so the selection and a half-collected batch
  // are dropped.
  selected_.clear();
  pending_ = BatchUpdate{};
  // The counts have to be in place before the layout is invalidated and tiled, since preparing it
  // reads them.
  counts_ = countItems();
  loaded_ = true;
  layout_->invalidateLayout();
  tile();
}

// Brings the layout and the content size up to date together. Code that reads attributes calls
// this first; when the layout is valid it costs nothing.
void CollectionView::ensureLayout() {
  if (layout_->isValid()) return;
  layout_->prepareIfNeeded();
  setContentSize(layout_->collectionViewContentSize());
}

// A null factory takes the registration back.
void CollectionView::registerClass_forCellWithReuseIdentifier(CellFactory factory, const std::string& identifier) {
  if (factory) {
    cellClasses_[identifier] = std::move(factory);
  } else {
    cellClasses_.erase(identifier);
  }
}

void CollectionView::registerClass_forSupplementaryViewOfKind_withReuseIdentifier(SupplementaryFactory factory,
                                                                                  const std::string& kind,
                                                                                  const std::string& identifier) {
  // recycleSupplementary() finds the identifier after the last '/' part of this key, so both must
  // use the same form.
  const std::string key = kind + "/" + identifier;
  if (factory) {
    supplementaryClasses_[key] = std::move(factory);
  } else {
    supplementaryClasses_.erase(key);
  }
}

// Takes a pooled cell first, then a new one from the registered factory, and an empty plain cell
// when there is no factory or it returns null. The caller therefore gets a cell to fill even for
// an unknown identifier, which is logged.
Ref<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier_forIndexPath(
    const std::string& identifier, const IndexPath& path) {
  auto& pool = cellPool_[identifier];
  if (!pool.empty()) {
    Ref<CollectionViewCell> cell = std::move(pool.back());
    pool.pop_back();
    // Reset on the way out of the pool, so a pooled cell still carries its old state until it is
    // used again.
    cell->prepareForReuse();
    return cell;
  }
  Ref<CollectionViewCell> cell;
  auto it = cellClasses_.find(identifier);
  if (it != cellClasses_.end()) {
    cell = it->second();
  } else {
    logError(kLog, "no cell class registered for \"%s\"; item %s shows an empty cell", identifier.c_str(),
             describe(path).c_str());
  }
  if (!cell) cell = make<CollectionViewCell>(&CollectionViewCell::initWithFrame, Rect{});
  // The identifier names the pool that recycleCell() will return this cell to.
  cell->setReuseIdentifier(identifier);
  return cell;
}

// Works like the cell version, with pools and factories kept per kind and identifier together.
Ref<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(
    const std::string& kind, const std::string& identifier, const IndexPath& path) {
  const std::string key = kind + "/" + identifier;
  auto& pool = supplementaryPool_[key];
  if (!pool.empty()) {
    Ref<CollectionReusableView> view = std::move(pool.back());
    pool.pop_back();
    view->prepareForReuse();
    return view;
  }
  Ref<CollectionReusableView> view;
  auto it = supplementaryClasses_.find(key);
  if (it != supplementaryClasses_.end()) {
    view = it->second();
  } else {
    logError(kLog, "no %s class registered for \"%s\"; section %lld shows an empty view", kind.c_str(),
             identifier.c_str(), static_cast<long long>(path.section));
  }
  if (!view) view = make<CollectionReusableView>(&CollectionReusableView::initWithFrame, Rect{});
  view->setReuseIdentifier(identifier);
  return view;
}

// Takes the cell off the screen in every case. One without an identifier cannot be asked for again
// and is not pooled.
void CollectionView::recycleCell(const Ref<CollectionViewCell>& cell) {
  cell->removeFromSuperview();
  if (cell->reuseIdentifier().empty()) return;
  auto& pool = cellPool_[cell->reuseIdentifier()];
  if (pool.size() < kMaxPooled) pool.push_back(cell);
}

void CollectionView::recycleSupplementary(const Ref<CollectionReusableView>& view) {
  view->removeFromSuperview();
  if (view->reuseIdentifier().empty()) return;
  // The pool key needs the kind, which the view does not carry; keep it by
  // its identifier under every kind it was registered for.
  for (const auto& [key, factory] : supplementaryClasses_) {
    // The key must end in '/' and the identifier. Example: for "row", the key "header/row"
    // matches, while "header/narrow" ends in "row" but has an 'r' before it. The size test comes
    // first so that the positions computed after it stay inside the key.
    if (key.size() > view->reuseIdentifier().size() &&
        key.compare(key.size() - view->reuseIdentifier().size(), std::string::npos, view->reuseIdentifier()) == 0 &&
        key[key.size() - view->reuseIdentifier().size() - 1] == '/') {
      auto& pool = supplementaryPool_[key];
      if (pool.size() < kMaxPooled) pool.push_back(view);
      return;
    }
  }
}

// Makes the views in place agree with the attributes inside the bounds. Views that are no longer
// wanted are recycled before new ones are asked for, so a cell leaving at one edge can be dequeued
// for the other edge in the same pass.
void CollectionView::tile() {
  if (!loaded_ || tiling_ || !layout_) return;
  // Set before anything that can call back, such as preparing the layout or asking the data
  // source. A nested tile() then returns at once, and a nested reloadData() waits for the next
  // layout pass.
  tiling_ = true;
  ensureLayout();
  std::map<IndexPath, Ref<CollectionViewLayoutAttributes>> wantCells;
  std::map<Key, Ref<CollectionViewLayoutAttributes>> wantSupplementary;
  for (const auto& a : layout_->layoutAttributesForElementsInRect(bounds())) {
    if (a->category == CollectionElementCategory::Cell) {
      // A layout may report items the counts do not have; they are left out, so the data source is
      // not asked for them.
      if (a->indexPath.section >= 0 && a->indexPath.section < numberOfSections() && a->indexPath.row >= 0 &&
          a->indexPath.row < counts_[size_t(a->indexPath.section)]) {
        wantCells[a->indexPath] = a;
      }
    } else {
      wantSupplementary[Key{a->kind, a->indexPath}] = a;
    }
  }
  for (auto it = cells_.begin(); it != cells_.end();) {
    if (wantCells.count(it->first) != 0) {
      ++it;
      continue;
    }
    recycleCell(it->second);
    it = cells_.erase(it);
  }
  for (auto it = supplementary_.begin(); it != supplementary_.end();) {
    if (wantSupplementary.count(it->first) != 0) {
      ++it;
      continue;
    }
    recycleSupplementary(it->second);
    it = supplementary_.erase(it);
  }
  auto ds = liveDataSource();
  auto d = liveCollectionDelegate();
  for (const auto& [ip, a] : wantCells) {
    auto it = cells_.find(ip);
    if (it != cells_.end()) {
      // A cell already in place is moved but not asked for again. New content needs a reload of
      // the item.
      it->second->applyLayoutAttributes(*a);
      continue;
    }
    Ref<CollectionViewCell> cell = ds ? ds->collectionView_cellForItemAtIndexPath(*this, ip) : nullptr;
    if (!cell) {
      logError(kLog, "data source gave no cell for item %s; showing an empty one", describe(ip).c_str());
      cell = make<CollectionViewCell>(&CollectionViewCell::initWithFrame, Rect{});
    }
    cell->applyLayoutAttributes(*a);
    // The selection is kept by path and not in the cells, so an item that was scrolled away comes
    // back selected.
    cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
    // Cells go to the back, below headers, footers and the scroll indicators.
    insertSubview_atIndex(cell, 0);
    cells_[ip] = cell;
    // Told after the cell is placed and recorded, so the delegate finds it through
    // cellForItemAtIndexPath().
    if (d) d->collectionView_willDisplayCell_forItemAtIndexPath(*this, *cell, ip);
  }
  for (const auto& [key, a] : wantSupplementary) {
    auto it = supplementary_.find(key);
    if (it == supplementary_.end()) {
      Ref<CollectionReusableView> view =
          ds ? ds->collectionView_viewForSupplementaryElementOfKind_atIndexPath(*this, key.first, key.second) : nullptr;
      // Nothing is recorded for a missing view, so the data source is asked again in the next
      // pass.
      if (!view) continue;
      it = supplementary_.emplace(key, view).first;
      addSubview(view);
    }
    it->second->applyLayoutAttributes(*a);
  }
  // Headers and footers are added on top, which would cover the indicators.
  for (const auto& indicator : {verticalScrollIndicator(), horizontalScrollIndicator()}) {
    if (indicator && indicator->superview() == this) bringSubviewToFront(indicator);
  }
  tiling_ = false;
}

void CollectionView::boundsMayInvalidate() {
  // A layout that is already stale will be prepared anyway and is not asked.
  if (layout_ && layout_->isValid() && layout_->shouldInvalidateLayoutForBoundsChange(bounds())) layout_->invalidateLayout();
}

void CollectionView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (!loaded_) {
    // The first pass, or one after setDataSource() or a postponed reload, loads the counts.
    // reloadData() tiles by itself, hence the return.
    reloadData();
    return;
  }
  tile();
}

// Cells are brought up to date with the scroll itself, without waiting for a layout pass. The
// layout is asked first, so tile() works with its answer.
void CollectionView::contentOffsetDidChange() {
  boundsMayInvalidate();
  tile();
}

void CollectionView::boundsSizeChanged(Size old) {
  ScrollView::boundsSizeChanged(old);
  boundsMayInvalidate();
  tile();
}

// Finds cells that are in place; an item outside the bounds gives null.
Ref<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& path) const {
  auto it = cells_.find(path);
  return it == cells_.end() ? nullptr : it->second;
}

std::vector<Ref<CollectionViewCell>> CollectionView::visibleCells() const {
  std::vector<Ref<CollectionViewCell>> out;
  for (const auto& [ip, cell] : cells_) out.push_back(cell);
  return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
  std::vector<IndexPath> out;
  for (const auto& [ip, cell] : cells_) out.push_back(ip);
  return out;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
  for (const auto& [ip, c] : cells_) {
    if (c.get() == &cell) return ip;
  }
  return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) {
  if (!loaded_) return std::nullopt;
  ensureLayout();
  // A tiny rectangle narrows the search. The test below includes the left and top edges and leaves
  // out the right and bottom ones, so a point at x = 100 between items at 0 to 100 and 100 to 200
  // belongs to the second.
  for (const auto& a : layout_->layoutAttributesForElementsInRect(makeRect(point.x, point.y, 1e-6, 1e-6))) {
    const Rect f = a->frame;
    if (a->category == CollectionElementCategory::Cell && point.x >= f.minX() && point.x < f.maxX() &&
        point.y >= f.minY() && point.y < f.maxY()) {
      return a->indexPath;
    }
  }
  return std::nullopt;
}

Ref<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& path) {
  // Lets callers ask for places, or scroll to an item, before the first layout pass.
  if (!loaded_) reloadData();
  ensureLayout();
  return layout_->layoutAttributesForItemAtIndexPath(path);
}

Ref<CollectionReusableView> CollectionView::supplementaryViewForElementKind_atIndexPath(const std::string& kind,
                                                                                      const IndexPath& path) const {
  auto it = supplementary_.find(Key{kind, path});
  return it == supplementary_.end() ? nullptr : it->second;
}

void CollectionView::scrollToItemAtIndexPath_atScrollPosition_animated(const IndexPath& path,
                                                                       CollectionViewScrollPosition position,
                                                                       bool animated) {
  auto a = layoutAttributesForItemAtIndexPath(path);
  if (!a) {
    logError(kLog, "cannot scroll to item %s: no such item", describe(path).c_str());
    return;
  }
  const Rect r = a->frame;
  const double h = bounds().height();
  Point p = contentOffset();
  // Example: an item from 500 to 600 in a view 400 high, with content insets of 20 at the top and
  // 30 at the bottom, gives 480 for Top, 550 - 200 = 350 for CenteredVertically and 600 - 400 + 30
  // = 230 for Bottom. The horizontal offset stays as it is.
  switch (position) {
    case CollectionViewScrollPosition::Top: p.y = r.minY() - contentInset().top; break;
    case CollectionViewScrollPosition::CenteredVertically: p.y = r.minY() + r.height() / 2 - h / 2; break;
    case CollectionViewScrollPosition::Bottom: p.y = r.maxY() - h + contentInset().bottom; break;
    case CollectionViewScrollPosition::None:
      scrollRectToVisible_animated(r, animated);
      return;
  }
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  // Near the ends the item cannot reach the wished place, and the offset stops at the limit. The
  // inner max keeps the upper bound from falling below the lower one, which std::clamp() does not
  // allow.
  p.y = std::clamp(p.y, lo.y, std::max(lo.y, hi.y));
  setContentOffset_animated(p, animated);
}

// ---------------------------------------------------------------------------
// Selection

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
  // selected_ is in the order of selecting; callers get a sorted copy, which also stays valid
  // while the selection changes.
  std::vector<IndexPath> out = selected_;
  std::sort(out.begin(), out.end());
  return out;
}

// Selects from code: the delegate is not told, unlike in handleTap(). A path that does not exist
// is ignored and leaves the selection as it was.
void CollectionView::selectItemAtIndexPath_animated_scrollPosition(const IndexPath& path, bool animated,
                                                                   CollectionViewScrollPosition position) {
  if (path.section < 0 || path.section >= numberOfSections() || path.row < 0 ||
      path.row >= numberOfItemsInSection(path.section)) {
    return;
  }
  if (!allowsMultipleSelection_) {
    for (const IndexPath& ip : selected_) {
      if (auto c = cellForItemAtIndexPath(ip)) c->setSelected(false);
    }
    selected_.clear();
  }
  // Keeps the list free of duplicates, so one deselect is enough to remove a path.
  if (std::find(selected_.begin(), selected_.end(), path) == selected_.end()) selected_.push_back(path);
  if (auto c = cellForItemAtIndexPath(path)) c->setSelected(true);
  if (position != CollectionViewScrollPosition::None) {
    scrollToItemAtIndexPath_atScrollPosition_animated(path, position, animated);
  }
}

// Does nothing for a path that is not selected, and tells no delegate; handleTap() does that
// itself.
void CollectionView::deselectItemAtIndexPath_animated(const IndexPath& path, bool) {
  auto it = std::find(selected_.begin(), selected_.end(), path);
  if (it == selected_.end()) return;
  selected_.erase(it);
  if (auto c = cellForItemAtIndexPath(path)) c->setSelected(false);
}

void CollectionView::handleTap(TapGestureRecognizer* tap) {
  if (tap == nullptr || tap->state() != GestureRecognizerState::Ended || !allowsSelection_) return;
  const auto ip = indexPathForItemAtPoint(tap->locationInView(this));
  if (!ip) return;
  auto d = liveCollectionDelegate();
  // The delegate can refuse before anything has changed. No answer counts as yes.
  if (d && !d->collectionView_shouldSelectItemAtIndexPath(*this, *ip).value_or(true)) return;
  const bool already = std::find(selected_.begin(), selected_.end(), *ip) != selected_.end();
  if (allowsMultipleSelection_ && already) {
    deselectItemAtIndexPath_animated(*ip, false);
    if (d) d->collectionView_didDeselectItemAtIndexPath(*this, *ip);
    return;
  }
  if (!allowsMultipleSelection_) {
    // Runs over a copy, since deselecting removes entries from selected_. The tapped item is
    // skipped, so tapping the selected one again keeps it selected and reports it once more.
    for (const IndexPath& other : indexPathsForSelectedItems()) {
      if (other == *ip) continue;
      deselectItemAtIndexPath_animated(other, false);
      if (d) d->collectionView_didDeselectItemAtIndexPath(*this, other);
    }
  }
  // The state is complete before the delegate is told, so it sees the new selection.
  if (!already) selected_.push_back(*ip);
  if (auto c = cellForItemAtIndexPath(*ip)) c->setSelected(true);
  if (d) d->collectionView_didSelectItemAtIndexPath(*this, *ip);
}

// ---------------------------------------------------------------------------
// Updates

void CollectionView::performBatchUpdates_completion(const std::function<void()>& updates,
                                                    const std::function<void(bool)>& completion) {
  // Counts nested calls: inner ones add to pending_, and the outermost one applies everything
  // together. The data source must already give the new counts when that call ends.
  ++batchDepth_;
  if (updates) updates();
  if (--batchDepth_ > 0) return;
  BatchUpdate batch = std::move(pending_);
  // Emptied before applying, so changes asked for while the batch is applied start a new one.
  pending_ = BatchUpdate{};
  applyBatch(batch, completion);
}

// Goes through performBatchUpdates_completion(), as the other five changes do. Called alone it is
// a batch of its own and is applied at once; called inside an updates block it is just collected.
void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
  performBatchUpdates_completion(
      [&] { pending_.insertRows.insert(pending_.insertRows.end(), paths.begin(), paths.end()); }, nullptr);
}

// Paths are those from before the batch, even when the same block inserts items above them.
void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
  performBatchUpdates_completion(
      [&] { pending_.deleteRows.insert(pending_.deleteRows.end(), paths.begin(), paths.end()); }, nullptr);
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
  performBatchUpdates_completion(
      [&] { pending_.reloadRows.insert(pending_.reloadRows.end(), paths.begin(), paths.end()); }, nullptr);
}

void CollectionView::insertSections(const std::vector<int64_t>& sections) {
  performBatchUpdates_completion(
      [&] { pending_.insertSections.insert(pending_.insertSections.end(), sections.begin(), sections.end()); },
      nullptr);
}

void CollectionView::deleteSections(const std::vector<int64_t>& sections) {
  performBatchUpdates_completion(
      [&] { pending_.deleteSections.insert(pending_.deleteSections.end(), sections.begin(), sections.end()); },
      nullptr);
}

void CollectionView::reloadSections(const std::vector<int64_t>& sections) {
  performBatchUpdates_completion(
      [&] { pending_.reloadSections.insert(pending_.reloadSections.end(), sections.begin(), sections.end()); },
      nullptr);
}

// Moves from the old counts to the new ones with animation: remember the old places, switch counts
// and layout, sort the cells into staying and leaving, then animate those two groups and the new
// cells. The order matters, because the old state is overwritten on the way.
void CollectionView::applyBatch(const BatchUpdate& batch, const std::function<void(bool)>& completion) {
  // On the paths without animation the completion is posted to the main loop, so it does not run
  // inside the caller's own call.
  auto later = [completion](bool finished) {
    if (completion) MainLoop::main().post([completion, finished] { completion(finished); });
  };
  // With nothing loaded, or in the middle of placing views, there is no steady old state to
  // animate from.
  if (!loaded_ || tiling_) {
    reloadData();
    later(false);
    return;
  }
  const std::vector<int64_t> after = countItems();
  // counts_ still holds the old numbers here. On a mismatch the computed paths could name items
  // that do not exist, so everything is loaded anew.
  if (auto fault = batch.check(counts_, after)) {
    logError(kLog, "update disagrees with the data source (%s); reloading", fault->c_str());
    reloadData();
    later(false);
    return;
  }
  // Both calls must come before counts_ changes, or the old places would be lost.
  ensureLayout();
  layout_->rememberOldAttributes();
  std::vector<CollectionViewUpdateItem> items;
  using A = CollectionViewUpdateItem::Action;
  for (const auto& ip : batch.deleteRows) items.push_back({A::Delete, ip, std::nullopt, false});
  for (const auto& ip : batch.reloadRows) items.push_back({A::Reload, ip, ip, false});
  for (const auto& ip : batch.insertRows) items.push_back({A::Insert, std::nullopt, ip, false});
  // A section change carries row 0, and the last value, true, tells it from a change of an item.
  for (int64_t s : batch.deleteSections) items.push_back({A::Delete, IndexPath{s, 0}, std::nullopt, true});
  for (int64_t s : batch.reloadSections) items.push_back({A::Reload, IndexPath{s, 0}, IndexPath{s, 0}, true});
  for (int64_t s : batch.insertSections) items.push_back({A::Insert, std::nullopt, IndexPath{s, 0}, true});

  counts_ = after;
  layout_->invalidateLayout();
  ensureLayout();
  // The layout hears of the changes when it is prepared for the new counts and still holds the old
  // attributes, so it can use both.
  layout_->prepareForCollectionViewUpdates(items);

  std::map<IndexPath, Ref<CollectionViewCell>> kept;
  std::vector<std::pair<IndexPath, Ref<CollectionViewCell>>> leaving;
  for (auto& [ip, cell] : cells_) {
    const auto to = batch.newPath(ip);
    // Reloaded items have a new path too, but their cells leave so that tile() asks for fresh
    // ones. Example: with rows 0, 1 and 2 shown and row 1 deleted, the cell of row 2 is kept as
    // row 1 and the cell of row 1 leaves.
    if (!to || batch.reloads(ip)) {
      leaving.emplace_back(ip, cell);
    } else {
      kept[*to] = cell;
    }
  }
  std::vector<IndexPath> selection;
  for (const IndexPath& ip : selected_) {
    // The selection moves along with its items; reloaded and deleted ones lose it.
    if (batch.reloads(ip)) continue;
    if (auto to = batch.newPath(ip)) selection.push_back(*to);
  }
  selected_ = selection;
  // Headers and footers are not animated; tile() asks for them again.
  for (auto& [key, view] : supplementary_) recycleSupplementary(view);
  supplementary_.clear();
  // Leaving cells are out of the map from here on but still on the screen, so tile() does not
  // touch them while they fade.
  cells_ = kept;

  // The completion runs later, so it holds the leaving cells by value and this view weakly: the
  // view may be gone by then.
  Weak<CollectionView> weak = self<CollectionView>();
  std::vector<Ref<CollectionViewCell>> gone;
  for (auto& [ip, cell] : leaving) gone.push_back(cell);
  // Started before tile(), which would otherwise put the kept cells straight into their new places
  // and leave nothing to animate.
  View::animateWithDuration_animations_completion(
      kUpdateDuration,
      [&] {
        for (auto& [ip, cell] : cells_) {
          if (auto a = layout_->layoutAttributesForItemAtIndexPath(ip)) cell->applyLayoutAttributes(*a);
        }
        for (auto& [ip, cell] : leaving) {
          auto a = layout_->finalLayoutAttributesForDisappearingItemAtIndexPath(ip);
          if (a) {
            cell->applyLayoutAttributes(*a);
          } else {
            // A layout that names no final place still gets a fade.
            cell->setAlpha(0);
          }
        }
      },
      [weak, gone, completion](bool finished) {
        auto self = weak.lock();
        for (const auto& cell : gone) {
          if (self) {
            // Pooled once the fade is over; earlier, a dequeue could hand out a cell that is still
            // fading.
            self->recycleCell(cell);
          } else {
            cell->removeFromSuperview();
          }
        }
        if (completion) completion(finished);
      });

  // Whatever tile() adds beyond these paths counts as appearing, including items that were not
  // inserted but have moved into view.
  std::set<IndexPath> before;
  for (auto& [ip, cell] : cells_) before.insert(ip);
  tile();
  std::vector<std::pair<Ref<CollectionViewCell>, Ref<CollectionViewLayoutAttributes>>> appearing;
  for (auto& [ip, cell] : cells_) {
    if (before.count(ip) != 0) continue;
    auto final = layout_->layoutAttributesForItemAtIndexPath(ip);
    if (!final) continue;
    if (auto initial = layout_->initialLayoutAttributesForAppearingItemAtIndexPath(ip)) {
      // tile() has already put the cell in its final place. It is set back to the start here,
      // outside the animation, so the block below has a way to go.
      cell->applyLayoutAttributes(*initial);
    }
    appearing.emplace_back(cell, final);
  }
  View::animateWithDuration_animations(kUpdateDuration, [&] {
    for (auto& [cell, a] : appearing) cell->applyLayoutAttributes(*a);
  });
  // Comes when the animations have been started, not when they have ended.
  layout_->finalizeCollectionViewUpdates();
}

}  // namespace pf::ui

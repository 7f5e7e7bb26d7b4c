// pf::ui::CollectionView: items in sections, placed by a layout object.
//
// The layout (CollectionViewLayout) decides where everything goes: it is
// prepared once per invalidation, then asked for the attributes of the
// elements in a rectangle and for the content size. The collection view
// keeps views only for the elements in view, taking cells and supplementary
// views (headers, footers) from reuse pools by identifier, like a table.
//
// A change of the bounds (scrolling included) invalidates the layout only
// when the layout says so (shouldInvalidateLayoutForBoundsChange); the flow
// layout does for a change of size.
//
// Batch updates (performBatchUpdates_completion, or one insert, delete or
// reload alone) tell the layout first (prepareForCollectionViewUpdates),
// then move the items that stay to their new places, bring the new ones in
// from initialLayoutAttributesForAppearingItemAtIndexPath and take the
// deleted ones out to finalLayoutAttributesForDisappearingItemAtIndexPath
// (by default: where they are, faded), over 0.3 s; the completion follows.
// A batch that disagrees with the data source's new counts, a data source
// that gives no cell and an identifier never registered are mended (a
// reload, an empty cell) and logged as errors. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/batch_update.h"
#include "platform/ui/index_path.h"
#include "platform/ui/scroll_view.h"

namespace pf::ui {

class CollectionView;

inline constexpr const char* CollectionElementKindSectionHeader = "CollectionElementKindSectionHeader";
inline constexpr const char* CollectionElementKindSectionFooter = "CollectionElementKindSectionFooter";

enum class CollectionElementCategory { Cell, SupplementaryView };

class CollectionViewLayoutAttributes : public Object {
 public:
  std::string className() const override { return "CollectionViewLayoutAttributes"; }
  static Ref<CollectionViewLayoutAttributes> forCell(const IndexPath& path);
  static Ref<CollectionViewLayoutAttributes> forSupplementaryView(const std::string& kind, const IndexPath& path);
  Ref<CollectionViewLayoutAttributes> copy() const;

  IndexPath indexPath;
  Rect frame;
  double alpha = 1;
  gfx::AffineTransform transform;
  int64_t zIndex = 0;
  bool hidden = false;
  CollectionElementCategory category = CollectionElementCategory::Cell;
  std::string kind;  // the supplementary view's kind
};

// One change of a batch, as the layout hears it.
struct CollectionViewUpdateItem {
  enum class Action { Insert, Delete, Reload };
  Action action = Action::Insert;
  std::optional<IndexPath> before;  // deletes and reloads
  std::optional<IndexPath> after;   // inserts
  bool wholeSection = false;        // the row is meaningless then
};

class CollectionViewLayout : public Object {
 public:
  std::string className() const override { return "CollectionViewLayout"; }
  // The collection view the layout serves (null before it is set).
  CollectionView* collectionView() const { return collectionView_; }

  virtual void prepareLayout() {}
  virtual std::vector<Ref<CollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(const Rect& rect) {
    return {};
  }
  virtual Ref<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& path) {
    return nullptr;
  }
  virtual Ref<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind_atIndexPath(
      const std::string& kind, const IndexPath& path) {
    return nullptr;
  }
  virtual Size collectionViewContentSize() { return Size{}; }
  virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) { return false; }
  // Prepares again before the next use.
  void invalidateLayout();
  bool isValid() const { return valid_; }

  virtual void prepareForCollectionViewUpdates(const std::vector<CollectionViewUpdateItem>& items) {}
  virtual void finalizeCollectionViewUpdates() {}
  // Where an inserted item starts and a deleted one ends: by default its
  // own place, transparent.
  virtual Ref<CollectionViewLayoutAttributes> initialLayoutAttributesForAppearingItemAtIndexPath(
      const IndexPath& path);
  virtual Ref<CollectionViewLayoutAttributes> finalLayoutAttributesForDisappearingItemAtIndexPath(
      const IndexPath& path);

  // Internal: the collection view takes the layout.
  void attach(CollectionView* view) { collectionView_ = view; invalidateLayout(); }
  void prepareIfNeeded();
  // Internal: the attributes of the items before the batch, for deletes.
  void rememberOldAttributes();
  Ref<CollectionViewLayoutAttributes> oldAttributesForItem(const IndexPath& path) const;

 private:
  CollectionView* collectionView_ = nullptr;  // the collection view owns its layout
  bool valid_ = false;
  std::map<IndexPath, Ref<CollectionViewLayoutAttributes>> old_;
};

enum class CollectionViewScrollDirection { Vertical, Horizontal };

// Lays items out in lines across the view: as many as fit between the
// section's insets with at least minimumInteritemSpacing, the spare width
// shared out between them so a line reaches both insets; a line of one item
// is centred. Lines are minimumLineSpacing apart; each section has its
// header and footer (their reference heights) around its insets. Only the
// vertical direction is laid out.
class CollectionViewFlowLayout : public CollectionViewLayout {
 public:
  std::string className() const override { return "CollectionViewFlowLayout"; }
  static Ref<CollectionViewFlowLayout> layout() { return make<CollectionViewFlowLayout>(); }

  Size itemSize{50, 50};
  double minimumLineSpacing = 10;
  double minimumInteritemSpacing = 10;
  EdgeInsets sectionInset;
  Size headerReferenceSize;
  Size footerReferenceSize;
  CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::Vertical;

  void prepareLayout() override;
  std::vector<Ref<CollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(const Rect& rect) override;
  Ref<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& path) override;
  Ref<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind_atIndexPath(
      const std::string& kind, const IndexPath& path) override;
  Size collectionViewContentSize() override { return contentSize_; }
  // A change of the view's size.
  bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) override;

 private:
  // A line of items: its first item's row and its extent from top to
  // bottom. Lines follow each other down a section, so a rectangle's items
  // are found from the first line reaching into it.
  struct Line {
    int64_t first = 0;
    double top = 0;
    double bottom = 0;
  };
  std::vector<std::vector<Ref<CollectionViewLayoutAttributes>>> items_;
  std::vector<std::vector<Line>> lines_;
  std::vector<Ref<CollectionViewLayoutAttributes>> supplementary_;
  Size contentSize_;
  Size preparedFor_;
};

class CollectionReusableView : public View {
 public:
  std::string className() const override { return "CollectionReusableView"; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(const std::string& identifier) { reuseIdentifier_ = identifier; }
  virtual void prepareForReuse() { setAlpha(1); }
  virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes);

 private:
  std::string reuseIdentifier_;
};

class CollectionViewCell : public CollectionReusableView {
 public:
  std::string className() const override { return "CollectionViewCell"; }
  bool initWithFrame(const Rect& frame) override;
  const Ref<View>& contentView() const { return contentView_; }
  const Ref<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(const Ref<View>& view);
  const Ref<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(const Ref<View>& view);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  Ref<View> contentView_;
  Ref<View> backgroundView_;
  Ref<View> selectedBackgroundView_;
  bool selected_ = false;
  bool highlighted_ = false;
};

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual int64_t collectionView_numberOfItemsInSection(CollectionView& view, int64_t section) = 0;
  // Null is mended into an empty cell.
  virtual Ref<CollectionViewCell> collectionView_cellForItemAtIndexPath(CollectionView& view,
                                                                        const IndexPath& path) = 0;
  virtual std::optional<int64_t> numberOfSectionsInCollectionView(CollectionView& view) { return std::nullopt; }
  virtual Ref<CollectionReusableView> collectionView_viewForSupplementaryElementOfKind_atIndexPath(
      CollectionView& view, const std::string& kind, const IndexPath& path) {
    return nullptr;
  }
};

class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<bool> collectionView_shouldSelectItemAtIndexPath(CollectionView& view,
                                                                         const IndexPath& path) {
    return std::nullopt;
  }
  virtual void collectionView_didSelectItemAtIndexPath(CollectionView& view, const IndexPath& path) {}
  virtual void collectionView_didDeselectItemAtIndexPath(CollectionView& view, const IndexPath& path) {}
  virtual void collectionView_willDisplayCell_forItemAtIndexPath(CollectionView& view, CollectionViewCell& cell,
                                                                 const IndexPath& path) {}
};

// The flow layout asks a delegate of this kind for sizes per item and section.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
 public:
  virtual std::optional<Size> collectionView_layout_sizeForItemAtIndexPath(CollectionView& view,
                                                                           CollectionViewLayout& layout,
                                                                           const IndexPath& path) {
    return std::nullopt;
  }
  virtual std::optional<EdgeInsets> collectionView_layout_insetForSectionAtIndex(CollectionView& view,
                                                                                 CollectionViewLayout& layout,
                                                                                 int64_t section) {
    return std::nullopt;
  }
  virtual std::optional<double> collectionView_layout_minimumLineSpacingForSectionAtIndex(
      CollectionView& view, CollectionViewLayout& layout, int64_t section) {
    return std::nullopt;
  }
  virtual std::optional<double> collectionView_layout_minimumInteritemSpacingForSectionAtIndex(
      CollectionView& view, CollectionViewLayout& layout, int64_t section) {
    return std::nullopt;
  }
  virtual std::optional<Size> collectionView_layout_referenceSizeForHeaderInSection(CollectionView& view,
                                                                                    CollectionViewLayout& layout,
                                                                                    int64_t section) {
    return std::nullopt;
  }
  virtual std::optional<Size> collectionView_layout_referenceSizeForFooterInSection(CollectionView& view,
                                                                                    CollectionViewLayout& layout,
                                                                                    int64_t section) {
    return std::nullopt;
  }
};

enum class CollectionViewScrollPosition { None, Top, CenteredVertically, Bottom };

class CollectionView : public ScrollView {
 public:
  static constexpr double kUpdateDuration = 0.3;

  std::string className() const override { return "CollectionView"; }
  bool initWithFrame(const Rect& frame) override {
    return initWithFrame_collectionViewLayout(frame, CollectionViewFlowLayout::layout());
  }
  virtual bool initWithFrame_collectionViewLayout(const Rect& frame, const Ref<CollectionViewLayout>& layout);
  static Ref<CollectionView> collectionViewWithFrame(const Rect& frame, const Ref<CollectionViewLayout>& layout) {
    return make<CollectionView>(&CollectionView::initWithFrame_collectionViewLayout, frame, layout);
  }
  ~CollectionView() override;

  const Ref<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(const Ref<CollectionViewLayout>& layout);
  Weak<CollectionViewDataSource> dataSource() const { return dataSource_; }
  void setDataSource(const Weak<CollectionViewDataSource>& dataSource);
  Weak<CollectionViewDelegate> delegate() const { return collectionDelegate_; }
  void setDelegate(const Weak<CollectionViewDelegate>& delegate);

  // -- Data.
  void reloadData();
  int64_t numberOfSections() const { return static_cast<int64_t>(counts_.size()); }
  int64_t numberOfItemsInSection(int64_t section) const;

  // -- Reuse.
  using CellFactory = std::function<Ref<CollectionViewCell>()>;
  using SupplementaryFactory = std::function<Ref<CollectionReusableView>()>;
  void registerClass_forCellWithReuseIdentifier(CellFactory factory, const std::string& identifier);
  template <class C>
  void registerCellClass(const std::string& identifier) {
    registerClass_forCellWithReuseIdentifier([] { return make<C>(&C::initWithFrame, Rect{}); }, identifier);
  }
  void registerClass_forSupplementaryViewOfKind_withReuseIdentifier(SupplementaryFactory factory,
                                                                    const std::string& kind,
                                                                    const std::string& identifier);
  template <class C>
  void registerSupplementaryClass(const std::string& kind, const std::string& identifier) {
    registerClass_forSupplementaryViewOfKind_withReuseIdentifier(
        [] { return make<C>(&C::initWithFrame, Rect{}); }, kind, identifier);
  }
  // A pooled or new cell of the registered class; an unregistered identifier
  // gives an empty cell (logged).
  Ref<CollectionViewCell> dequeueReusableCellWithReuseIdentifier_forIndexPath(const std::string& identifier,
                                                                              const IndexPath& path);
  Ref<CollectionReusableView> dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(
      const std::string& kind, const std::string& identifier, const IndexPath& path);

  // -- What is shown.
  Ref<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& path) const;
  std::vector<Ref<CollectionViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleItems() const;
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
  // In content coordinates.
  std::optional<IndexPath> indexPathForItemAtPoint(Point point);
  Ref<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& path);
  Ref<CollectionReusableView> supplementaryViewForElementKind_atIndexPath(const std::string& kind,
                                                                          const IndexPath& path) const;
  void scrollToItemAtIndexPath_atScrollPosition_animated(const IndexPath& path,
                                                         CollectionViewScrollPosition position, bool animated);

  // -- Selection.
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool on) { allowsSelection_ = on; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
  std::vector<IndexPath> indexPathsForSelectedItems() const;
  // No delegate calls.
  void selectItemAtIndexPath_animated_scrollPosition(const IndexPath& path, bool animated,
                                                     CollectionViewScrollPosition position);
  void deselectItemAtIndexPath_animated(const IndexPath& path, bool animated);

  // -- Updates.
  void performBatchUpdates_completion(const std::function<void()>& updates,
                                      const std::function<void(bool)>& completion);
  void insertItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  void deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  void insertSections(const std::vector<int64_t>& sections);
  void deleteSections(const std::vector<int64_t>& sections);
  void reloadSections(const std::vector<int64_t>& sections);

  void layoutSubviews() override;
  // Internal: taps select.
  void handleTap(TapGestureRecognizer* tap);

 protected:
  void contentOffsetDidChange() override;
  void boundsSizeChanged(Size old) override;

 private:
  using Key = std::pair<std::string, IndexPath>;  // supplementary kind and path
  Ref<CollectionViewDataSource> liveDataSource() const { return dataSource_.lock(); }
  Ref<CollectionViewDelegate> liveCollectionDelegate() const { return collectionDelegate_.lock(); }
  std::vector<int64_t> countItems();
  void ensureLayout();
  void tile();
  void recycleCell(const Ref<CollectionViewCell>& cell);
  void recycleSupplementary(const Ref<CollectionReusableView>& view);
  void applyBatch(const BatchUpdate& batch, const std::function<void(bool)>& completion);
  void boundsMayInvalidate();

  Ref<CollectionViewLayout> layout_;
  Weak<CollectionViewDataSource> dataSource_;
  Weak<CollectionViewDelegate> collectionDelegate_;
  std::vector<int64_t> counts_;
  bool loaded_ = false;
  bool tiling_ = false;
  std::map<IndexPath, Ref<CollectionViewCell>> cells_;
  std::map<Key, Ref<CollectionReusableView>> supplementary_;
  std::map<std::string, std::vector<Ref<CollectionViewCell>>> cellPool_;
  std::map<std::string, std::vector<Ref<CollectionReusableView>>> supplementaryPool_;
  std::map<std::string, CellFactory> cellClasses_;
  std::map<std::string, SupplementaryFactory> supplementaryClasses_;
  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;
  std::vector<IndexPath> selected_;
  int batchDepth_ = 0;
  BatchUpdate pending_;
  Ref<TapGestureRecognizer> tap_;
};

}  // namespace pf::ui

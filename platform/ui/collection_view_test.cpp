/*
 * Puts a collection view into a test window and checks its grid, view reuse, kept attributes,
 * batch updates and selection. Items serves as data source and delegate: a test changes its names,
 * first size or headers, then reloads or announces a batch, and compares the view with the model.
 * ShelfLayout sets the places and logs the batch hooks. The fixture's makeShelf joins these parts
 * and has to run first, since it fills the items and layout members that the helpers and tests
 * read.
 */
#include "platform/ui/collection_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/scrolling.h"
#include "platform/testing/ui_test.h"

namespace pf::ui {
namespace {

using ::testing::ElementsAre;

// Carries the name it was last given, so a test can tell whether a reused cell shows the right
// item.
class Tile : public CollectionViewCell {
 public:
  std::string name;
};

// Has a type of its own so that a cast can prove the view came from the registered class.
class Header : public CollectionReusableView {};

// Named items per section, shown in registered Tile cells.
class Items : public Object, public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
 public:
  // The outer index is the section, the inner one the row. Counts and names are read from here at
  // the time of the call, so a change must be followed by a reload or a matching batch.
  std::vector<std::vector<std::string>> sections;
  // Applies to item {0, 0} alone. While it is empty that item gets the layout's itemSize, like the
  // others.
  std::optional<Size> sizeOfFirst;
  bool headers = false;
  std::vector<std::string> calls;

  static Ref<Items> withItems(std::initializer_list<int> counts) {
    auto r = make<Items>();
    r->sections = testing::numberedSections(counts);
    return r;
  }
  std::optional<int64_t> numberOfSectionsInCollectionView(CollectionView&) override {
    return int64_t(sections.size());
  }
  int64_t collectionView_numberOfItemsInSection(CollectionView&, int64_t s) override {
    return int64_t(sections[size_t(s)].size());
  }
  // Gives null when the dequeued cell is not a Tile, which happens once "tile" has no class
  // registered; the last test relies on this to see the view cope with a missing cell.
  Ref<CollectionViewCell> collectionView_cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override {
    auto cell = std::dynamic_pointer_cast<Tile>(cv.dequeueReusableCellWithReuseIdentifier_forIndexPath("tile", ip));
    if (!cell) return nullptr;
    // A reused tile still holds the name of the item it showed before, so the name is set on each
    // dequeue.
    cell->name = sections[size_t(ip.section)][size_t(ip.row)];
    return cell;
  }
  Ref<CollectionReusableView> collectionView_viewForSupplementaryElementOfKind_atIndexPath(
      CollectionView& cv, const std::string& kind, const IndexPath& ip) override {
    return cv.dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(kind, "header", ip);
  }
  std::optional<Size> collectionView_layout_sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&,
                                                                   const IndexPath& ip) override {
    if (ip == IndexPath{0, 0}) return sizeOfFirst;
    return std::nullopt;
  }
  std::optional<Size> collectionView_layout_referenceSizeForHeaderInSection(CollectionView&, CollectionViewLayout&,
                                                                            int64_t) override {
    // The width of 0 does not matter: the flow layout stretches the header across the view, so the
    // tests expect a frame of 320 by 30.
    if (headers) return Size{0, 30};
    return std::nullopt;
  }
  void collectionView_didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
    calls.push_back("select " + describe(ip));
  }
  void collectionView_didDeselectItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
    calls.push_back("deselect " + describe(ip));
  }
};

// The shelf's layout: the flow layout that a change of bounds never
// invalidates, with hooks that record the batches it hears.
class ShelfLayout : public CollectionViewFlowLayout {
 public:
  std::vector<std::string> heard;
  // With false here, a new frame leaves the old places standing until reloadData, which the bounds
  // test depends on.
  bool shouldInvalidateLayoutForBoundsChange(const Rect&) override { return false; }
  void prepareForCollectionViewUpdates(const std::vector<CollectionViewUpdateItem>& items) override {
    heard.push_back("prepare " + std::to_string(items.size()));
  }
  void finalizeCollectionViewUpdates() override { heard.push_back("finalize"); }
  Ref<CollectionViewLayoutAttributes> finalLayoutAttributesForDisappearingItemAtIndexPath(
      const IndexPath& ip) override {
    heard.push_back("disappearing " + describe(ip));
    // The base class supplies the attributes and the shelf changes just the transform, so a
    // removed cell shrinks to a tenth. The base may give null, hence the check.
    auto a = CollectionViewFlowLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(ip);
    if (a) a->transform = gfx::AffineTransform::makeScale(0.1, 0.1);
    return a;
  }
};

class CollectionViewTest : public testing::UiTest {
 protected:
  // Classes are registered before the data source is set and the first layout runs, because that
  // layout dequeues "tile" and "header". The closing layoutIfNeeded means the cells are already
  // there when the caller gets the view.
  Ref<CollectionView> makeShelf(const Ref<Items>& r, Rect frame = makeRect(0, 20, 320, 548)) {
    items = r;
    layout = make<ShelfLayout>();
    layout->itemSize = Size{97, 206};
    layout->sectionInset = EdgeInsets{15, 6, 10, 2};
    auto cv = CollectionView::collectionViewWithFrame(frame, layout);
    cv->registerCellClass<Tile>("tile");
    cv->registerSupplementaryClass<Header>(CollectionElementKindSectionHeader, "header");
    cv->setDataSource(r);
    cv->setDelegate(r);
    window()->addSubview(cv);
    cv->layoutIfNeeded();
    return cv;
  }
  // The ElementsAre checks compare by position, so they depend on the order in which
  // testing::visibleItems lists the paths.
  static std::vector<Rect> frames(CollectionView& cv) {
    std::vector<Rect> out;
    for (const auto& ip : testing::visibleItems(cv)) out.push_back(cv.cellForItemAtIndexPath(ip)->frame());
    return out;
  }
  // Checks the cells in view against the model and the layout. With nothing in view it passes
  // without checking anything. ASSERT_NE leaves this helper alone, so the calling test goes on
  // after a failure. The alpha check catches a cell left faded by an animation or by its earlier
  // use.
  void expectCellsMatchModel(CollectionView& cv) {
    for (const auto& ip : cv.indexPathsForVisibleItems()) {
      auto tile = std::dynamic_pointer_cast<Tile>(cv.cellForItemAtIndexPath(ip));
      ASSERT_NE(tile, nullptr);
      EXPECT_EQ(tile->name, items->sections[size_t(ip.section)][size_t(ip.row)]);
      EXPECT_EQ(tile->frame(), cv.layoutAttributesForItemAtIndexPath(ip)->frame) << describe(ip);
      EXPECT_EQ(tile->alpha(), 1);
    }
  }
  Ref<Items> items;
  Ref<ShelfLayout> layout;
};

TEST_F(CollectionViewTest, ShelfGridPutsThreeARowAndCentresALoneItem) {
  auto cv = makeShelf(Items::withItems({7}));
  // The insets leave 320 - 6 - 2 = 312 points. Three items take 291, and the other 21 make two
  // gaps of 10.5, so items start at 6, 113.5 and 221. Lines are 206 + 10 apart: 15, 231, 447. The
  // lone item is centred at 6 + (312 - 97) / 2 = 113.5.
  EXPECT_THAT(frames(*cv), ElementsAre(makeRect(6, 15, 97, 206), makeRect(113.5, 15, 97, 206),
                                       makeRect(221, 15, 97, 206), makeRect(6, 231, 97, 206),
                                       makeRect(113.5, 231, 97, 206), makeRect(221, 231, 97, 206),
                                       makeRect(113.5, 447, 97, 206)));
  EXPECT_EQ(cv->contentSize(), (Size{320, 447 + 206 + 10}));
  EXPECT_EQ(cv->indexPathForItemAtPoint(Point{120, 240}), (IndexPath{0, 4}));
  // The first item ends at x = 103 and the second starts at 113.5, so 108 belongs to neither.
  EXPECT_EQ(cv->indexPathForItemAtPoint(Point{108, 240}), std::nullopt) << "the gap between items";
  EXPECT_EQ(cv->indexPathForItemAtPoint(Point{50, 500}), std::nullopt) << "beside the lone item";

  // Two left on the last line spread to both insets; a taller first item
  // makes its line taller and the others centre in it.
  items->sections[0].resize(5);
  // The first line is now 226 high, so its 206-high neighbours drop by (226 - 206) / 2 = 10 to y =
  // 25. The next line starts at 15 + 226 + 10 = 251.
  items->sizeOfFirst = Size{97, 226};
  cv->reloadData();
  EXPECT_THAT(frames(*cv), ElementsAre(makeRect(6, 15, 97, 226), makeRect(113.5, 25, 97, 206),
                                       makeRect(221, 25, 97, 206), makeRect(6, 251, 97, 206),
                                       makeRect(221, 251, 97, 206)));
}

TEST_F(CollectionViewTest, KeepsViewsForWhatIsInViewAndReusesThem) {
  auto r = Items::withItems({300, 30});
  r->headers = true;
  auto cv = makeShelf(r);
  // Under the 30-point header, lines start at 45, 261 and 477, and the next at 693 lies below the
  // 548 in view: three lines of three.
  EXPECT_EQ(cv->indexPathsForVisibleItems().size(), 9u);
  auto header = cv->supplementaryViewForElementKind_atIndexPath(CollectionElementKindSectionHeader, {0, 0});
  ASSERT_NE(std::dynamic_pointer_cast<Header>(header), nullptr);
  EXPECT_EQ(header->frame(), makeRect(0, 0, 320, 30));
  // The step of 97 is no divisor of the 216-point line pitch, so the view's edges cut the lines at
  // many different heights.
  for (double y = 0; y < cv->contentSize().height - 548; y += 97) {
    cv->setContentOffset(Point{0, y});
    const auto shown = cv->indexPathsForVisibleItems();
    size_t cells = 0;
    // Counting the Tile subviews shows that cells scrolled out of view are no longer in the view
    // tree, not merely missing from the list of visible paths.
    for (const auto& v : cv->subviews()) cells += std::dynamic_pointer_cast<Tile>(v) ? 1 : 0;
    EXPECT_EQ(cells, shown.size());
    // Two whole lines and three gaps take 442 points, which fits in 548, so parts of four lines
    // can show. Five would need three lines and four gaps, 658. Hence at most 12 cells.
    EXPECT_LE(shown.size(), 12u);
  }
  expectCellsMatchModel(*cv);
  EXPECT_EQ(cv->supplementaryViewForElementKind_atIndexPath(CollectionElementKindSectionHeader, {0, 0}), nullptr);
  // The height of section 0: header, top inset, 100 lines for the 300 items, 99 gaps between them
  // and the bottom inset, 21645 in all. The second header starts there.
  const double header1 = 30 + 15 + 100 * 206 + 99 * 10 + 10;
  cv->setContentOffset(Point{0, header1 - 100});
  auto second = cv->supplementaryViewForElementKind_atIndexPath(CollectionElementKindSectionHeader, {1, 0});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second, header) << "the first header's view, reused";
  EXPECT_EQ(second->frame(), makeRect(0, header1, 320, 30));
}

TEST_F(CollectionViewTest, AReloadMakesAttributesOnlyForItemsThatMoved) {
  auto r = Items::withItems({400, 20});
  r->headers = true;
  auto cv = makeShelf(r);
  const std::vector<IndexPath> watched{{0, 0}, {0, 5}, {0, 399}, {1, 3}};
  // The results are compared as pointers, so equal means the very same object. The vectors also
  // keep the old attributes alive, so a newly made object cannot turn up at an old address and
  // pass for the old one.
  auto attributesOf = [&] {
    std::vector<Ref<CollectionViewLayoutAttributes>> out;
    for (const auto& ip : watched) out.push_back(layout->layoutAttributesForItemAtIndexPath(ip));
    return out;
  };
  const auto first = attributesOf();

  // Nothing moved: the same attributes, though another item's were changed
  // by their holder meanwhile (those are made again, as they should be).
  layout->layoutAttributesForItemAtIndexPath({0, 7})->alpha = 0.5;
  cv->reloadData();
  EXPECT_EQ(attributesOf(), first);
  EXPECT_EQ(layout->layoutAttributesForItemAtIndexPath({0, 7})->alpha, 1);

  // A taller first item moves every line below its own: the first line's
  // other items and the later ones get new places, the rest stay.
  r->sizeOfFirst = Size{97, 226};
  cv->reloadData();
  const auto after = attributesOf();
  for (size_t i = 0; i < watched.size(); ++i) {
    SCOPED_TRACE(describe(watched[i]));
    EXPECT_NE(after[i], first[i]);
    EXPECT_EQ(after[i]->indexPath, watched[i]);
  }
  // Below the 30-point header and the inset of 15 the first line is at 45. Item 5 ends the second
  // line, now at 45 + 226 + 10 = 281 instead of 261.
  EXPECT_EQ(after[0]->frame, makeRect(6, 45, 97, 226));
  EXPECT_EQ(after[1]->frame, makeRect(221, 281, 97, 206));
  expectCellsMatchModel(*cv);

  // Fewer items: the ones left keep theirs, the rest are gone.
  r->sections[0].resize(10);
  cv->reloadData();
  // Item 5 has the same place with 10 items as with 400, so the object made by the previous reload
  // must still be in use.
  EXPECT_EQ(layout->layoutAttributesForItemAtIndexPath({0, 5}), after[1]);
  EXPECT_EQ(layout->layoutAttributesForItemAtIndexPath({0, 10}), nullptr);
}

TEST_F(CollectionViewTest, ARectangleGetsExactlyTheElementsItMeets) {
  auto r = Items::withItems({100, 0, 8});
  r->headers = true;
  // The first line runs from 45 to 345. Its 206-high items sit (300 - 206) / 2 = 47 lower, from 92
  // to 298, so a search that goes by the line's extent alone would report items the rectangle
  // misses.
  r->sizeOfFirst = Size{40, 300};  // a tall first item: its line's others sit in its middle
  auto cv = makeShelf(r);
  std::vector<std::string> all;
  // Turns attributes into sorted text, so the order in which the layout returns them plays no part
  // and a failure prints readable paths.
  auto met = [](const std::vector<Ref<CollectionViewLayoutAttributes>>& attributes) {
    std::vector<std::string> out;
    for (const auto& a : attributes) {
      out.push_back((a->category == CollectionElementCategory::Cell ? "" : a->kind + " ") + describe(a->indexPath));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // Every element, met by one rectangle over the whole content.
  std::vector<Ref<CollectionViewLayoutAttributes>> everything;
  for (int64_t s = 0; s < 3; ++s) {
    for (int64_t i = 0; i < cv->numberOfItemsInSection(s); ++i) {
      everything.push_back(layout->layoutAttributesForItemAtIndexPath({s, i}));
    }
    everything.push_back(
        layout->layoutAttributesForSupplementaryViewOfKind_atIndexPath(CollectionElementKindSectionHeader, {s, 0}));
  }
  const double height = cv->contentSize().height;
  // Besides plain screenfuls there are edge cases: a small square at x = 200 that meets just the
  // middle column, strips below the content and above it that meet nothing, and a strip at 341
  // that meets the tall first item but not its neighbours, which end at 298.
  const Rect rects[] = {
      makeRect(0, 0, 320, 548),           makeRect(0, 100, 320, 1),   makeRect(0, 221, 320, 10),
      makeRect(0, 5000, 320, 548),        makeRect(200, 6000, 10, 10), makeRect(0, height - 700, 320, 700),
      makeRect(0, height, 320, 100),      makeRect(0, -50, 320, 40),   makeRect(0, 0, 320, height),
      makeRect(0, 341, 320, 0.5),
  };
  for (const Rect& rect : rects) {
    SCOPED_TRACE(::testing::Message() << rect.minY() << " + " << rect.height());
    std::vector<Ref<CollectionViewLayoutAttributes>> expected;
    for (const auto& a : everything) {
      // The comparisons are strict, so an element that merely touches the rectangle's edge does
      // not count as met. Null attributes are passed over.
      if (a && a->frame.minX() < rect.maxX() && rect.minX() < a->frame.maxX() && a->frame.minY() < rect.maxY() &&
          rect.minY() < a->frame.maxY()) {
        expected.push_back(a);
      }
    }
    EXPECT_EQ(met(layout->layoutAttributesForElementsInRect(rect)), met(expected));
  }
}

TEST_F(CollectionViewTest, BoundsChangesInvalidateOnlyWhenTheLayoutSaysSo) {
  auto cv = makeShelf(Items::withItems({7}));
  // At 220 wide 212 points remain inside the insets, room for two items of 97 but not three. The
  // old places must still hold until the reload below.
  cv->setFrame(makeRect(0, 20, 220, 548));
  cv->layoutIfNeeded();
  EXPECT_EQ(cv->cellForItemAtIndexPath({0, 1})->frame().minX(), 113.5) << "the shelf keeps its places";
  cv->reloadData();
  EXPECT_EQ(cv->cellForItemAtIndexPath({0, 2})->frame(), makeRect(6, 231, 97, 206)) << "two a row now";

  auto flow = CollectionViewFlowLayout::layout();
  flow->itemSize = Size{97, 206};
  // Set while the view is still 220 wide, where item 2 falls on the second line. At 320 three
  // items fit, so y = 0 shows that the resize alone laid the items out again.
  cv->setCollectionViewLayout(flow);
  cv->setFrame(makeRect(0, 20, 320, 548));
  cv->layoutIfNeeded();
  EXPECT_EQ(cv->cellForItemAtIndexPath({0, 2})->frame().minY(), 0) << "the plain flow layout follows the size";
}

TEST_F(CollectionViewTest, BatchUpdatesAnimateAndEndWithTheRightItems) {
  auto cv = makeShelf(Items::withItems({7}));
  // Both cells are kept from before the batch, so the test can follow the same views through it.
  auto removed = cv->cellForItemAtIndexPath({0, 1});
  auto moved = cv->cellForItemAtIndexPath({0, 4});
  auto& s = items->sections[0];
  s.erase(s.begin() + 1);
  s.push_back("new");
  bool done = false;
  // The model is changed first, because the batch is checked against it. The delete names an index
  // from before the batch, the insert one from after it: of seven items, 1 goes, the old 2 to 6
  // become 1 to 5, and the new item is 6.
  cv->performBatchUpdates_completion(
      [&] {
        cv->deleteItemsAtIndexPaths({IndexPath{0, 1}});
        cv->insertItemsAtIndexPaths({IndexPath{0, 6}});
      },
      [&](bool finished) { done = finished; });
  EXPECT_THAT(layout->heard, ElementsAre("prepare 2", "disappearing {0, 1}", "finalize"));
  EXPECT_EQ(cv->cellForItemAtIndexPath({0, 3}), moved) << "old item 4 is item 3";
  // Frames and alpha already read as their final values here although the animation is still
  // running; the completion and the removal of the deleted cell wait for the clock to advance.
  EXPECT_EQ(moved->frame(), makeRect(6, 231, 97, 206));
  EXPECT_EQ(removed->alpha(), 0);
  EXPECT_EQ(removed->transform(), gfx::AffineTransform::makeScale(0.1, 0.1)) << "the layout's final place";
  EXPECT_EQ(cv->cellForItemAtIndexPath({0, 6})->alpha(), 1);
  EXPECT_FALSE(done);
  advance(0.5);
  EXPECT_TRUE(done);
  EXPECT_EQ(removed->superview(), nullptr);
  expectCellsMatchModel(*cv);

  // A batch the data source does not back up reloads.
  items->sections[0].push_back("announced");
  items->sections[0].push_back("unannounced");
  // The batch announces one item, 7 + 1 = 8, but the data source now has 9, so the view logs the
  // mismatch and takes its count from the data source.
  cv->insertItemsAtIndexPaths({IndexPath{0, 7}});
  EXPECT_TRUE(logsContain("update disagrees with the data source"));
  EXPECT_EQ(cv->numberOfItemsInSection(0), 9);
  expectCellsMatchModel(*cv);
}

TEST_F(CollectionViewTest, TapsSelectOneOrMany) {
  auto cv = makeShelf(Items::withItems({6}));
  // Finds the item's middle in the collection view's coordinates and converts it out of them for
  // tap. Six items make two lines, which fit in view without scrolling.
  auto centreOf = [&](int item) {
    const Rect f = cv->layoutAttributesForItemAtIndexPath({0, item})->frame;
    return cv->convertPoint_toView(Point{f.minX() + f.width() / 2, f.minY() + f.height() / 2}, nullptr);
  };
  tap(centreOf(0));
  tap(centreOf(4));
  EXPECT_THAT(items->calls, ElementsAre("select {0, 0}", "deselect {0, 0}", "select {0, 4}"));
  items->calls.clear();
  // Item 4 is still selected from the single-selection part, so tapping it below takes it out of
  // the selection, while 2 and 5 are added.
  cv->setAllowsMultipleSelection(true);
  tap(centreOf(2));
  tap(centreOf(5));
  tap(centreOf(4));
  EXPECT_THAT(items->calls, ElementsAre("select {0, 2}", "select {0, 5}", "deselect {0, 4}"));
  EXPECT_THAT(cv->indexPathsForSelectedItems(), ElementsAre(IndexPath{0, 2}, IndexPath{0, 5}));
  EXPECT_TRUE(cv->cellForItemAtIndexPath({0, 5})->isSelected());
}

TEST_F(CollectionViewTest, MendsMissingCellsAndUnregisteredIdentifiers) {
  auto cv = makeShelf(Items::withItems({2}));
  // An identifier without a class still yields a plain cell that carries the identifier, plus a
  // log line, rather than null.
  auto cell = cv->dequeueReusableCellWithReuseIdentifier_forIndexPath("nobody", {0, 0});
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->reuseIdentifier(), "nobody");
  EXPECT_TRUE(logsContain("no cell class registered for \"nobody\""));
  cv->registerClass_forCellWithReuseIdentifier(nullptr, "tile");  // the data source now gets empty cells
  items->sections[0].push_back("more");
  cv->reloadData();
  EXPECT_EQ(cv->indexPathsForVisibleItems().size(), 3u);
  // The two pooled tiles serve the first items; the third finds no class.
  EXPECT_TRUE(logsContain("data source gave no cell for item {0, 2}"));
}

}  // namespace
}  // namespace pf::ui

/*
 * Runs the shelf's layout in a real collection view and checks where tiles land, then checks the
 * add tile alone. The fixture is itself the grid's data source and layout delegate, so item count,
 * tile size and insets come from its overrides. Positions are read back through the layout's
 * attributes after reloadData() and layoutIfNeeded(), the order that makes a changed width take
 * effect.
 */
#include "bookshelf/qv_collection_view_layout.h"

#include <gtest/gtest.h>

#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/bookshelf_test_support.h"
#include "platform/testing/ui_test.h"

namespace {

using pf::makeRect;

class CollectionLayoutTest : public pf::testing::UiTest,
                             public pf::ui::CollectionViewDataSource,
                             public pf::ui::CollectionViewDelegateFlowLayout {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerBookshelfClasses();
  }
  int64_t collectionView_numberOfItemsInSection(pf::ui::CollectionView&, int64_t) override { return items; }
  pf::Ref<pf::ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(pf::ui::CollectionView& view,
                                                                            const pf::ui::IndexPath& path) override {
    return view.dequeueReusableCellWithReuseIdentifier_forIndexPath("BaseCell", path);
  }
  std::optional<pf::Size> collectionView_layout_sizeForItemAtIndexPath(pf::ui::CollectionView&,
                                                                      pf::ui::CollectionViewLayout&,
                                                                      const pf::ui::IndexPath&) override {
    return pf::Size{97, 206};
  }
  // Top, left, bottom, right: the first tile starts at (6, 15) and a full row ends at 320 - 2 =
  // 318.
  std::optional<pf::EdgeInsets> collectionView_layout_insetForSectionAtIndex(pf::ui::CollectionView&,
                                                                            pf::ui::CollectionViewLayout&,
                                                                            int64_t) override {
    return pf::EdgeInsets{15, 6, 10, 2};
  }
  int64_t items = 4;
};

// Between the insets there are 312 points. Three tiles take 291 and the remaining 21 are split
// into two gaps of 10.5, so the tiles start at 6, 113.5 and 221; a fourth would need 388 and goes
// to the next row.
TEST_F(CollectionLayoutTest, ThreeTilesARowPlacedAnewOnlyAtAReload) {
  auto grid = pf::ui::CollectionView::collectionViewWithFrame(makeRect(0, 0, 320, 500), QVCollectionViewLayout::layout());
  grid->registerCellClass<QVCollectionViewBaseCell>("BaseCell");
  // The grid wants weak references, which need a shared owner, but the test framework owns the
  // fixture. The empty deleter keeps this pointer from destroying it, and the local must last as
  // long as the grid is used, or both weak references would expire.
  auto self = std::shared_ptr<CollectionLayoutTest>(this, [](CollectionLayoutTest*) {});
  grid->setDataSource(pf::Weak<pf::ui::CollectionViewDataSource>(self));
  grid->setDelegate(pf::Weak<pf::ui::CollectionViewDelegate>(self));
  window()->addSubview(grid);
  grid->reloadData();
  grid->layoutIfNeeded();
  std::vector<pf::Point> origins;
  for (int64_t i = 0; i < items; ++i) origins.push_back(grid->layoutAttributesForItemAtIndexPath({0, i})->frame.origin);
  EXPECT_EQ(origins[0], (pf::Point{6, 15}));
  EXPECT_EQ(origins[1].y, 15);
  EXPECT_EQ(origins[2].x + 97, 318) << "a row reaches the right inset";
  // A line of one item is centred between the insets, as the flow layout does.
  EXPECT_EQ(origins[3], (pf::Point{6 + (320 - 6 - 2 - 97) / 2.0, 15 + 206 + 10}));

  // A narrower grid keeps its places until it is reloaded.
  grid->setFrame(makeRect(0, 0, 220, 500));
  grid->layoutIfNeeded();
  EXPECT_EQ(grid->layoutAttributesForItemAtIndexPath({0, 2})->frame.origin, origins[2]);
  grid->reloadData();
  grid->layoutIfNeeded();
  // At 220 wide only 212 points remain, enough for two tiles (194) but not three (291), so the
  // third drops to the second row.
  EXPECT_EQ(grid->layoutAttributesForItemAtIndexPath({0, 2})->frame.origin.y, 15 + 206 + 10);
}

TEST_F(CollectionLayoutTest, TheAddTileHasItsPictureAndACaptionLineUnderIt) {
  auto tile = QVCollectionViewBaseCell::cellWithFrame(makeRect(0, 0, 97, 206));
  tile->layoutIfNeeded();
  // 97 - 2 * 6.5 = 84 wide and 206 - 83 = 123 high; the caption follows at 123 + 5 = 128.
  EXPECT_EQ(tile->imageView()->frame(), makeRect(6.5, 0, 84, 123));
  EXPECT_EQ(tile->nameLabel()->frame(), makeRect(6.5, 128, 84, 20));
  EXPECT_TRUE(bookshelf_test::showsKey(tile->imageView()->image(), QVCollectionViewBaseCell::kAddBookImageKey));
  EXPECT_EQ(tile->nameLabel()->text(), pf::String(""));
  tile->setBaseName(pf::String("新建分组"));
  tile->setBackgroundImage(nullptr);
  tile->layoutIfNeeded();
  EXPECT_EQ(tile->nameLabel()->text(), pf::String("新建分组"));
  EXPECT_EQ(tile->nameLabel()->numberOfLines(), 1);
  EXPECT_EQ(tile->imageView()->image(), nullptr);
}

}  // namespace

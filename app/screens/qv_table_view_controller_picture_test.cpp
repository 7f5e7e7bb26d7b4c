// Pictures of a list screen for a person to look at (snapshots/ in the build
// folder): mid-pull, refreshing, and the footer loading and at the end.
#include <gtest/gtest.h>

#include "app/screens/qv_table_view_controller.h"
#include "platform/core/format.h"
#include "platform/gfx/context.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"

namespace {

// Twenty plain rows with both controls switched on, enough to scroll so that the footer can be
// reached.
class BookList : public QVTableViewController {
 public:
  std::string className() const override { return "TestBookList"; }
  void viewDidLoad() override {
    QVTableViewController::viewDidLoad();
    // Has to come after the base's viewDidLoad, which creates the table and ends by setting the
    // kind to none.
    setITableViewKind(KindBoth);
    // The base makes the separators clear; a light grey brings them back so that the rows can be
    // told apart in the pictures.
    tableView()->setSeparatorColor(pf::gfx::Color::colorWithWhite_alpha(0.85, 1));
  }
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) override { return 20; }
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView&,
                                                                 const pf::ui::IndexPath& path) override {
    auto cell = pf::ui::TableViewCell::cellWithStyle(pf::ui::TableViewCellStyle::Default, "row");
    cell->textLabel()->setText(pf::String(pf::format("第 %d 本书", static_cast<int>(path.row) + 1)));
    return cell;
  }
  // The end text stays under the last row.
  std::optional<bool> canShowDetailDescription(QVLoadMoreControl&) override { return true; }
};

class TableViewControllerPictureTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    registerScreensClasses();
    // The refresh picture: a teal disc with a white hole, 60 points (a
    // picture file without a scale suffix reads at scale 1).
    auto c = pf::gfx::ImageContext::imageContextWithSize_opaque_scale({60, 60}, false, 1);
    c->setFillColor(pf::gfx::Color::colorWithRed_green_blue_alpha(0x2e / 255.0, 0xb6 / 255.0, 0xaa / 255.0, 1));
    c->fillEllipseInRect(pf::makeRect(0, 0, 60, 60));
    c->setFillColor(pf::gfx::Color::whiteColor());
    // Centred in the disc: 18 + 24 + 18 = 60.
    c->fillEllipseInRect(pf::makeRect(18, 18, 24, 24));
    bundleFile("Quorvina.bundle/Images/refresh.png", *c->image()->pngData());
    // Both bundle files are in place before the list is made, because its viewDidLoad builds the
    // refresh control that shows the picture.
    bundlePlist("ImagesName.plist", pf::Value(pf::Dictionary{{"QV_TABLE_LOADDING_DEFAULT", "refresh.png"}}));

    list_ = pf::make<BookList>();
    auto nav = pf::ui::NavigationController::withRoot(list_);
    nav->navigationBar()->setTranslucent(false);
    window()->setRootViewController(nav);
    advance(1);
    list_->setTitle_withColor(pf::String("书单"), pf::gfx::Color::blackColor());
    advance(0.1);
  }

  pf::Ref<BookList> list_;
};

TEST_F(TableViewControllerPictureTest, MidPullAndRefreshing) {
  auto table = list_->tableView();
  ASSERT_TRUE(list_->refreshControl()->defaultImage());
  pf::testing::Finger finger(*window(), {160, 150});
  // 23 moves of 10 points, one per frame, take the finger from 150 to 380. It stays down
  // afterwards, so the control is caught armed but not yet refreshing.
  for (double y = 160; y <= 380; y += 10) {
    advance(1.0 / 60);
    finger.moveTo({160, y});
  }
  advance(1.0 / 60);
  EXPECT_EQ(list_->refreshControl()->imageSize().height, 60);
  ASSERT_LT(table->contentOffset().y, -72);  // past 1.2 picture heights
  EXPECT_EQ(list_->refreshControl()->refreshState(), QVRefreshControl::Ready);
  // Only an empty answer from saveSnapshot fails here; how the picture looks is left to the person
  // viewing it.
  EXPECT_FALSE(saveSnapshot(*window(), "list_mid_pull").empty());

  // Letting go of an armed pull is what starts the refresh.
  finger.lift();
  advance(1);
  EXPECT_TRUE(list_->refreshControl()->isRefreshing());
  EXPECT_FALSE(saveSnapshot(*window(), "list_refreshing").empty());
}

TEST_F(TableViewControllerPictureTest, LoadMoreStates) {
  auto table = list_->tableView();
  auto footer = list_->loadMoreControl();
  // Switching the kind on only creates the footer control; this call is what puts it under the
  // rows.
  list_->setDataIsTail(false);
  advance(0.1);
  // The offset at which the last of the content meets the table's lower edge. It is measured after
  // the footer is attached.
  const double bottom = table->contentSize().height - table->bounds().height();

  // A point short of the bottom: the footer shows, nothing loads yet.
  table->setContentOffset({0, bottom - 1});
  advance(0.1);
  EXPECT_EQ(footer->loadMoreState(), QVLoadMoreControl::Normal);
  EXPECT_FALSE(saveSnapshot(*window(), "load_more_0_normal").empty());

  table->setContentOffset({0, bottom});
  advance(0.1);
  EXPECT_EQ(footer->loadMoreState(), QVLoadMoreControl::Loading);
  EXPECT_FALSE(saveSnapshot(*window(), "load_more_2_loading").empty());

  // Ends the list without removing the footer, where setDataIsTail(true) would take it away. That
  // leaves the end text to be pictured.
  list_->endLoadingMore(false);
  advance(0.1);
  EXPECT_EQ(footer->loadMoreState(), QVLoadMoreControl::Complete);
  EXPECT_EQ(table->tableFooterView(), footer);
  EXPECT_FALSE(saveSnapshot(*window(), "load_more_3_end").empty());
}

}  // namespace

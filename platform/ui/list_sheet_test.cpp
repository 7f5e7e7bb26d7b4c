// Pictures of lists for a person to look at (snapshots/ in the build
// folder): a grouped settings table, a plain table with a header stuck to
// the top, a table in editing with a delete button out, and the shelf grid.
// Each also checks the pixels that show its point.
#include <gtest/gtest.h>

#include "platform/testing/scrolling.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/render.h"
#include "platform/ui/table_view.h"

namespace pf::ui {
namespace {

using gfx::Color;

// The accessory has a default so that rows can be listed with their two texts alone.
struct Row {
  std::string text, detail;
  TableViewCellAccessoryType accessory = TableViewCellAccessoryType::None;
};

// Serves a table from plain vectors, as data source and delegate in one. A test fills in the
// fields before it shows the table.
class Sheet : public Object, public TableViewEditingDataSource, public TableViewDelegate {
 public:
  TableViewCellStyle style = TableViewCellStyle::Value1;
  std::vector<std::string> titles;
  std::vector<std::vector<Row>> sections;

  std::optional<int64_t> numberOfSectionsInTableView(TableView&) override { return int64_t(sections.size()); }
  // The section number indexes the vector unchecked; it is valid as long as sections does not
  // shrink after the table has asked for the count.
  int64_t tableView_numberOfRowsInSection(TableView&, int64_t s) override {
    return int64_t(sections[size_t(s)].size());
  }
  // Takes a used cell if there is one and makes one otherwise. Texts and accessory are set on both
  // paths, because a reused cell still carries those of its former row.
  Ref<TableViewCell> tableView_cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = TableViewCell::cellWithStyle(style, "row");
    const Row& row = sections[size_t(ip.section)][size_t(ip.row)];
    cell->textLabel()->setText(row.text);
    // Not every cell style has a detail label, so its absence is allowed for.
    if (cell->detailTextLabel()) cell->detailTextLabel()->setText(row.detail);
    cell->setAccessoryType(row.accessory);
    return cell;
  }
  std::optional<String> tableView_titleForHeaderInSection(TableView&, int64_t s) override {
    // Titles may be fewer than sections, or absent altogether as in the editing test; those
    // sections then report no title.
    if (size_t(s) < titles.size()) return String(titles[size_t(s)]);
    return std::nullopt;
  }
  // Does nothing: the editing test stops once the delete button is out and never confirms.
  void tableView_commitEditingStyle_forRowAtIndexPath(TableView&, TableViewCellEditingStyle,
                                                      const IndexPath&) override {}
};

class ListSheetTest : public testing::UiPangoTest {
 protected:
  // Puts the table below the top 20 points of the window and lets it lay out. That offset is the
  // 20 that recurs in the window coordinates of the checks.
  Ref<TableView> show(const Ref<Sheet>& sheet, TableViewStyle style) {
    // The fixture keeps the sheet alive for the whole test, whatever hold the table has on it.
    sheet_ = sheet;
    auto t = TableView::tableViewWithFrame(makeRect(0, 20, 320, 548), style);
    t->setDataSource(sheet);
    t->setDelegate(sheet);
    window()->addSubview(t);
    settle();
    return t;
  }
  uint32_t at(const Ref<gfx::Image>& picture, double x, double y) {
    return picture->pixelAt(int(x * 2), int(y * 2)) & 0xFFFFFF;
  }
  // Dark pixels (text) in a rectangle of the picture.
  int darkIn(const Ref<gfx::Image>& picture, const Rect& r) {
    // Steps of half a point visit each pixel once: 100 x 34 points give 200 x 68 samples. Only the
    // blue byte is tested, so a strong red such as 0xFF3B30 also counts as dark, and the rectangle
    // must keep clear of red controls.
    int dark = 0;
    for (double y = r.minY(); y < r.maxY(); y += 0.5)
      for (double x = r.minX(); x < r.maxX(); x += 0.5)
        if ((at(picture, x, y) & 0xFF) < 0x80) ++dark;
    return dark;
  }
  Ref<Sheet> sheet_;
};

TEST_F(ListSheetTest, GroupedTable) {
  auto s = make<Sheet>();
  s->titles = {"阅读", "账户"};
  s->sections = {{{"字体大小", "中", TableViewCellAccessoryType::DisclosureIndicator},
                  {"翻页方式", "仿真", TableViewCellAccessoryType::DisclosureIndicator},
                  {"夜间模式", "", TableViewCellAccessoryType::Checkmark}},
                 {{"用户名", "reader", TableViewCellAccessoryType::None},
                  {"关于", "", TableViewCellAccessoryType::DetailDisclosureButton}}};
  auto t = show(s, TableViewStyle::Grouped);
  // An empty result means that no picture was written, which fails the test.
  EXPECT_FALSE(saveSnapshot(*window(), "grouped").empty());
  const auto picture = snapshot(*window());
  ASSERT_NE(picture, nullptr);
  // Converting to no view gives window coordinates, which the snapshot is in.
  const Rect row0 = t->convertRect_toView(t->rectForRowAtIndexPath({0, 0}), nullptr);
  const Rect row3 = t->convertRect_toView(t->rectForRowAtIndexPath({1, 0}), nullptr);
  // The section's title also lies in this strip but at the left; x = 160 is past its two
  // characters and sees bare background.
  EXPECT_EQ(at(picture, 160, row0.minY() - 30), 0xEFEFF4u) << "the grouped background above the rows";
  EXPECT_EQ(at(picture, 160, row0.maxY() - 3), 0xFFFFFFu) << "a white row";
  EXPECT_EQ(at(picture, 160, row3.minY() - 5), 0xEFEFF4u) << "the gap between sections";
  // The limit is far below the 13,600 samples taken. It proves that glyphs were drawn without
  // tying the test to one font's exact shapes.
  EXPECT_GT(darkIn(picture, makeRect(15, row0.minY() + 5, 100, 34)), 40) << "the row's text";
  EXPECT_GT(darkIn(picture, makeRect(15, row0.minY() - 30, 100, 25)), 20) << "the section's title";
}

TEST_F(ListSheetTest, StickyHeaderTable) {
  auto s = make<Sheet>();
  s->style = TableViewCellStyle::Subtitle;
  s->titles = {"第一卷", "第二卷", "第三卷"};
  // Twelve rows in each section make the content taller than the table, so there is something to
  // scroll.
  for (int v = 0; v < 3; ++v) {
    auto& rows = s->sections.emplace_back();
    for (int i = 0; i < 12; ++i) {
      rows.push_back({"第" + std::to_string(i + 1) + "章", "共" + std::to_string(20 + i) + "页"});
    }
  }
  auto t = show(s, TableViewStyle::Plain);
  // Stops 100 points past the start of the second section. Its header would have scrolled away by
  // now, so one seen at the top must have been held there.
  t->setContentOffset(Point{0, t->rectForSection(1).minY() + 100});
  settle();
  EXPECT_FALSE(saveSnapshot(*window(), "sticky-header").empty());
  const auto picture = snapshot(*window());
  ASSERT_NE(picture, nullptr);
  // The table's top edge is at 20 in the window: 11 below it falls in the header, and 30 below it,
  // as read further down, among the rows. x = 300 avoids the texts at the left.
  EXPECT_EQ(at(picture, 300, 20 + 11), 0xF7F7F7u) << "the second volume's header at the top";
  EXPECT_GT(darkIn(picture, makeRect(15, 20, 80, 22)), 20) << "its title";
  EXPECT_EQ(at(picture, 300, 20 + 30), 0xFFFFFFu) << "rows pass under it";
}

TEST_F(ListSheetTest, EditingTable) {
  auto s = make<Sheet>();
  s->style = TableViewCellStyle::Default;
  s->sections.emplace_back();
  for (const char* name : {"论语", "孟子", "大学", "中庸", "诗经"}) s->sections[0].push_back({name, ""});
  auto t = show(s, TableViewStyle::Plain);
  t->setEditing(true);
  // Measured after editing is switched on, so the tap and the checks use the layout that the
  // picture shows.
  const Rect row1 = t->convertRect_toView(t->rectForRowAtIndexPath({0, 1}), nullptr);
  tap(Point{15, row1.minY() + 22});  // the editing control: the delete button comes out
  settle();
  // Stops here if the tap missed, since the pixel checks below would then say nothing useful.
  ASSERT_EQ(t->rowShowingDeleteConfirmation(), (IndexPath{0, 1}));
  EXPECT_FALSE(saveSnapshot(*window(), "editing").empty());
  const auto picture = snapshot(*window());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(at(picture, 19, row1.minY() + 14), 0xFF3B30u) << "the red editing control";
  EXPECT_EQ(at(picture, 305, row1.minY() + 5), 0xFF3B30u) << "the delete button";
  // Starts at x = 50, right of the red control, whose colour would otherwise be counted as text.
  EXPECT_GT(darkIn(picture, makeRect(50, row1.minY() + 5, 60, 34)), 20) << "the text moved right of the control";
}

class Shelf : public Object, public CollectionViewDataSource {
 public:
  // Must stay at 7 or below: the row indexes the colour table further down without a check.
  int64_t collectionView_numberOfItemsInSection(CollectionView&, int64_t) override { return 7; }
  Ref<CollectionViewCell> collectionView_cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override {
    // Needs a cell class registered under "book" beforehand; the result is used without a null
    // check.
    auto cell = cv.dequeueReusableCellWithReuseIdentifier_forIndexPath("book", ip);
    static const uint32_t covers[] = {0x2EB6AA, 0xE9573F, 0xF1C40F, 0x2980B9, 0x8E44AD, 0x27AE60, 0xD35400};
    if (ip.row == 6) {  // the add tile
      cell->contentView()->setBackgroundColor(Color::colorWithHex(0xDDDDDD));
    } else {
      cell->contentView()->setBackgroundColor(Color::colorWithHex(covers[ip.row]));
    }
    return cell;
  }
};

// The insets leave 320 - 6 - 2 = 312 points, room for three items of 97. The remaining 21 make two
// gaps of 10.5, so the columns start at 6, 113.5 and 221. The second row starts at 15 + 206 + 10 =
// 231.
TEST_F(ListSheetTest, ShelfGrid) {
  auto layout = CollectionViewFlowLayout::layout();
  layout->itemSize = Size{97, 206};
  layout->sectionInset = EdgeInsets{15, 6, 10, 2};
  auto cv = CollectionView::collectionViewWithFrame(makeRect(0, 20, 320, 548), layout);
  cv->setBackgroundColor(Color::colorWithHex(0xF5EFE0));
  auto shelf = make<Shelf>();
  // Registered before the data source is set, so the first request for a cell can already be met.
  cv->registerCellClass<CollectionViewCell>("book");
  cv->setDataSource(shelf);
  window()->addSubview(cv);
  settle();
  EXPECT_FALSE(saveSnapshot(*window(), "shelf").empty());
  const auto picture = snapshot(*window());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(at(picture, 6 + 48, 20 + 15 + 100), 0x2EB6AAu) << "first book";
  EXPECT_EQ(at(picture, 113.5 + 48, 20 + 15 + 100), 0xE9573Fu) << "second book";
  EXPECT_EQ(at(picture, 221 + 48, 20 + 15 + 100), 0xF1C40Fu) << "third book";
  // The first gap runs from 103 to 113.5, and 108 lies within it.
  EXPECT_EQ(at(picture, 108, 20 + 15 + 100), 0xF5EFE0u) << "the gap between books";
  // Three items fill the first row, so the second column of the next row is item 4.
  EXPECT_EQ(at(picture, 113.5 + 48, 20 + 231 + 100), 0x8E44ADu) << "second row";
}

}  // namespace
}  // namespace pf::ui

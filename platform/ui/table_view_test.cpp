/*
 * Runs a TableView in a test window against a small model of rows and checks what is on screen,
 * what the delegate hears and how much work was done. Rows is data source and delegate at once and
 * logs selections and commits; makeTable connects it to a table and keeps it in the fixture's
 * rows, which expectCellsMatchModel later reads. A test that changes data edits the model first
 * and then tells the table, since the table compares its count with the source's. Taps and swipes
 * use window coordinates, and advance lets animations and scrolling run out before the final
 * checks.
 */
#include "platform/ui/table_view.h"

#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/scrolling.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/button.h"

namespace pf::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Rows of text per section; commits deletes as a screen does.
class Rows : public Object, public TableViewEditingDataSource, public TableViewDelegate {
 public:
  std::vector<std::vector<std::string>> sections;
  std::vector<std::string> headers;
  // A section or row without an entry in the height maps answers nullopt, which leaves the height
  // to the table: 22 for a plain titled header, 44 for a row.
  std::map<int64_t, double> headerHeights;
  std::map<int64_t, Ref<View>> headerViews;  // given by the delegate
  std::map<IndexPath, double> rowHeights;
  std::optional<String> deleteTitle;
  std::optional<TableViewCellEditingStyle> editingStyle;
  bool giveNoCell = false;
  int made = 0;
  // Selections, deselections and commits in the order they came, written as "select {0, 1}", so a
  // test can check order and absence too.
  std::vector<std::string> calls;

  static Ref<Rows> withRows(std::initializer_list<int> counts) {
    auto r = make<Rows>();
    r->sections = testing::numberedSections(counts);
    return r;
  }
  std::optional<int64_t> numberOfSectionsInTableView(TableView&) override {
    return static_cast<int64_t>(sections.size());
  }
  int64_t tableView_numberOfRowsInSection(TableView&, int64_t s) override {
    return static_cast<int64_t>(sections[size_t(s)].size());
  }
  Ref<TableViewCell> tableView_cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
    if (giveNoCell) return nullptr;
    // A dequeued cell still carries the text of the row it last showed, so the text is set below
    // in both cases.
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      ++made;
      cell = TableViewCell::cellWithStyle(TableViewCellStyle::Default, "row");
    }
    cell->textLabel()->setText(sections[size_t(ip.section)][size_t(ip.row)]);
    return cell;
  }
  std::optional<String> tableView_titleForHeaderInSection(TableView&, int64_t s) override {
    if (size_t(s) < headers.size()) return String(headers[size_t(s)]);
    return std::nullopt;
  }
  void tableView_commitEditingStyle_forRowAtIndexPath(TableView& table, TableViewCellEditingStyle,
                                                      const IndexPath& ip) override {
    calls.push_back("commit " + describe(ip));
    // The row leaves the model before the table is told: a delete is checked against the data
    // source's new count, and a mismatch would end in a reload instead of an animation.
    auto& rows = sections[size_t(ip.section)];
    rows.erase(rows.begin() + ip.row);
    table.deleteRowsAtIndexPaths_withRowAnimation({ip}, TableViewRowAnimation::Fade);
  }
  std::optional<double> tableView_heightForRowAtIndexPath(TableView&, const IndexPath& ip) override {
    auto it = rowHeights.find(ip);
    if (it == rowHeights.end()) return std::nullopt;
    return it->second;
  }
  // Null sends the table back to the title, from which it makes a header view of its own.
  Ref<View> tableView_viewForHeaderInSection(TableView&, int64_t s) override {
    auto it = headerViews.find(s);
    return it == headerViews.end() ? nullptr : it->second;
  }
  std::optional<double> tableView_heightForHeaderInSection(TableView&, int64_t s) override {
    auto it = headerHeights.find(s);
    if (it == headerHeights.end()) return std::nullopt;
    return it->second;
  }
  void tableView_didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
    calls.push_back("select " + describe(ip));
  }
  void tableView_didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
    calls.push_back("deselect " + describe(ip));
  }
  std::optional<TableViewCellEditingStyle> tableView_editingStyleForRowAtIndexPath(TableView&,
                                                                                   const IndexPath&) override {
    return editingStyle;
  }
  std::optional<String> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&,
                                                                                    const IndexPath&) override {
    return deleteTitle;
  }
};

// The same rows through a data source that commits nothing.
class ReadOnlyRows : public Object, public TableViewDataSource {
 public:
  // The model the answers come from; it has to be set before a table asks. Only the plain
  // TableViewDataSource is implemented here, without the commit method that Rows has.
  Ref<Rows> rows_;
  int64_t tableView_numberOfRowsInSection(TableView& t, int64_t s) override {
    return rows_->tableView_numberOfRowsInSection(t, s);
  }
  Ref<TableViewCell> tableView_cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
    return rows_->tableView_cellForRowAtIndexPath(t, ip);
  }
};

class TableViewTest : public testing::UiTest {
 protected:
  // Replaces the fixture's rows, so after a second call expectCellsMatchModel compares with the
  // newer model. The table sits at y = 20 in the window, 320 by 480, and is laid out before it is
  // returned, so its cells exist.
  Ref<TableView> makeTable(const Ref<Rows>& r, TableViewStyle style = TableViewStyle::Plain) {
    rows = r;
    auto t = TableView::tableViewWithFrame(makeRect(0, 20, 320, 480), style);
    t->setDataSource(r);
    t->setDelegate(r);
    window()->addSubview(t);
    t->layoutIfNeeded();
    return t;
  }
  // Cells among the table's subviews (leaving ones included).
  static std::vector<Ref<TableViewCell>> cellSubviews(const TableView& t) {
    std::vector<Ref<TableViewCell>> out;
    for (const auto& v : t.subviews()) {
      if (auto c = std::dynamic_pointer_cast<TableViewCell>(v)) out.push_back(c);
    }
    return out;
  }
  // What each shown row should be: its text at its rectangle.
  void expectCellsMatchModel(const TableView& t) {
    // A failed ASSERT leaves just this helper, and the test goes on. The alpha check catches cells
    // that were faded by a delete and came back without being restored.
    for (const IndexPath& ip : t.indexPathsForVisibleRows()) {
      auto cell = t.cellForRowAtIndexPath(ip);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->textLabel()->text().utf8(), rows->sections[size_t(ip.section)][size_t(ip.row)]) << describe(ip);
      EXPECT_EQ(cell->frame(), t.rectForRowAtIndexPath(ip)) << describe(ip);
      EXPECT_EQ(cell->alpha(), 1) << describe(ip);
    }
  }
  Ref<Rows> rows;
};

TEST_F(TableViewTest, KeepsCellsForTheVisibleRowsOnlyOverAThousandRows) {
  auto t = makeTable(Rows::withRows({1000}));
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(t->contentSize(), (Size{320, 44000}));
  size_t most = 0;
  auto check = [&] {
    const auto shown = testing::visibleRows(*t);
    // Exactly the rows meeting the visible rectangle.
    const Rect b = t->bounds();
    const int64_t first = static_cast<int64_t>(std::floor(b.minY() / 44));
    // Rounding up and taking one off leaves out a row that only touches the bottom edge: at y = 4
    // the bottom is 484 = 11 * 44, so the last row is 10. A bounce can make first negative or last
    // too large, hence the clamps below.
    const int64_t last = static_cast<int64_t>(std::ceil(b.maxY() / 44)) - 1;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), (IndexPath{0, std::max<int64_t>(0, first)}));
    EXPECT_EQ(shown.back(), (IndexPath{0, std::min<int64_t>(999, last)}));
    EXPECT_EQ(cellSubviews(*t).size(), shown.size());
    most = std::max(most, shown.size());
  };
  check();
  // 37 shares no factor with 44, so the steps cut the edge rows at all 44 whole offsets.
  for (double y = 0; y <= 44000 - 480; y += 37) {
    t->setContentOffset(Point{0, y});
    check();
  }
  testing::drag(*t, Point{0, 300}, Point{0, 2000});  // a flick back up
  advance(6);
  check();
  // 480 / 44 is about 10.9, so at most 12 rows can meet the view. The bound on cells made allows
  // one spare beyond that for the whole run.
  EXPECT_EQ(most, 12u);
  EXPECT_LE(rows->made, static_cast<int>(most) + 1);
  expectCellsMatchModel(*t);
}

TEST_F(TableViewTest, PlacesSectionsHeadersAndRows) {
  auto r = Rows::withRows({2, 0, 3});
  r->headers = {"A", "B", "C"};
  r->headerHeights[2] = 30;
  r->rowHeights[IndexPath{2, 1}] = 100;
  auto t = makeTable(r);
  // A: header 22, rows 44 44; B: header 22; C: header 30, rows 44 100 44.
  EXPECT_EQ(t->rectForHeaderInSection(0), makeRect(0, 0, 320, 22));
  EXPECT_EQ(t->rectForRowAtIndexPath(IndexPath{0, 1}), makeRect(0, 66, 320, 44));
  EXPECT_EQ(t->rectForSection(1), makeRect(0, 110, 320, 22));
  EXPECT_EQ(t->rectForRowAtIndexPath(IndexPath{2, 1}), makeRect(0, 206, 320, 100));
  EXPECT_EQ(t->contentSize().height, 350);
  EXPECT_EQ(t->rectForRowAtIndexPath(IndexPath{1, 0}), Rect{}) << "no such row";

  struct Case {
    Point p;
    std::optional<IndexPath> row;
  };
  // Rows include their top edge and exclude their bottom one: 65.9 is still row 0, 66 is row 1,
  // and 350, where the content ends, is no row.
  const Case cases[] = {
      {{10, 5}, std::nullopt},  // a header
      {{10, 22}, IndexPath{0, 0}},  {{10, 65.9}, IndexPath{0, 0}}, {{10, 66}, IndexPath{0, 1}},
      {{10, 120}, std::nullopt},  // the empty section's header
      {{319, 305}, IndexPath{2, 1}}, {{10, 349}, IndexPath{2, 2}}, {{10, 350}, std::nullopt},
      {{-1, 30}, std::nullopt},     {{10, -5}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t->indexPathForRowAtPoint(c.p), c.row) << describe(c.p);
  }

  auto g = makeTable(Rows::withRows({1, 1}), TableViewStyle::Grouped);
  // rows is now the grouped table's model. Its title is set after the first layout, so a reload is
  // needed for the table to ask again.
  rows->headers = {"Titled"};
  g->reloadData();
  EXPECT_EQ(g->rectForHeaderInSection(0).height(), TableView::kGroupedTitledHeight);
  EXPECT_EQ(g->rectForHeaderInSection(1).height(), TableView::kGroupedSpacing);
  EXPECT_EQ(g->rectForRowAtIndexPath(IndexPath{1, 0}).minY(), 35 + 44 + 18 + 18);
}

TEST_F(TableViewTest, PlainHeadersStickToTheTopUntilTheirSectionEnds) {
  auto r = Rows::withRows({20, 20, 20});
  r->headers = {"A", "B", "C"};
  auto t = makeTable(r);
  const double s1 = t->rectForSection(1).minY();  // 22 + 880
  struct Case {
    double offset;
    int64_t section;
    double headerY;
  };
  // s1 is 902, and the headers are 22 high. At 892 the first must end where the next begins, so it
  // sits at 880, 12 points above the visible top. The last offset also serves the check after the
  // loop.
  const Case cases[] = {
      {0, 0, 0},                   // in its place
      {300, 0, 300},               // stuck to the top
      {s1 - 10, 0, s1 - 22},       // pushed up by the next section
      {s1 + 500, 1, s1 + 500},     // the next one sticks
  };
  for (const auto& c : cases) {
    t->setContentOffset(Point{0, c.offset});
    auto header = t->headerViewForSection(c.section);
    ASSERT_NE(header, nullptr) << c.offset;
    EXPECT_EQ(header->frame().minY(), c.headerY) << c.offset;
    const auto& subs = t->subviews();
    // Later subviews are drawn over earlier ones, so position in the list stands for what covers
    // what.
    const auto headerAt = std::find(subs.begin(), subs.end(), header);
    for (const auto& cell : cellSubviews(*t)) {
      EXPECT_LT(std::find(subs.begin(), subs.end(), cell), headerAt) << "headers lie over the rows";
    }
  }
  EXPECT_EQ(t->headerViewForSection(0), nullptr) << "a header out of view is dropped";
  // Under an inset the header sticks below it.
  t->setContentInset(EdgeInsets{64, 0, 0, 0});
  t->setContentOffset(Point{0, 100});
  EXPECT_EQ(t->headerViewForSection(0)->frame().minY(), 164);
}

// The table places the label of the title views it makes; a header view
// of the delegate's keeps its own layout, even with a label first.
TEST_F(TableViewTest, PlacesTheLabelOfItsOwnTitleViewsOnly) {
  auto r = Rows::withRows({3, 3});
  r->headers = {"A", "B"};
  r->headerHeights[0] = 40;
  auto custom = View::viewWithFrame(makeRect(0, 0, 320, 40));
  auto caption = Label::labelWithFrame(makeRect(200, 8, 100, 24));
  caption->setText(String("mine"));
  custom->addSubview(caption);
  custom->addSubview(View::viewWithFrame(makeRect(10, 5, 30, 30)));
  r->headerViews[0] = custom;
  for (const auto style : {TableViewStyle::Plain, TableViewStyle::Grouped}) {
    auto t = makeTable(r, style);
    ASSERT_EQ(t->headerViewForSection(0), custom);
    EXPECT_EQ(caption->frame(), makeRect(200, 8, 100, 24));
    // A plain table moves its header as it scrolls, which gives it a chance to lay the header out
    // again.
    t->setContentOffset(Point{0, 10});
    t->layoutIfNeeded();
    EXPECT_EQ(caption->frame(), makeRect(200, 8, 100, 24)) << "after a scroll";
    // The title view the table made for the second section.
    auto titled = t->headerViewForSection(1);
    ASSERT_NE(titled, nullptr);
    ASSERT_FALSE(titled->subviews().empty());
    auto title = std::dynamic_pointer_cast<Label>(titled->subviews().front());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().utf8(), "B");
    EXPECT_EQ(title->frame().minX(), TableViewCell::kMargin);
    EXPECT_EQ(title->frame().width(), 320 - 2 * TableViewCell::kMargin);
    t->removeFromSuperview();
  }
}

TEST_F(TableViewTest, AnimatedInsertsAndDeletesEndWithTheRightRowsAndFrames) {
  auto t = makeTable(Rows::withRows({8}));
  auto cellOf = [&](int row) { return t->cellForRowAtIndexPath(IndexPath{0, row}); };
  // Eight rows take 352 points, so all have cells. Keeping two of them by reference lets the test
  // follow the same objects through the update.
  auto deleted = cellOf(2);
  auto moving = cellOf(5);
  // Delete 0.2 and insert two new rows at 0 and 4 in one batch.
  auto& s = rows->sections[0];
  // Deletes are numbered by the old rows and inserts by the new ones. The erase leaves old 0, 1
  // and 3 to 7; with the inserts at 0 and 4 the list is new-a, 0, 1, 3, new-b, 4, 5, 6, 7, which
  // puts old row 5 at 6.
  s.erase(s.begin() + 2);
  s.insert(s.begin(), "new-a");
  s.insert(s.begin() + 4, "new-b");
  t->beginUpdates();
  t->deleteRowsAtIndexPaths_withRowAnimation({IndexPath{0, 2}}, TableViewRowAnimation::Fade);
  t->insertRowsAtIndexPaths_withRowAnimation({IndexPath{0, 0}, IndexPath{0, 4}}, TableViewRowAnimation::Fade);
  EXPECT_EQ(t->numberOfRowsInSection(0), 8) << "nothing applied before endUpdates";
  t->endUpdates();

  EXPECT_EQ(t->numberOfRowsInSection(0), 9);
  // Old row 5 is now row 6: the same cell, slid down.
  EXPECT_EQ(cellOf(6), moving);
  EXPECT_EQ(moving->frame(), makeRect(0, 6 * 44, 320, 44));
  // The frame and alpha already hold their end values while the layer's animations run, so only
  // the animation keys show that something moves.
  EXPECT_EQ(moving->layer()->animationKeys().size(), 1u) << "slides";
  EXPECT_EQ(deleted->superview(), t.get()) << "fades out first";
  EXPECT_EQ(deleted->alpha(), 0);
  EXPECT_EQ(cellOf(0)->alpha(), 1);
  EXPECT_FALSE(cellOf(0)->layer()->animationKeys().empty()) << "fades in";

  advance(0.5);
  EXPECT_EQ(deleted->superview(), nullptr);
  expectCellsMatchModel(*t);
  EXPECT_EQ(cellSubviews(*t).size(), t->indexPathsForVisibleRows().size());

  // Sections too: drop the first, add one at the end.
  rows->sections.erase(rows->sections.begin());
  rows->sections.push_back({"x", "y"});
  t->beginUpdates();
  // Section 0 appears in both calls: the first means the old list, the second the list after the
  // batch.
  t->deleteSections_withRowAnimation({0}, TableViewRowAnimation::Automatic);
  t->insertSections_withRowAnimation({0}, TableViewRowAnimation::Automatic);
  t->endUpdates();
  advance(0.5);
  EXPECT_EQ(t->numberOfSections(), 1);
  EXPECT_EQ(t->numberOfRowsInSection(0), 2);
  expectCellsMatchModel(*t);
  // A fallback reload would give the right rows too, so the log has to show that the batch itself
  // was applied.
  EXPECT_FALSE(logsContain("reloading"));
}

TEST_F(TableViewTest, MendsAFaultyDataSource) {
  struct Case {
    const char* name;
    std::function<void(TableView&, Rows&)> act;
    const char* logged;
  };
  // The first case adds two rows but reports one, so the table expects 5 + 1 = 6 and finds 7. In
  // the second the model is unchanged and row 40 of 5 is named.
  const Case cases[] = {
      {"a batch whose counts disagree reloads",
       [](TableView& t, Rows& r) {
         r.sections[0].push_back("extra");
         r.sections[0].push_back("extra 2");
         t.insertRowsAtIndexPaths_withRowAnimation({IndexPath{0, 0}}, TableViewRowAnimation::Fade);
       },
       "update disagrees with the data source"},
      {"a delete of a row that never was reloads",
       [](TableView& t, Rows& r) { t.deleteRowsAtIndexPaths_withRowAnimation({IndexPath{0, 40}}, TableViewRowAnimation::Fade); },
       "which did not exist"},
      {"no cell for a row shows an empty one",
       [](TableView& t, Rows& r) {
         r.giveNoCell = true;
         t.reloadData();
       },
       "gave no cell for row {0, 0}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = makeTable(Rows::withRows({5}));
    c.act(*t, *rows);
    EXPECT_TRUE(logsContain(c.logged));
    // Whatever went wrong, the table must end with the source's count and a cell for each row: 7
    // in the first case, 5 in the others, few enough that all of them fit the view.
    EXPECT_EQ(t->numberOfRowsInSection(0), static_cast<int64_t>(rows->sections[0].size()));
    EXPECT_EQ(testing::visibleRows(*t).size(), rows->sections[0].size());
    EXPECT_EQ(cellSubviews(*t).size(), rows->sections[0].size());
    t->removeFromSuperview();
  }

  auto t = makeTable(Rows::withRows({1}));
  auto cell = t->dequeueReusableCellWithIdentifier_forIndexPath("never", IndexPath{0, 0});
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->reuseIdentifier(), "never");
  EXPECT_TRUE(logsContain("no cell class registered for \"never\""));

  class Custom : public TableViewCell {};
  // A registered class is made through initWithFrame, which takes no identifier, so the name
  // checked last has been set by the table afterwards.
  t->registerCellClass<Custom>("custom");
  auto custom = t->dequeueReusableCellWithIdentifier_forIndexPath("custom", IndexPath{0, 0});
  EXPECT_NE(std::dynamic_pointer_cast<Custom>(custom), nullptr);
  EXPECT_EQ(custom->reuseIdentifier(), "custom");
}

TEST_F(TableViewTest, AReloadAskedWhileCellsArePlacedWaitsForTheNextPass) {
  class Reloading : public Rows {
   public:
    bool reloaded = false;
    Ref<TableViewCell> tableView_cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
      // The flag makes it ask once, or a reload would follow each time row 2 is filled. Row 2
      // survives the cut to four rows, so the lookup below stays in range.
      if (!reloaded && ip.row == 2) {
        reloaded = true;
        sections[0].resize(4);
        t.reloadData();
      }
      return Rows::tableView_cellForRowAtIndexPath(t, ip);
    }
  };
  auto r = make<Reloading>();
  r->sections = testing::numberedSections({8});
  auto t = makeTable(r);
  settle();
  EXPECT_TRUE(r->reloaded);
  EXPECT_EQ(testing::visibleRows(*t).size(), 4u);
  EXPECT_EQ(cellSubviews(*t).size(), 4u);
  expectCellsMatchModel(*t);
}

TEST_F(TableViewTest, SwipeToDeleteShowsTheButtonAndCommits) {
  auto t = makeTable(Rows::withRows({6}));
  rows->deleteTitle = String("还书");
  // Touches are given in window coordinates: row 3 starts at 132 in the table and 152 in the
  // window, so y is 174.
  const Rect row3 = t->convertRect_toView(t->rectForRowAtIndexPath(IndexPath{0, 3}), nullptr);
  const double y = row3.minY() + 22;
  swipe(Point{250, y}, Point{120, y});
  EXPECT_EQ(t->contentOffset(), (Point{0, 0})) << "a sideways swipe does not scroll";
  EXPECT_EQ(t->rowShowingDeleteConfirmation(), (IndexPath{0, 3}));
  auto cell = t->cellForRowAtIndexPath(IndexPath{0, 3});
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  EXPECT_NE(findLabel("还书"), nullptr);

  tap(Point{100, y});  // elsewhere on the row: hides the button
  EXPECT_FALSE(cell->showingDeleteConfirmation());
  EXPECT_TRUE(rows->calls.empty()) << "neither a commit nor a selection";

  swipe(Point{250, y}, Point{120, y});
  // The button is 82 wide and covers 238 to 320, so 300 hits it.
  tap(Point{320 - 20, y});  // on the button
  EXPECT_THAT(rows->calls, ElementsAre("commit {0, 3}"));
  advance(0.5);
  EXPECT_EQ(t->numberOfRowsInSection(0), 5);
  expectCellsMatchModel(*t);

  // A data source that commits nothing offers no swipe, even when its
  // delegate names the delete style.
  auto readOnly = make<ReadOnlyRows>();
  readOnly->rows_ = rows;
  rows->editingStyle = TableViewCellEditingStyle::Delete;
  // Row 3 still exists after the delete, so the same y lands on a row and the missing button is
  // due to the data source alone.
  t->setDataSource(readOnly);
  t->layoutIfNeeded();
  swipe(Point{250, y}, Point{120, y});
  EXPECT_EQ(t->rowShowingDeleteConfirmation(), std::nullopt);
}

TEST_F(TableViewTest, TapsSelectRows) {
  auto t = makeTable(Rows::withRows({5}));
  auto at = [&](int row) { return t->convertPoint_toView(Point{160, 44.0 * row + 22}, nullptr); };
  tap(at(1));
  tap(at(3));
  EXPECT_THAT(rows->calls, ElementsAre("select {0, 1}", "deselect {0, 1}", "select {0, 3}"));
  EXPECT_EQ(t->indexPathForSelectedRow(), (IndexPath{0, 3}));
  EXPECT_TRUE(t->cellForRowAtIndexPath(IndexPath{0, 3})->isSelected());
  EXPECT_FALSE(t->cellForRowAtIndexPath(IndexPath{0, 1})->isSelected());

  // A tap on an enabled control in a row is the control's alone.
  rows->calls.clear();
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setFrame(makeRect(100, 2, 120, 40));
  int pressed = 0;
  struct Target : Object {
    int* count = nullptr;
    void press(Control*) { ++*count; }
  };
  auto target = make<Target>();
  target->count = &pressed;
  button->addTarget_action_forControlEvents(target, Action(&Target::press), ControlEventTouchUpInside);
  t->cellForRowAtIndexPath(IndexPath{0, 4})->contentView()->addSubview(button);
  tap(at(4));
  EXPECT_EQ(pressed, 1);
  button->setEnabled(false);
  tap(at(4));
  EXPECT_EQ(pressed, 1);
  EXPECT_THAT(rows->calls, ElementsAre("deselect {0, 3}", "select {0, 4}")) << "a disabled control: the row's";
  button->removeFromSuperview();
  // Puts the selection back on row 3, which the multiple selection part starts from.
  tap(at(3));

  rows->calls.clear();
  t->setAllowsMultipleSelection(true);
  tap(at(0));
  tap(at(3));
  // With multiple selection a tap toggles its row and leaves the others alone: 0 joins, 3 leaves.
  EXPECT_THAT(rows->calls, ElementsAre("select {0, 0}", "deselect {0, 3}"));
  EXPECT_THAT(t->indexPathsForSelectedRows(), ElementsAre(IndexPath{0, 0}));

  // While editing a tap on the control asks to delete; rows are not selected.
  rows->calls.clear();
  t->setEditing(true);
  auto cell = t->cellForRowAtIndexPath(IndexPath{0, 2});
  ASSERT_NE(cell->editingControl(), nullptr);
  // A cell put into editing without animation only marks its layout, so the pass has to run before
  // the content frame is read.
  t->layoutIfNeeded();
  EXPECT_EQ(cell->contentView()->frame().minX(), TableViewCell::kEditingControlWidth);
  // x = 15 falls in the control's circle, which spans 8 to 30. The later tap at 300 meets the
  // delete button.
  tap(t->convertPoint_toView(Point{15, 44 * 2 + 22}, nullptr));
  EXPECT_TRUE(cell->showingDeleteConfirmation());
  tap(t->convertPoint_toView(Point{300, 44 * 2 + 22}, nullptr));
  EXPECT_THAT(rows->calls, ElementsAre("commit {0, 2}"));
  t->setEditing(false);
  EXPECT_EQ(t->cellForRowAtIndexPath(IndexPath{0, 1})->editingControl(), nullptr);
}

TEST_F(TableViewTest, ScrollsARowIntoPlace) {
  auto t = makeTable(Rows::withRows({100}));
  struct Case {
    TableViewScrollPosition position;
    int row;
    double offset;
  };
  // Row 50 spans 2200 to 2244. Middle takes its centre, 2222, less half the view, giving 1982. Row
  // 99 can't reach the top, so the offset stops at 3920. The last case depends on that order: from
  // 3920, row 3 lies above the view, and the shortest move puts its top at the edge, 132.
  const Case cases[] = {
      {TableViewScrollPosition::Top, 50, 2200},
      {TableViewScrollPosition::Middle, 50, 2200 + 22 - 240},
      {TableViewScrollPosition::Bottom, 50, 2244 - 480},
      {TableViewScrollPosition::Top, 99, 4400 - 480},  // no further than the end
      {TableViewScrollPosition::None, 3, 3 * 44},  // the least move from the end
  };
  for (const auto& c : cases) {
    t->scrollToRowAtIndexPath_atScrollPosition_animated(IndexPath{0, c.row}, c.position, false);
    EXPECT_EQ(t->contentOffset().y, c.offset) << c.row;
    EXPECT_NE(t->cellForRowAtIndexPath(IndexPath{0, c.row}), nullptr);
  }
}

TEST_F(TableViewTest, ScrollingRedrawsOnlyTheRowsThatCameIntoView) {
  auto t = makeTable(Rows::withRows({200}));
  // Rows 16 points high fill the view with exactly 30, none cut at the edges.
  t->setRowHeight(480.0 / 30);
  t->reloadData();
  settle();
  auto drawn = [](const TableViewCell& c) { return c.textLabel()->layer()->displayCount(); };
  std::map<IndexPath, std::pair<Ref<TableViewCell>, uint64_t>> before;
  for (const IndexPath& ip : testing::visibleRows(*t)) {
    auto c = t->cellForRowAtIndexPath(ip);
    EXPECT_GE(drawn(*c), 1u) << describe(ip);
    before[ip] = {c, drawn(*c)};
  }
  EXPECT_EQ(before.size(), 30u);
  // At 53 the view runs to 533 and shows rows 3 to 33. Rows 3 to 29 were there before, which
  // leaves the four from 30 to 33 to be drawn.
  t->setContentOffset(Point{0, 3 * 16 + 5});
  settle();
  int redrawn = 0;
  for (const IndexPath& ip : testing::visibleRows(*t)) {
    auto c = t->cellForRowAtIndexPath(ip);
    auto it = before.find(ip);
    if (it != before.end()) {
      EXPECT_EQ(c, it->second.first) << describe(ip);
      EXPECT_EQ(drawn(*c), it->second.second) << "a row that stayed in view was drawn again: " << describe(ip);
    } else {
      EXPECT_GT(drawn(*c), 0u) << describe(ip);
      ++redrawn;
    }
  }
  EXPECT_EQ(redrawn, 4);
}

// Rows estimated at 100 points whose exact heights (30, 40, 50, 60 in turn)
// are counted as they are asked.
class EstimatedRows : public Rows {
 public:
  std::map<IndexPath, int> asked;
  // Four rows in turn add up to 180, against 400 estimated, so measuring shortens the content a
  // good deal.
  static double exact(const IndexPath& ip) { return 30 + 10 * double(ip.row % 4); }
  static Ref<EstimatedRows> withRows(int count) {
    auto r = make<EstimatedRows>();
    r->sections = testing::numberedSections({count});
    return r;
  }
  std::optional<double> tableView_estimatedHeightForRowAtIndexPath(TableView&, const IndexPath&) override {
    return 100.0;
  }
  std::optional<double> tableView_heightForRowAtIndexPath(TableView&, const IndexPath& ip) override {
    ++asked[ip];
    return exact(ip);
  }
  // Where the row shows on screen (window-relative within the table).
  static double screenTop(const TableView& t, int64_t row) {
    return t.rectForRowAtIndexPath(IndexPath{0, row}).minY() - t.contentOffset().y;
  }
};

TEST_F(TableViewTest, EstimatedRowsAreMeasuredOnceWhenTheyComeIntoView) {
  auto r = EstimatedRows::withRows(10000);
  auto t = makeTable(r);
  // Only what shows was measured; the rest stands at its estimate.
  std::set<IndexPath> shown;
  for (const IndexPath& ip : testing::visibleRows(*t)) shown.insert(ip);
  std::set<IndexPath> asked;
  double measured = 0;
  for (const auto& [ip, n] : r->asked) {
    asked.insert(ip);
    measured += EstimatedRows::exact(ip);
  }
  EXPECT_EQ(asked, shown);
  EXPECT_LE(asked.size(), 20u);
  // The first 11 rows measure exactly 480 and fill the view, so the length is 480 + 100 * 9989 =
  // 999380.
  EXPECT_EQ(t->contentSize().height, measured + 100.0 * double(10000 - asked.size()));
  for (const IndexPath& ip : shown) EXPECT_EQ(t->rectForRowAtIndexPath(ip).height(), EstimatedRows::exact(ip));
  expectCellsMatchModel(*t);

  // A jump to the end of the estimates: the last rows are shorter than
  // estimated, and the offset, at rest, keeps to the content's end.
  t->setContentOffset(Point{0, t->contentSize().height - t->bounds().height()});
  // contentSize is read again after the jump, because measuring the last rows has shortened it and
  // the offset must have followed.
  EXPECT_EQ(t->contentOffset().y, t->contentSize().height - t->bounds().height());
  EXPECT_EQ(testing::visibleRows(*t).back(), (IndexPath{0, 9999}));
  expectCellsMatchModel(*t);

  // Down from the top in jumps of a few rows: each row is asked once, and
  // the content ends exactly as long as its rows.
  for (double y = 0; y + t->bounds().height() < t->contentSize().height; y += 200) {
    t->setContentOffset(Point{0, y});
    expectCellsMatchModel(*t);
  }
  EXPECT_EQ(r->asked.size(), 10000u);
  for (const auto& [ip, n] : r->asked) ASSERT_EQ(n, 1) << describe(ip);
  EXPECT_EQ(t->contentSize().height, 2500.0 * (30 + 40 + 50 + 60));
}

TEST_F(TableViewTest, WhatShowsStaysUnderTheFingerWhileRowsAboveAreMeasured) {
  auto r = EstimatedRows::withRows(1000);
  auto t = makeTable(r);
  t->setContentOffset(Point{0, 500 * 100});  // far down, among rows never measured
  // The row after the first one shown, as the first may be cut by the edge.
  const int64_t held = testing::visibleRows(*t).front().row + 1;
  const double before = EstimatedRows::screenTop(*t, held);
  // Dragged down: the rows above come into view one by one and turn out
  // shorter than their estimates.
  testing::drag(*t, Point{0, 300});
  advance(1);
  // Four rows above come to 180 points, less than the 300 dragged, so the fourth must have been
  // seen.
  EXPECT_GT(r->asked.count(IndexPath{0, held - 4}), 0u);
  // Each row above shrinks as it is measured, from 100 to 60 or less; the offset has to take up
  // the difference, or the held row would not move by the finger's 300 points.
  EXPECT_DOUBLE_EQ(EstimatedRows::screenTop(*t, held), before + 300);
  expectCellsMatchModel(*t);

  // Back to the top: the first row where the content starts.
  t->scrollToRowAtIndexPath_atScrollPosition_animated(IndexPath{0, 0}, TableViewScrollPosition::Top, false);
  EXPECT_EQ(t->contentOffset().y, 0);
  EXPECT_EQ(EstimatedRows::screenTop(*t, 0), 0);
}

TEST_F(TableViewTest, MeasuredRowsKeepTheirHeightsThroughAnUpdate) {
  auto r = EstimatedRows::withRows(1000);
  auto t = makeTable(r);
  // Measures the rows down to the final view, so those above have exact heights that the update
  // could lose.
  for (double y = 0; y <= 4000; y += 200) t->setContentOffset(Point{0, y});
  const int64_t held = testing::visibleRows(*t).front().row + 1;
  const Rect place = t->rectForRowAtIndexPath(IndexPath{0, held});
  // A row added at the end and one above the view reloaded: nothing above
  // what shows moves, and the reloaded row is measured anew when seen.
  r->sections[0].push_back("0.1000");
  t->beginUpdates();
  t->insertRowsAtIndexPaths_withRowAnimation({IndexPath{0, 1000}}, TableViewRowAnimation::Fade);
  // This row lies above the view, so its old height stands until it is seen again; going back to
  // the estimate of 100 at once would shift the held row.
  t->reloadRowsAtIndexPaths_withRowAnimation({IndexPath{0, held - 10}}, TableViewRowAnimation::Fade);
  t->endUpdates();
  advance(1);
  EXPECT_EQ(t->rectForRowAtIndexPath(IndexPath{0, held}), place);
  EXPECT_EQ(r->asked[(IndexPath{0, held - 10})], 1);
  expectCellsMatchModel(*t);
  t->setContentOffset(Point{0, t->rectForRowAtIndexPath(IndexPath{0, held - 10}).minY()});
  EXPECT_EQ(r->asked[(IndexPath{0, held - 10})], 2);
  EXPECT_EQ(t->rectForRowAtIndexPath(IndexPath{0, held - 10}).height(), EstimatedRows::exact({0, held - 10}));
}

}  // namespace
}  // namespace pf::ui

/*
 * Drives the side panel with taps, swipes, drags and long presses in a test window and checks the
 * pages, the stored click records, the colours and the images. The shared fixture creates the mark
 * and click tables and a host that acts as the delegates; its openPanel builds and opens a panel
 * and lets it settle. The catalogue cases extend that fixture and mostly work on the catalogue
 * page itself: they set its state, let it refresh and lay out, and then read the cells back.
 */
#include "reader/marks/qv_reader_left_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/qv_utility.h"
#include "app/screens/qv_navigation.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/menu_controller.h"
#include "reader/marks/marks_test_host.h"

namespace {

using pf::Ref;
using pf::ui::IndexPath;

constexpr const char* kBook = "1001";

// startPage counts from 0 while the catalogue shows pages from 1, so 5 appears as "6". With exists
// false the row is drawn locked and without a page number.
Ref<QVOutline> entry(const char* title, uint32_t level, uint32_t startPage, bool exists) {
  auto o = pf::make<QVOutline>();
  o->setText(title);
  o->setLevel(level);
  o->setStartPageCount(startPage);
  o->setIsExist(exists);
  return o;
}

class PanelTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    QVDatabaseManager::defaultManager()->createQVClickTable();
    // The fixture has to own the host: the panel and its pages get weak references to it, which
    // would be empty if nothing else held it.
    host_ = pf::make<MarksTestHost>();
  }

  // Made and laid out as the reading screen does, then opened.
  Ref<QVReaderLeftViewController> openPanel(const QVOutlineList& outlines, bool night = false) {
    auto panel = pf::make<QVReaderLeftViewController>();
    panel->setBook(makeTestBook(kBook));
    // Set ahead of viewWillAppear, because the setter just stores the flag and the looks follow
    // when the panel appears.
    panel->setIsNightMode(night);
    panel->setDelegate(pf::Weak<QVReaderLeftViewDelegate>(host_));
    panel->view()->setFrame(pf::makeRect(0, 0, 320, 568));
    panel->view()->setBackgroundColor(pf::gfx::Color::colorWithHex(0xf5f1e8));
    panel->categoryView()->setOutlines(outlines);
    panel->categoryView()->setDelegate(pf::Weak<QVReaderCategoryViewControllerDelegate>(host_));
    panel->bookmarkView()->setBookmarkOperationDelegate(pf::Weak<QVBookMarkOperationDelegate>(host_));
    panel->noteView()->setBookmarkOperationDelegate(pf::Weak<QVBookMarkOperationDelegate>(host_));
    window()->addSubview(panel->view());
    // The view goes into the window directly, with no container controller to send the appearance
    // call, so it is sent by hand.
    panel->viewWillAppear(false);
    window()->layoutIfNeeded();
    settle();
    return panel;
  }

  // The actions of the stored click records, in order.
  static std::vector<std::string> clickActions() {
    // Turns each record's JSON into "action@operateTime". A record that does not parse to a
    // dictionary becomes "?", so it still counts and spoils a comparison instead of vanishing from
    // the list.
    std::vector<std::string> out;
    for (const auto& click : QVNavigation::getAllClickRecords()) {
      auto value = pf::jsonParse(click->QVClickContent().utf8());
      auto dic = value ? value->dictionary() : nullptr;
      out.push_back(dic ? dic->get("action").description() + "@" + dic->get("operateTime").description()
                        : "?");
    }
    return out;
  }

  static std::vector<bool> selectedTabs(const QVReaderLeftViewController& panel) {
    std::vector<bool> out;
    for (const auto& b : panel.topButtons()) out.push_back(b->isSelected());
    return out;
  }

  Ref<MarksTestHost> host_;
};

TEST_F(PanelTest, TabsAndSwipesSwitchPagesAndRecordTheListsShown) {
  // Twelve marks with starts from 0 to 110 make the bookmark list taller than its page, which the
  // vertical drag further down needs.
  for (int i = 0; i < 12; ++i) saveMark(kBook, {.chapter = 1, .start = i * 10});
  auto panel = openPanel({entry("学而", 0, 0, true)});
  const std::string now = pf::format("%ld", static_cast<long>(kStartTime));

  EXPECT_EQ(panel->curSelectType(), 0u);
  EXPECT_EQ(selectedTabs(*panel), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(panel->selectedViewController(), panel->categoryView());
  // The pager asks for a page only once it comes into sight.
  EXPECT_NE(panel->scrollview()->loadedControllerAtPage(0), nullptr);
  EXPECT_EQ(panel->scrollview()->loadedControllerAtPage(1), nullptr);
  // Pages run from 0 to 2, so 3 is the first index past the end.
  EXPECT_EQ(panel->controllerAtIndex(3), nullptr);

  auto tab = findButton(pf::String("书签"));
  ASSERT_NE(tab, nullptr);
  tap(tab->convertPoint_toView({tab->bounds().width() / 2, tab->bounds().height() / 2}, nullptr));
  settle();
  EXPECT_EQ(panel->curSelectType(), 1u);
  EXPECT_EQ(selectedTabs(*panel), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(panel->selectedViewController(), panel->bookmarkView());
  EXPECT_EQ(clickActions(), std::vector<std::string>{"delLableInListing@" + now});

  // A sideways swipe over the rows of the list pages; a vertical drag
  // scrolls the list instead.
  swipe({260, 300}, {40, 300});
  settle();
  advance(1);
  EXPECT_EQ(panel->curSelectType(), 2u);
  EXPECT_EQ(panel->selectedViewController(), panel->noteView());
  EXPECT_EQ(selectedTabs(*panel), (std::vector<bool>{false, false, true}));
  ASSERT_EQ(clickActions().size(), 2u);
  // The first 16 characters are the whole action name, so the time after the "@" plays no part
  // here.
  EXPECT_EQ(clickActions()[1].substr(0, 16), "delNoteInListing");

  // Back to the bookmarks, which adds the third record counted at the end of this case.
  swipe({40, 300}, {260, 300});
  advance(1);
  pan({160, 400}, {160, 200}, 0.3);
  advance(2);
  EXPECT_EQ(panel->curSelectType(), 1u);
  EXPECT_GT(panel->bookmarkView()->tableView()->contentOffset().y, 0);
  // Page 1 times the width of 320: the vertical drag moved the list and left the pager in place.
  EXPECT_EQ(panel->scrollview()->contentOffset().x, 320);

  swipe({40, 300}, {260, 300});
  advance(1);
  EXPECT_EQ(panel->selectedViewController(), panel->categoryView());
  // The catalogue records nothing.
  EXPECT_EQ(clickActions().size(), 3u);
}

TEST_F(PanelTest, DraggingThePagerHidesAListMenu) {
  saveMark(kBook, {.chapter = 1, .start = 10});
  auto panel = openPanel({});
  panel->topBtnClicked(panel->topButtons()[1].get());
  settle();
  auto list = panel->bookmarkView();
  const auto& table = list->tableView();
  table->layoutIfNeeded();
  const pf::Rect row = table->convertRect_toView(table->rectForRowAtIndexPath({0, 0}), nullptr);
  longPress({row.minX() + row.width() / 2, row.minY() + row.height() / 2});
  settle();
  auto menu = pf::ui::MenuController::sharedMenuController();
  ASSERT_TRUE(menu->isMenuVisible());
  // Sideways by 80 points. The menu has to go because a drag of the pager began; the page it ends
  // on is not checked.
  pan({280, 400}, {200, 400}, 0.3);
  settle();
  // The shared menu and the list's own flag are separate states, so both are checked; a stale flag
  // would leave the list believing its menu is open.
  EXPECT_FALSE(menu->isMenuVisible());
  EXPECT_FALSE(list->isMenuControllerVisible());
}

TEST_F(PanelTest, TheCloseHandleAndTheLooksByDayAndNight) {
  auto panel = openPanel({entry("学而", 0, 0, true)});
  const auto& back = panel->backButton();
  ASSERT_NE(back->currentImage(), nullptr);
  EXPECT_EQ(back->frame().maxX(), 320);
  EXPECT_DOUBLE_EQ(back->alpha(), 0.6);
  // Subviews are stacked in order, so the last one lies on top, where the pager cannot cover it or
  // take its touches.
  EXPECT_EQ(panel->view()->subviews().back(), back);
  tap(back->convertPoint_toView({back->bounds().width() / 2, back->bounds().height() / 2}, nullptr));
  EXPECT_EQ(host_->closed, 1);

  // A copy of the vector, but of references: the same button objects are looked at again after the
  // switch to night.
  auto tabs = panel->topButtons();
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(tabs[0]->titleForState(pf::ui::ControlStateNormal).utf8(), "目录");
  EXPECT_EQ(tabs[2]->titleForState(pf::ui::ControlStateNormal).utf8(), "笔记");
  EXPECT_EQ(hexOfColor(tabs[1]->titleColorForState(pf::ui::ControlStateNormal)), "696967");
  EXPECT_EQ(hexOfColor(tabs[1]->titleColorForState(pf::ui::ControlStateSelected)), "39b4a8");
  EXPECT_EQ(tabs[1]->imageForState(pf::ui::ControlStateNormal),
            QVUtility::getImageWithSystemCache("READER_CATEGORY_BOOKMARK"));
  EXPECT_EQ(hexOfColor(panel->topSeperaters()[0]->backgroundColor()), "d3d2d0");
  // The first separator stands at a third of 320 points, and 10 + 25 + 10 fills the tab height of
  // 45, so it is centred.
  EXPECT_EQ(panel->topSeperaters()[0]->frame(), pf::makeRect(320.0 / 3, 10, 1, 25));
  const auto& catalogue = panel->categoryView();
  EXPECT_EQ(hexOfColor(catalogue->tableView()->separatorColor()), "e5e4e2");
  EXPECT_EQ(catalogue->shareButton()->imageForState(pf::ui::ControlStateNormal),
            QVUtility::getImageWithSystemCache("READER_CATEGORY_SHARE"));

  panel->setIsNightMode(true);
  panel->viewWillAppear(false);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hexOfColor(tabs[i]->titleColorForState(pf::ui::ControlStateNormal)), "ffffff");
    const char* keys[] = {"READER_CATEGORY_CATEGORY", "READER_CATEGORY_BOOKMARK",
                          "READER_CATEGORY_NOTE"};
    auto white = QVUtility::getImageWithSystemCache(std::string(keys[i]) + "_WHITE");
    // Without this check two images that both failed to load would compare equal as null.
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(tabs[i]->imageForState(pf::ui::ControlStateNormal), white);
    EXPECT_EQ(tabs[i]->imageForState(pf::ui::ControlStateSelected),
              QVUtility::getImageWithSystemCache(std::string(keys[i]) + "_HL"));
  }
  EXPECT_EQ(hexOfColor(panel->topSeperaters()[1]->backgroundColor()), "797979");
  EXPECT_EQ(hexOfColor(catalogue->tableView()->separatorColor()), "797979");
  EXPECT_EQ(hexOfColor(catalogue->bookNameLabel()->textColor()), "ffffff");
  EXPECT_EQ(catalogue->shareButton()->imageForState(pf::ui::ControlStateNormal),
            QVUtility::getImageWithSystemCache("READER_TOP_SHARE"));
  // Neither list page has been opened in this case, yet both must already have been told of night
  // mode.
  EXPECT_TRUE(panel->bookmarkView()->isNightMode());
  EXPECT_TRUE(panel->noteView()->isNightMode());
  EXPECT_EQ(hexOfColor(panel->noteView()->emptyTitleLabel()->textColor()), "ffffff");
}

class CatalogueTest : public PanelTest {
 protected:
  // A row without a cell gives "(no cell)" instead of an empty string, so that it cannot pass for
  // a row that shows no page number.
  static std::string detail(QVReaderCategoryViewController& catalogue, int64_t row) {
    auto cell = catalogue.tableView()->cellForRowAtIndexPath({0, row});
    return cell ? cell->detailTextLabel()->text().utf8() : "(no cell)";
  }
  static Ref<QVReaderCategoryCell> cell(QVReaderCategoryViewController& catalogue, int64_t row) {
    return std::dynamic_pointer_cast<QVReaderCategoryCell>(
        catalogue.tableView()->cellForRowAtIndexPath({0, row}));
  }
};

TEST_F(CatalogueTest, PageNumbersShowOnceTheBookIsCountedAndMissingChaptersAreLocked) {
  const QVOutlineList outlines = {entry("学而第一", 0, 0, true), entry("有子曰", 1, 5, true),
                                  entry("为政第二", 0, 12, true), entry("八佾第三", 0, 0, false)};
  auto panel = openPanel({});
  auto catalogue = panel->categoryView();
  catalogue->setOutlines(outlines);
  // While the pages are being counted the rows show no number, even where a start page is set.
  catalogue->setIsCaculating(true);
  catalogue->viewWillAppear(false);
  catalogue->tableView()->layoutIfNeeded();
  EXPECT_EQ(catalogue->bookNameLabel()->text().utf8(), "论语");
  for (int64_t row = 0; row < 4; ++row) EXPECT_EQ(detail(*catalogue, row), "") << row;

  catalogue->setIsCaculating(false);
  catalogue->refreshData();
  // Cells are made during layout, so the table is laid out after the refresh before its rows are
  // read.
  catalogue->tableView()->layoutIfNeeded();
  EXPECT_EQ(detail(*catalogue, 0), "1");
  EXPECT_EQ(detail(*catalogue, 1), "6");
  EXPECT_EQ(detail(*catalogue, 2), "13");
  // Its start page of 0 would read "1", so the blank comes from the missing chapter.
  EXPECT_EQ(detail(*catalogue, 3), "");
  EXPECT_EQ(catalogue->tableView()->rectForRowAtIndexPath({0, 1}).height(), 50);

  struct Look {
    int64_t row;
    const char* title;
    const char* detail;
    bool locked;
  };
  const Look looks[] = {{0, "39b4a8", "39b4a8", false},  // the current chapter
                        {1, "000000", "979694", false},
                        {3, "9c9c9a", "9c9c9a", true}};
  for (const auto& l : looks) {
    SCOPED_TRACE(l.row);
    auto c = cell(*catalogue, l.row);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(hexOfColor(c->textLabel()->textColor()), l.title);
    EXPECT_EQ(hexOfColor(c->detailTextLabel()->textColor()), l.detail);
    EXPECT_EQ(c->hasLockIcon() && !c->lockIcon()->isHidden(), l.locked);
  }
  // Nested entries are indented by their level.
  auto nested = cell(*catalogue, 1);
  nested->layoutIfNeeded();
  EXPECT_EQ(nested->textLabel()->frame().minX(), 30);
  auto locked = cell(*catalogue, 3);
  locked->layoutIfNeeded();
  EXPECT_EQ(locked->lockIcon()->frame(),
            pf::makeRect(locked->bounds().width() - 40, 0, 40, locked->bounds().height()));

  // The current row is drawn in the accent even when its chapter is missing,
  // and a missing chapter still reaches the screen.
  catalogue->setCurChapterIndex(3);
  EXPECT_EQ(hexOfColor(cell(*catalogue, 3)->textLabel()->textColor()), "39b4a8");
  const pf::Rect row3 = catalogue->tableView()->convertRect_toView(
      catalogue->tableView()->rectForRowAtIndexPath({0, 3}), nullptr);
  // Rows are 50 points high, so 25 down is the middle, and 40 in from the left stays clear of the
  // lock at the right end.
  tap({row3.minX() + 40, row3.minY() + 25});
  ASSERT_EQ(host_->selectedOutlines.size(), 1u);
  // Compared by reference: the delegate gets the entry object itself, not an equal one.
  EXPECT_EQ(host_->selectedOutlines[0], outlines[3]);

  auto share = findButton(pf::String("分享本书"));
  ASSERT_NE(share, nullptr);
  tap(share->convertPoint_toView({share->bounds().width() / 2, 20}, nullptr));
  EXPECT_EQ(host_->bookShares, 1);
}

TEST_F(CatalogueTest, TheCurrentChapterIsScrolledToTheMiddleOnlyWhenItChanges) {
  QVOutlineList outlines;
  // Sixty rows put row 30 far from both ends, where the list's edges do not limit the centring.
  for (int i = 0; i < 60; ++i) outlines.push_back(entry("章", 0, i * 3, true));
  auto panel = openPanel(outlines);
  auto catalogue = panel->categoryView();
  const auto& table = catalogue->tableView();

  catalogue->setCurChapterIndex(30);
  advance(1);
  const pf::Rect row = table->rectForRowAtIndexPath({0, 30});
  // The offset that brings the row's centre to the table's centre. If rows of 50 points began at
  // 0, row 30 would have its centre at 1525, and a table 500 high would scroll to 1525 - 250 =
  // 1275.
  const double middle = row.minY() + row.height() / 2 - table->bounds().height() / 2;
  EXPECT_NEAR(table->contentOffset().y, middle, 0.5);

  // The reader scrolls away; the same chapter again leaves the list alone.
  table->setContentOffset({0, 0});
  catalogue->setCurChapterIndex(30);
  advance(1);
  EXPECT_EQ(table->contentOffset().y, 0);

  // Beyond the entries: reloaded, not scrolled.
  catalogue->setCurChapterIndex(99);
  advance(1);
  // The index is kept although no row has it; the entries end at 59.
  EXPECT_EQ(catalogue->curChapterIndex(), 99u);
  EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(CatalogueTest, ABookWithoutEntriesShowsTheEmptyTip) {
  auto panel = openPanel({});
  auto catalogue = panel->categoryView();
  ASSERT_NE(catalogue->emptyTipLabel(), nullptr);
  EXPECT_EQ(catalogue->emptyTipLabel()->text().utf8(), "本书没有目录");
  // The tip is shown and hidden by adding and removing it, so its superview is what tells, while
  // the table and the book name use the hidden flag.
  EXPECT_NE(catalogue->emptyTipLabel()->superview(), nullptr);
  EXPECT_TRUE(catalogue->tableView()->isHidden());
  EXPECT_TRUE(catalogue->bookNameLabel()->isHidden());
  EXPECT_EQ(hexOfColor(catalogue->emptyTipLabel()->textColor()), "696864");

  catalogue->setOutlines({entry("学而", 0, 0, true)});
  // Entries may arrive after the page was shown empty; by its next appearance the tip must be gone
  // and the list back.
  catalogue->viewWillAppear(false);
  EXPECT_EQ(catalogue->emptyTipLabel()->superview(), nullptr);
  EXPECT_FALSE(catalogue->tableView()->isHidden());
  EXPECT_FALSE(catalogue->bookNameLabel()->isHidden());
}

}  // namespace

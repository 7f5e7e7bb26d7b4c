#include "reader/marks/qv_bookmark_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/screens/qv_neighbour_services.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/core/format.h"
#include "platform/runtime/main_loop.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/menu_controller.h"
#include "reader/marks/marks_test_host.h"
#include "reader/marks/qv_bookmark_cell.h"

namespace {

using pf::Ref;
using pf::ui::IndexPath;

constexpr const char* kBook = "1001";

// Fixture shared by all the list tests. It owns the host and the book, so both outlive the lists
// that a test creates, which matters for the host because the list is given only a weak reference
// to it.
class ListTest : public pf::testing::UiTest {
 protected:
  // The base class is set up first. A failed table creation ends the set-up at once, because
  // without the table no test here could save its rows.
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    host_ = pf::make<MarksTestHost>();
    book_ = makeTestBook(kBook);
  }

  // Configures the list before the first call of view(), so that whatever loading the view reads
  // (kind, book, delegate) is already in place. The layout pass at the end gives the table real
  // row rectangles, which rowCenter needs for touches. Passing false for withDelegate leaves the
  // list with no host to ask or to tell.
  Ref<QVBookmarkViewController> showList(bool notes, bool withDelegate = true) {
    auto list = pf::make<QVBookmarkViewController>();
    list->setIsNoteList(notes);
    list->setBook(book_);
    if (withDelegate) list->setBookmarkOperationDelegate(pf::Weak<QVBookMarkOperationDelegate>(host_));
    list->view()->setFrame(pf::makeRect(0, 45, 320, 523));
    window()->addSubview(list->view());
    window()->layoutIfNeeded();
    return list;
  }

  // "chapter:start,start|chapter:start" for the sections as listed.
  static std::string sections(const QVBookmarkViewController& list) {
    // Chapter 3 with marks at 10 and 20, then chapter 5 with one at 30, gives "3:10,20|5:30". An
    // empty list gives an empty string. The order is the list's own, so a comparison also checks
    // the sorting.
    std::string out;
    for (const auto& group : list.bookmarkGroups()) {
      if (!out.empty()) out += "|";
      out += std::to_string(group->chapterIndex()) + ":";
      for (size_t i = 0; i < group->bookMarks().size(); ++i) {
        out.append(i ? "," : "").append(std::to_string(group->bookMarks()[i]->elementStartIndex()));
      }
    }
    return out;
  }

  // The middle of a row in the window.
  static pf::Point rowCenter(QVBookmarkViewController& list, IndexPath path) {
    // Layout runs first, because after a reload or a deletion the row rectangles could still be
    // those of the former rows.
    const auto& table = list.tableView();
    table->layoutIfNeeded();
    const pf::Rect r = table->convertRect_toView(table->rectForRowAtIndexPath(path), nullptr);
    return pf::Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2};
  }

  // Opens the menu of a row. Settling before returning lets the menu come up, so callers can read
  // or tap its items straight away.
  void pressRow(QVBookmarkViewController& list, IndexPath path) {
    longPress(rowCenter(list, path));
    settle();
  }

  Ref<QVStandInShareService> shareStandIn() {
    return std::dynamic_pointer_cast<QVStandInShareService>(qvShareService());
  }

  Ref<MarksTestHost> host_;
  Ref<QVEBook> book_;
};

TEST_F(ListTest, MarksFormSectionsByChapterRuns) {
  // Saved out of order; other books, other kinds and deleted rows stay out.
  saveMark(kBook, {.chapter = 5, .start = 30});
  saveMark(kBook, {.chapter = 3, .start = 20});
  saveMark(kBook, {.chapter = 3, .start = 10});
  // Start 15 lies between the two marks of chapter 3 on purpose: if the book were not part of the
  // query, the first section would read 3:10,15,20.
  saveMark("other", {.chapter = 3, .start = 15});
  // Chapter 4 has no plain bookmark, so a note or a deleted row that slipped through would show up
  // as an extra section between 3 and 5.
  saveMark(kBook, {.type = QVBookMark::kTypeNote, .chapter = 4, .start = 1, .note = "n"});
  // The cloud time marks the row as known to the server. Deleting such a row keeps it in the table
  // as waiting for the sync, so the list has to filter it out by status.
  auto gone = saveMark(kBook, {.chapter = 4, .start = 2, .cloudModifyTime = 100});
  ASSERT_TRUE(QVBookMarkDatabaseManager::deleteBookmark(gone));

  // unlisted holds the chapters that the host reports as missing from the catalogue, and expected
  // is the outcome in the form that sections() writes.
  struct Case {
    std::set<int32_t> unlisted;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "3:10,20|5:30"},
      {{5}, "3:10,20,30"},   // chapter 5 has no catalogue entry: it joins chapter 3
      {{3}, "3:10,20|5:30"},  // a first mark starts a section in any case
  };
  auto list = showList(false);
  for (const auto& c : cases) {
    host_->unlistedChapters = c.unlisted;
    // The same list serves every case, so each reload has to build its groups afresh. Groups left
    // over from the case before would show in the string.
    list->reloadData();
    EXPECT_EQ(sections(*list), c.expected);
    EXPECT_EQ(list->tableView()->numberOfSections(),
              static_cast<int64_t>(list->bookmarkGroups().size()));
  }
  EXPECT_EQ(list->bookmarks().size(), 3u);
  // Sections outside the range answer null instead of failing. The last case left two groups, so
  // -1 lies before the first and 5 beyond the last.
  EXPECT_EQ(list->bookmarkGroupForSection(-1), nullptr);
  EXPECT_EQ(list->bookmarkGroupForSection(5), nullptr);
}

TEST_F(ListTest, AHeaderShowsOnceTheChapterNameIsKnownAndTheNameStaysInTheRow) {
  saveMark(kBook, {.chapter = 3, .start = 10});
  auto list = showList(false);
  ASSERT_EQ(list->bookmarkGroups().size(), 1u);
  // The host knows no name for chapter 3 yet, so the header takes no height and has no view, while
  // the section itself still exists.
  EXPECT_EQ(list->tableView()->rectForHeaderInSection(0).height(), 0);
  EXPECT_EQ(list->tableView()->headerViewForSection(0), nullptr);
  // The host notes each question as "chapter:start" of the mark it was asked about, here the only
  // mark of the section.
  EXPECT_EQ(host_->chapterNamesAsked, std::vector<std::string>{"3:10"});

  // The name was not found the first time, so this reload asks once more and brings the count of
  // questions to two. The answer is shown in the header and also written to the stored row.
  host_->chapterNames[3] = "第三章 学而";
  list->reloadData();
  list->tableView()->layoutIfNeeded();
  EXPECT_EQ(list->tableView()->rectForHeaderInSection(0).height(), 50);
  auto header = std::dynamic_pointer_cast<QVBookmarkSectionHeaderView>(
      list->tableView()->headerViewForSection(0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->titleLabel()->text().utf8(), "第三章 学而");
  EXPECT_EQ(storedMark(kBook, 3, 10)->chapterName().utf8(), "第三章 学而");

  // From now on the row answers: the screen is not asked again.
  host_->chapterNames.clear();
  list->reloadData();
  // The count stays at two although the host has forgotten the name, which proves that the name
  // came from the row.
  EXPECT_EQ(host_->chapterNamesAsked.size(), 2u);
  EXPECT_EQ(list->bookmarkGroups()[0]->chapterName().utf8(), "第三章 学而");
}

TEST_F(ListTest, RowsShowTimePageTextAndNote) {
  const double now = kStartTime;
  // Repeats a whole character, not a byte: the character takes three bytes in UTF-8, so fill(20)
  // is 20 characters in 60 bytes.
  auto fill = [](size_t chars) {
    std::string s;
    for (size_t i = 0; i < chars; ++i) s += "注";
    return s;
  };
  // Fixed metrics: a line of the 12-point font is 15 points, two lines 29,
  // three 44, all within the 220 points the note is measured in.
  saveMark(kBook, {.type = QVBookMark::kTypeUnderline, .chapter = 1, .start = 0,
                   .text = "学而时习之", .addTime = now - 10 * 60});
  // If a full-width character takes 12 points, 18 fit into 220 points. The 20 characters here then
  // need two lines, and the 40 of the next mark need three.
  saveMark(kBook, {.type = QVBookMark::kTypeNote, .chapter = 1, .start = 100, .text = "温故而知新",
                   .note = fill(20), .addTime = now - 3 * 86400});
  // This time lies 20 minutes ahead of the clock, as from a device whose clock runs fast. The row
  // must show it as just now and not as a negative age.
  saveMark(kBook, {.type = QVBookMark::kTypeNote, .chapter = 1, .start = 200, .text = "三人行",
                   .note = fill(40), .addTime = now + 20 * 60});
  // The mark at 0 gets no page number, so its label must stay empty.
  host_->pageNumbers[{1, 100}] = 12;
  host_->pageNumbers[{1, 200}] = 13;

  auto list = showList(true);
  struct Row {
    int64_t row;
    double height;
    double noteBox;  // -1: hidden
    const char* time;
    const char* page;
  };
  // A row without a note is 80 points high. A note adds 20, one 15-point line and the height of
  // its text: 80 + 20 + 15 + 29 = 144 for two lines and 159 for three. The note's box is 95 points
  // less than the row, so 49 and 64. Ages turn from minutes into a date for the older mark.
  const Row rows[] = {
      {0, 80, -1, "10分钟前", ""},
      {1, 80 + 20 + 15 + 29, 80 + 20 + 15 + 29 - 95, "2014-03-07", "12"},
      {2, 80 + 20 + 15 + 44, 80 + 20 + 15 + 44 - 95, "刚刚", "13"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // All three marks lie in chapter 1, so they share section 0 and their row numbers follow their
    // start positions.
    const IndexPath path{0, r.row};
    EXPECT_EQ(list->tableView()->rectForRowAtIndexPath(path).height(), r.height);
    auto cell = std::dynamic_pointer_cast<QVBookmarkCell>(list->tableView()->cellForRowAtIndexPath(path));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->timeLabel()->text().utf8(), r.time);
    EXPECT_EQ(cell->pageNumLabel()->text().utf8(), r.page);
    EXPECT_EQ(cell->contentLabel()->text(), list->bookmarkForIndexPath(path)->text());
    EXPECT_EQ(cell->noteTextBackgroundView()->isHidden(), r.noteBox < 0);
    if (r.noteBox >= 0) {
      EXPECT_EQ(cell->noteTextBackgroundView()->frame().height(), r.noteBox);
      EXPECT_EQ(cell->noteTextLabel()->text(), list->bookmarkForIndexPath(path)->noteText());
    }
  }
  // An empty note counts as no note: the height stays at the basic 80, without the 20 and 15
  // points that go with a note.
  EXPECT_EQ(QVBookmarkCell::cellHeightWithContent_noteText(pf::String("x"), pf::String()), 80);
}

TEST_F(ListTest, DeletingFromTheMenuKeepsSyncedRowsUntilTheNextSync) {
  saveMark(kBook, {.chapter = 3, .start = 10, .cloudModifyTime = 500});  // reached the server
  saveMark(kBook, {.chapter = 3, .start = 20});
  saveMark(kBook, {.chapter = 5, .start = 30});
  auto list = showList(false);
  ASSERT_EQ(sections(*list), "3:10,20|5:30");

  pressRow(*list, {0, 0});
  // A list of bookmarks offers no share item. The list of notes does, as the share test below
  // checks.
  EXPECT_EQ(menuItems(), (std::vector<pf::String>{pf::String("转到"), pf::String("删除")}));
  ASSERT_TRUE(tapMenuItem(pf::String("删除")));
  settle();
  // The server knows this mark, so the row stays in the table with the deleted status for the next
  // sync to pass on, although the list drops it at once.
  auto kept = storedMark(kBook, 3, 10);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->statusForSync(), QVBookMark::kSyncDeleted);
  // The deletion also stamps the row with the time of the test clock, which is kStartTime plus the
  // time of the main loop.
  EXPECT_EQ(kept->modifyTime(), kStartTime + pf::MainLoop::main().now());
  EXPECT_EQ(sections(*list), "3:20|5:30");
  ASSERT_EQ(host_->deleted.size(), 1u);
  EXPECT_EQ(host_->deleted[0]->elementStartIndex(), 10);

  // The last mark of a section takes the section with it; the row goes.
  pressRow(*list, {1, 0});
  ASSERT_TRUE(tapMenuItem(pf::String("删除")));
  settle();
  // This mark has no cloud time, so there is no deletion to tell the server and its row is removed
  // outright.
  EXPECT_EQ(storedMark(kBook, 5, 30), nullptr);
  EXPECT_EQ(sections(*list), "3:20");
  EXPECT_EQ(list->tableView()->numberOfSections(), 1);

  // The last mark of the list leaves the empty view.
  pressRow(*list, {0, 0});
  ASSERT_TRUE(tapMenuItem(pf::String("删除")));
  settle();
  // With the last mark gone the table is hidden and the empty view takes its place, with texts
  // that fit a list of bookmarks.
  EXPECT_TRUE(list->tableView()->isHidden());
  ASSERT_NE(list->emptyTipView(), nullptr);
  EXPECT_FALSE(list->emptyTipView()->isHidden());
  EXPECT_EQ(list->emptyTitleLabel()->text().utf8(), "您还没有添加书签");
  EXPECT_EQ(list->emptyHintLabel()->text().utf8(), "阅读时点击页面右上角可以添加书签");
  EXPECT_NE(list->emptyImageView()->image(), nullptr);

  // The row waiting for the sync is not listed again.
  list->reloadData();
  // The row at 10 is still in the table with the deleted status, so this checks the filter on
  // reading and not just the removal from memory.
  EXPECT_TRUE(list->bookmarks().empty());
  // The delegate heard of each of the three menu deletions once, and the reload added nothing.
  EXPECT_EQ(host_->deleted.size(), 3u);
}

TEST_F(ListTest, ANoteListSharesWhatTheRowHolds) {
  saveMark(kBook, {.type = QVBookMark::kTypeUnderline, .chapter = 1, .start = 5, .text = "学而时习之"});
  saveMark(kBook, {.type = QVBookMark::kTypeNote, .chapter = 1, .start = 50, .text = "温故而知新",
                   .note = "可以为师矣"});
  auto list = showList(true);
  auto share = shareStandIn();
  ASSERT_NE(share, nullptr);

  // Row 0 is an underline without a note. Its share must leave the bookNote key out altogether,
  // not pass it empty, and the third argument must read "0", where the mark with a note below
  // gives "1".
  pressRow(*list, {0, 0});
  EXPECT_EQ(menuItems(), (std::vector<pf::String>{pf::String("转到"), pf::String("分享"),
                                                  pf::String("删除")}));
  ASSERT_TRUE(tapMenuItem(pf::String("分享")));
  settle();
  ASSERT_EQ(share->calls.size(), 1u);
  // The first argument carries the shared content as a dictionary, built from both the mark and
  // the book, so the pointer is checked before its keys are read.
  auto dic = share->calls[0].arguments[0].dictionary();
  ASSERT_NE(dic, nullptr);
  EXPECT_EQ(share->calls[0].arguments[2].description(), "0");
  EXPECT_EQ(dic->get("content").description(), "学而时习之");
  EXPECT_FALSE(dic->contains("bookNote"));
  EXPECT_EQ(dic->get("bookName").description(), "论语");
  EXPECT_EQ(dic->get("productId").description(), kBook);
  EXPECT_EQ(dic->get("bookDesc").description(), "孔子及其弟子的言行");
  EXPECT_TRUE(dic->contains("shareImage"));

  pressRow(*list, {0, 1});
  ASSERT_TRUE(tapMenuItem(pf::String("分享")));
  settle();
  ASSERT_EQ(share->calls.size(), 2u);
  EXPECT_EQ(share->calls[1].arguments[2].description(), "1");
  EXPECT_EQ(share->calls[1].arguments[0].dictionary()->get("bookNote").description(), "可以为师矣");

  // A web cover not in the image cache gives no picture.
  book_->setCover(pf::String("http://127.0.0.1:1/cover.jpg"));
  pressRow(*list, {0, 1});
  ASSERT_TRUE(tapMenuItem(pf::String("分享")));
  settle();
  ASSERT_EQ(share->calls.size(), 3u);
  EXPECT_FALSE(share->calls[2].arguments[0].dictionary()->contains("shareImage"));
}

TEST_F(ListTest, TapsJumpUnlessTheMenuIsOpen) {
  saveMark(kBook, {.chapter = 1, .start = 10});
  saveMark(kBook, {.chapter = 1, .start = 20});
  auto list = showList(false);

  tap(rowCenter(*list, {0, 0}));
  settle();
  ASSERT_EQ(host_->wentTo.size(), 1u);
  EXPECT_EQ(host_->wentTo[0]->elementStartIndex(), 10);

  pressRow(*list, {0, 1});
  ASSERT_TRUE(list->isMenuControllerVisible());
  // With the menu open, a tap on another row must not jump. It also leaves the menu and its
  // pressed row as they were, since the item tapped next still goes to start 20.
  tap(rowCenter(*list, {0, 0}));
  settle();
  EXPECT_EQ(host_->wentTo.size(), 1u);

  // "转到" goes to the pressed row, then the menu state is dropped.
  ASSERT_TRUE(tapMenuItem(pf::String("转到")));
  settle();
  ASSERT_EQ(host_->wentTo.size(), 2u);
  EXPECT_EQ(host_->wentTo[1]->elementStartIndex(), 20);
  EXPECT_FALSE(list->isMenuControllerVisible());
  EXPECT_FALSE(list->selectedIndexPath().has_value());

  // An action without a pressed row does nothing.
  list->menuActionGoto();
  // Called directly, with no row selected, the actions have to check for the missing index path
  // themselves. The counts below show no jump, no deletion and an unchanged list.
  list->menuActionDelete();
  list->menuActionShare();
  EXPECT_EQ(host_->wentTo.size(), 2u);
  EXPECT_TRUE(host_->deleted.empty());
  EXPECT_EQ(list->bookmarks().size(), 2u);

  // Taps jump again once the menu state is dropped. A flag left set would block them from here on.
  tap(rowCenter(*list, {0, 1}));
  settle();
  EXPECT_EQ(host_->wentTo.size(), 3u);
}

TEST_F(ListTest, ReloadingDropsAnOpenMenu) {
  saveMark(kBook, {.chapter = 1, .start = 10});
  auto list = showList(false);
  pressRow(*list, {0, 0});
  ASSERT_TRUE(pf::ui::MenuController::sharedMenuController()->isMenuVisible());
  // The selected index path belongs to the rows as they were before the reload. Were it kept, an
  // action of the open menu could hit a different mark, so the menu, the flag and the path must
  // all go.
  list->reloadData();
  settle();
  EXPECT_FALSE(pf::ui::MenuController::sharedMenuController()->isMenuVisible());
  EXPECT_FALSE(list->isMenuControllerVisible());
  EXPECT_FALSE(list->selectedIndexPath().has_value());
}

TEST_F(ListTest, ALookedUpChapterNameDoesNotUndoASyncOfTheRow) {
  saveMark(kBook, {.chapter = 3, .start = 10});
  saveMark(kBook, {.chapter = 4, .start = 0});
  host_->chapterNames = {{3, "为政"}, {4, "八佾"}};
  // While the list asks for the names, the sync manager uploads the first
  // mark and the second is deleted on another device.
  host_->whileAskingChapterName = [](const Ref<QVBookMark>& mark) {
    // Runs inside the list's question, after the list has read its marks and before it stores the
    // name. From here on the list's own copies of the marks are out of date.
    auto row = storedMark(kBook, mark->chapterIndex(), mark->elementStartIndex());
    ASSERT_NE(row, nullptr);
    if (mark->chapterIndex() == 3) {
      row->setStatusForSync(QVBookMark::kSyncChanged);
      // The list's copy lacks these values. If it saved its whole mark along with the name, 777
      // and the changed status would be overwritten and the sync undone.
      row->setCloudModifyTime(777);
      row->setModifyTime(777);
      ASSERT_TRUE(row->saveToDatabase());
    } else {
      ASSERT_TRUE(row->deleteFromDatabase());
    }
  };
  // Showing the list sets off both questions, one for each chapter, and with them the changes made
  // above.
  auto list = showList(false);
  ASSERT_EQ(host_->chapterNamesAsked.size(), 2u);

  auto synced = storedMark(kBook, 3, 10);
  ASSERT_NE(synced, nullptr);
  // The name is stored, yet the status and both times keep what the sync wrote, so only the name
  // may be updated in the row.
  EXPECT_EQ(synced->chapterName().utf8(), "为政");
  EXPECT_EQ(synced->statusForSync(), QVBookMark::kSyncChanged);
  EXPECT_EQ(synced->cloudModifyTime(), 777);
  EXPECT_EQ(synced->modifyTime(), 777);
  // Storing a name must not bring back a row that was deleted meanwhile, so the write may update
  // an existing row but not insert one.
  EXPECT_EQ(storedMark(kBook, 4, 0), nullptr);
}

TEST_F(ListTest, NightModeRecoloursHeadersAndTheEmptyView) {
  // The name is saved with the mark, so the header is there at once without an answer from the
  // host.
  saveMark(kBook, {.chapter = 1, .start = 10, .chapterName = "学而"});
  auto list = showList(false);
  auto header = std::dynamic_pointer_cast<QVBookmarkSectionHeaderView>(
      list->tableView()->headerViewForSection(0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(hexOfColor(header->bottomLine()->backgroundColor()), "e5e4e2");
  EXPECT_EQ(hexOfColor(header->titleLabel()->textColor()), "323232");

  list->setIsNightMode(true);
  // The colours are checked after a reload, and the header is fetched again because the table may
  // have put another view in its place.
  list->reloadData();
  list->tableView()->layoutIfNeeded();
  EXPECT_EQ(hexOfColor(list->tableView()->separatorColor()), "797979");
  auto again = std::dynamic_pointer_cast<QVBookmarkSectionHeaderView>(
      list->tableView()->headerViewForSection(0));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(hexOfColor(again->bottomLine()->backgroundColor()), "797979");
  EXPECT_EQ(hexOfColor(again->titleLabel()->textColor()), "ffffff");

  // The book holds only a bookmark, so the list of notes is empty and shows its empty view, whose
  // texts differ from those of the bookmark list.
  auto notes = showList(true);
  EXPECT_EQ(notes->emptyTitleLabel()->text().utf8(), "您还没有添加笔记");
  EXPECT_EQ(hexOfColor(notes->emptyHintLabel()->textColor()), "696864");
  notes->setIsNightMode(true);
  notes->reloadData();
  EXPECT_EQ(hexOfColor(notes->emptyTitleLabel()->textColor()), "ffffff");
  EXPECT_EQ(hexOfColor(notes->emptyHintLabel()->textColor()), "aaaaaa");
}

TEST_F(ListTest, WithoutADelegateTheMenuDeletesNothing) {
  saveMark(kBook, {.chapter = 1, .start = 10});
  auto list = showList(false, /*withDelegate=*/false);
  // The menu still opens and the delete item can be tapped, but with no delegate both the stored
  // row and the listed one stay.
  pressRow(*list, {0, 0});
  ASSERT_TRUE(tapMenuItem(pf::String("删除")));
  settle();
  EXPECT_NE(storedMark(kBook, 1, 10), nullptr);
  EXPECT_EQ(list->bookmarks().size(), 1u);
}

}  // namespace

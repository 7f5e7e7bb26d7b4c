// The side panel over a real page controller: the catalogue and the mark
// lists take the reader to the pages they name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/qv_parser_operation.h"
#include "kernel/qv_render_operation.h"
#include "kernel/typeset_test_books.h"
#include "model/ebook_test_support.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/core/format.h"
#include "platform/testing/ui_test.h"
#include "reader/marks/marks_reader_host_test_support.h"
#include "reader/marks/qv_bookmark_cell.h"

namespace {

using pf::Ref;
using pf::ui::IndexPath;

constexpr double kBound = 120.0;
// The opened book and the note saved by hand both carry this id, which is what ties the note to
// the book.
constexpr const char* kBookId = "book-1";

class MarksReaderTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerModelClasses();
    // A skip here leaves SetUp before the tables are made, but googletest still runs TearDown,
    // which therefore has to cope with a null host_.
    if (!kernel_test::installSmallPageStyle()) GTEST_SKIP() << "no Chinese face installed";
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    QVDatabaseManager::defaultManager()->createQVClickTable();
  }

  void TearDown() override {
    // The host goes first, so that the fixture no longer holds the controller while the work is
    // wound down. The queues and the default page style are reached through static calls and
    // outlive a test, so the work is cancelled and settled before the style is taken away.
    host_ = nullptr;
    QVRenderOperation::waitForPendingAdditions();
    QVRenderOperation::workingQueue()->cancelAllOperations();
    QVParserOperation::cancelAllTasks();
    EXPECT_TRUE(settle(kBound));
    QVKernel::setDefaultPageStyle(nullptr);
    UiTest::TearDown();
  }

  bool settleAll() {
    // Comes before settle() so that additions still under way are not missed by it.
    QVRenderOperation::waitForPendingAdditions();
    return settle(kBound);
  }

  // Opens the book at its first page and counts it.
  void open(const std::string& path, int32_t type = 1) {
    // The helpers return void because the ASSERT macros need that. A failed ASSERT leaves only the
    // helper, not the test that called it.
    auto book = ebook_test::downloadedStoreReadBook(kBookId, path, type);
    book->setName("论语");
    host_ = pf::make<MarksReaderHost>(&MarksReaderHost::initWithBook_window, book, window());
    ASSERT_NE(host_, nullptr);
    // gotoPageNumber() counts from 0, whereas the page numbers shown and compared in these tests
    // count from 1.
    host_->controller()->gotoPageNumber(0);
    host_->countPages();
    ASSERT_TRUE(settleAll());
    ASSERT_TRUE(host_->controller()->isPageCountKnown());
  }

  Ref<QVReaderCategoryViewController> catalogue() const { return host_->panel()->categoryView(); }

  // Taps row `row` of a table, scrolled into the middle first.
  void tapRow(pf::ui::TableView& table, IndexPath path) {
    table.scrollToRowAtIndexPath_atScrollPosition_animated(path, pf::ui::TableViewScrollPosition::Middle,
                                                           false);
    table.layoutIfNeeded();
    // The row's rectangle is in the table's own coordinates, which move with scrolling; converting
    // to a null view gives the window coordinates for the tap.
    const pf::Rect r = table.convertRect_toView(table.rectForRowAtIndexPath(path), nullptr);
    // A row at (0, 100) that is 44 high is tapped at (40, 122).
    tap({r.minX() + 40, r.minY() + r.height() / 2});
    ASSERT_TRUE(settleAll());
  }

  // The catalogue's row k, chosen with the panel open, shows entry k's page.
  void expectRowShowsItsEntry(size_t k) {
    SCOPED_TRACE(k);
    host_->open();
    ASSERT_TRUE(settleAll());
    const auto entries = catalogue()->outlines();
    ASSERT_LT(k, entries.size());
    const auto& entry = entries[k];
    // A row far down the list has no cell until it is scrolled into view and laid out, so both
    // happen before the cell is asked for.
    auto cell = [&] {
      catalogue()->tableView()->scrollToRowAtIndexPath_atScrollPosition_animated(
          IndexPath{0, int64_t(k)}, pf::ui::TableViewScrollPosition::Middle, false);
      catalogue()->tableView()->layoutIfNeeded();
      return catalogue()->tableView()->cellForRowAtIndexPath({0, int64_t(k)});
    }();
    ASSERT_NE(cell, nullptr);
    // startPageCount() is the number of pages before the entry: with 12 pages before it, the row
    // must show "13".
    const std::string number = pf::format("%u", entry->startPageCount() + 1);
    EXPECT_EQ(cell->textLabel()->text().utf8(), entry->text());
    EXPECT_EQ(cell->detailTextLabel()->text().utf8(), number);

    tapRow(*catalogue()->tableView(), {0, int64_t(k)});
    EXPECT_FALSE(host_->isOpen());
    ASSERT_FALSE(host_->chosenOutlines.empty());
    // Compares the references, so it must be the very object from the list and not another outline
    // with the same text.
    EXPECT_EQ(host_->chosenOutlines.back(), entry);
    auto page = host_->currentPage();
    ASSERT_NE(page, nullptr);
    auto chapter = host_->controller()->chapterForPageView(page);
    ASSERT_NE(chapter, nullptr);
    EXPECT_EQ(chapter->text(), entry->text());
    EXPECT_EQ(host_->controller()->pageNumForPageView(page), int32_t(entry->startPageCount() + 1));
    // Comparing one character more than the number takes in the slash: "13/" passes and "130/"
    // does not. The total after the slash is not checked here.
    EXPECT_EQ(page->pageNumLabel()->text().utf8().substr(0, number.size() + 1), number + "/");
    // The catalogue now marks that entry as the current one.
    EXPECT_EQ(catalogue()->curChapterIndex(), k);
  }

  Ref<MarksReaderHost> host_;
};

TEST_F(MarksReaderTest, CatalogueRowsOfTheSampleBookShowTheirEntriesPages) {
  // The steps of open() are written out here because open() settles the count before it returns,
  // and this test has to look at the catalogue while counting is still going on.
  auto book = ebook_test::downloadedStoreReadBook(kBookId, QV_SOURCE_DIR "/resources/books/lunyu.epub");
  book->setName("论语");
  host_ = pf::make<MarksReaderHost>(&MarksReaderHost::initWithBook_window, book, window());
  ASSERT_NE(host_, nullptr);
  host_->controller()->gotoPageNumber(0);
  // While the pages are being counted the catalogue shows no numbers.
  host_->countPages();
  // Nothing may settle between countPages() and the end of the loop below, or the numbers would
  // already be there.
  ASSERT_TRUE(catalogue()->isCaculating());
  host_->open();
  catalogue()->tableView()->layoutIfNeeded();
  const size_t rows = catalogue()->outlines().size();
  ASSERT_EQ(rows, 5u);
  for (size_t k = 0; k < rows; ++k) {
    auto cell = catalogue()->tableView()->cellForRowAtIndexPath({0, int64_t(k)});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->detailTextLabel()->text().utf8(), "") << k;
  }
  ASSERT_TRUE(settleAll());
  ASSERT_TRUE(host_->controller()->isPageCountKnown());
  EXPECT_FALSE(catalogue()->isCaculating());
  host_->closeLeftView();

  // Jumps both forwards and backwards; row 0 comes last, when the reader has already been
  // elsewhere.
  for (size_t k : {4u, 1u, 3u, 2u, 0u}) expectRowShowsItsEntry(k);
}

TEST_F(MarksReaderTest, CatalogueRowsOfABookOf460EntriesShowTheirEntriesPages) {
  open(writeCatalogueBook(home() + "/books/sections", 460));
  ASSERT_EQ(catalogue()->outlines().size(), 460u);
  // Each entry has a file of its own that fills less than a page, so entries and pages match one
  // to one: row 300 must show page 301. The rows tried include both ends of the list.
  EXPECT_EQ(host_->controller()->pageCount(), 460u);
  for (size_t k : {300u, 0u, 1u, 229u, 459u}) expectRowShowsItsEntry(k);
}

TEST_F(MarksReaderTest, AMarkRowShowsItsPage) {
  open(QV_SOURCE_DIR "/resources/books/lunyu.epub");
  auto controller = host_->controller();
  // gotoPageNumber(7) below needs an eighth page.
  ASSERT_GE(controller->pageCount(), 8u);

  // A bookmark on the sixth page, a note on the eighth.
  controller->gotoPageNumber(5);
  ASSERT_TRUE(settleAll());
  ASSERT_TRUE(controller->addBookmarkForCurPage());
  controller->gotoPageNumber(7);
  ASSERT_TRUE(settleAll());
  auto eighth = host_->currentPage();
  ASSERT_NE(eighth, nullptr);
  auto note = pf::make<QVBookMark>();
  note->setBookId(kBookId);
  note->setType(QVBookMark::kTypeNote);
  note->setChapterIndex(int32_t(eighth->page()->outline()->outlineIndex()));
  // Starts two elements into the page and ends at six, away from the page's first element: a page
  // that starts at 500 gives a note from 502 to 506.
  note->setElementStartIndex(eighth->page()->startElementIndex() + 2);
  note->setElementEndIndex(eighth->page()->startElementIndex() + 6);
  note->setText("温故而知新");
  note->setNoteText("可以为师矣");
  note->setAddTime(kStartTime);
  ASSERT_TRUE(note->saveToDatabase());
  // Back to the first page, so that the tap on a row has to move the reader to reach page 6 or 8.
  controller->gotoPageNumber(0);
  ASSERT_TRUE(settleAll());

  struct Case {
    uint32_t tab;
    int32_t page;
  };
  // Tab 1 is the bookmark list and tab 2 the note list; the second number is the page counted from
  // 1, so 6 and 8 stand for gotoPageNumber(5) and (7).
  for (const Case c : {Case{1, 6}, Case{2, 8}}) {
    SCOPED_TRACE(c.tab);
    host_->open();
    host_->panel()->topBtnClicked(host_->panel()->topButtons()[c.tab].get());
    ASSERT_TRUE(settleAll());
    auto list = c.tab == 1 ? host_->panel()->bookmarkView() : host_->panel()->noteView();
    // Two marks are stored, so a single row in each list also shows that the two kinds are kept
    // apart.
    ASSERT_EQ(list->bookmarks().size(), 1u);
    list->tableView()->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<QVBookmarkCell>(
        list->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->pageNumLabel()->text().utf8(), std::to_string(c.page));
    // The chapter's name was looked up and kept in the row.
    EXPECT_FALSE(list->bookmarks()[0]->chapterName().isEmpty());

    tapRow(*list->tableView(), {0, 0});
    EXPECT_FALSE(host_->isOpen());
    auto page = host_->currentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(controller->pageNumForPageView(page), c.page);
    const auto& mark = list->bookmarks()[0];
    // The mark's first element must lie between the page's first and last element, both included.
    EXPECT_LE(page->page()->startElementIndex(), mark->elementStartIndex());
    EXPECT_GE(page->page()->endElementIndex(), mark->elementStartIndex());
  }
}

TEST_F(MarksReaderTest, ASamplesMissingChaptersAreGreyLockedAndStillChosen) {
  open(writeSampleBook(home() + "/books/sample"), /*type=*/0);
  const auto entries = catalogue()->outlines();
  ASSERT_EQ(entries.size(), 10u);
  host_->open();
  ASSERT_TRUE(settleAll());
  auto table = catalogue()->tableView();
  for (size_t k = 0; k < entries.size(); ++k) {
    SCOPED_TRACE(k);
    table->scrollToRowAtIndexPath_atScrollPosition_animated({0, int64_t(k)},
                                                           pf::ui::TableViewScrollPosition::Middle, false);
    table->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<QVReaderCategoryCell>(table->cellForRowAtIndexPath({0, int64_t(k)}));
    ASSERT_NE(cell, nullptr);
    // Rows 0 to 5 are the four chapters with files and their two nested entries; rows 6 to 9 are
    // the chapters without a file.
    const bool missing = k >= 6;
    EXPECT_EQ(entries[k]->isExist(), !missing);
    // The icon is asked for only when the cell has one; a row that exists may have no icon or a
    // hidden one.
    EXPECT_EQ(cell->hasLockIcon() && !cell->lockIcon()->isHidden(), missing);
    if (missing) {
      EXPECT_EQ(cell->detailTextLabel()->text().utf8(), "");
      const auto c = cell->textLabel()->textColor();
      // 0x9c is 156, so the red part should be about 0.612. Only red is compared.
      EXPECT_NEAR(c->red(), 0x9c / 255.0, 1e-3);
    } else {
      EXPECT_NE(cell->detailTextLabel()->text().utf8(), "");
    }
  }
  // Row 8 is the seventh chapter, one without a file. The choice is still reported, but it leads
  // to the ending page, so expectRowShowsItsEntry(), which needs a current page, does not fit
  // here.
  tapRow(*table, {0, 8});
  ASSERT_EQ(host_->chosenOutlines.size(), 1u);
  EXPECT_EQ(host_->chosenOutlines[0], entries[8]);
  EXPECT_TRUE(host_->controller()->isCurrentEndingPageView());
}

}  // namespace

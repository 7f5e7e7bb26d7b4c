// The cloud shelf's rows: their layout by style, and the download overlay
// following a handler whose values come from a download's own thread.
#include "cloud/qv_bs_table_view_cell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "cloud/qv_bs_cloud_book_helper.h"
#include "platform/testing/ui_test.h"

namespace {

using pf::makeRect;

// Drives cells built by tableViewCellForStyle and sets progress from a second thread. A test sets
// a value, runs settle(), then compares the text look() makes of the cell.
class CloudCellTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A fixed line height keeps the figures independent of the fonts installed.
    QVBSCloudBookHelper::setSingleLineHeightMeasurer([](float size) { return size + 3; });
  }
  // The measurer is set through a static function and would outlive the test, so it is taken out
  // here, also when a test put in its own.
  void TearDown() override {
    QVBSCloudBookHelper::setSingleLineHeightMeasurer(nullptr);
    UiTest::TearDown();
  }
  pf::Ref<QVBSTableViewCell> shownCell(int style = QVBSTableViewCell::kStyleBuy) {
    auto cell = QVBSTableViewCell::tableViewCellForStyle(style);
    // The width stays as the cell was made; only the height is set to that of a row in a list.
    cell->setFrame(makeRect(0, 0, cell->frame().width(), QVBSTableViewCell::cellHeight()));
    window()->addSubview(cell);
    return cell;
  }
  static pf::Ref<QVDownloadHandler> handler() { return pf::make<QVDownloadHandler>(); }
  static void setOnDownloadThread(const pf::Ref<QVDownloadHandler>& h, float value) {
    // After the join the handler has the value, but the cell shows it only once the main thread
    // has run, so callers settle() before they look.
    std::thread([h, value] { h->setDownloadProgress(value); }).join();
  }
  // A downloading row as its list fills it: overlay up, progress look.
  pf::Ref<QVBSTableViewCell> downloadingCell(const pf::Ref<QVDownloadHandler>& h) {
    auto cell = shownCell();
    cell->addLoadingView();
    cell->resumeDownload();
    // A start value that no case sends: a cell that ignored what it was sent still reads "progress
    // 0.20".
    cell->setDownloadProgress(0.2f);
    cell->setHandler(h);
    return cell;
  }
  static std::string look(const QVBSTableViewCell& cell) {
    const auto& overlay = cell.loadingProgressView();
    // With the overlay hidden the text says nothing of the observation, so tests check
    // isObservingProgress() as well.
    if (overlay->isHidden()) return cell.undownloadView()->isHidden() ? "hidden, no badge" : "hidden";
    char text[64];
    // Two decimals let float values be compared as text: 0.5f on a cell with its handler cleared
    // reads "progress 0.50, not observing".
    std::snprintf(text, sizeof text, "%s %.2f%s", overlay->isPause() ? "paused" : "progress",
                  overlay->circleProgressView()->progress(), cell.isObservingProgress() ? "" : ", not observing");
    return text;
  }
};

TEST_F(CloudCellTest, StylesAndLayout) {
  struct Case {
    int style;
    const char* cls;
    const char* identifier;
  };
  for (const Case& c : {Case{0, "QVBSBuyTableViewCell", "cloudBuyCellReuseIdentifier"},
                        Case{1, "QVBSBorrowTableViewCell", "cloudBorrowCellReuseIdentifier"},
                        Case{2, "QVBSAppStoreCell", "cloudAppStoreCellReuseIdentifier"},
                        Case{3, "QVBSSearchBorrowCell", "cloudSearchBorrrowCellReuseIdentifier"}}) {
    auto cell = QVBSTableViewCell::tableViewCellForStyle(c.style);
    // ASSERT, since the lines below dereference the cell.
    ASSERT_NE(cell, nullptr) << c.style;
    EXPECT_EQ(cell->className(), c.cls);
    EXPECT_EQ(cell->reuseIdentifier(), c.identifier);
    EXPECT_EQ(cell->bookCoverView()->frame(), makeRect(15, 15, 56, 80));
    EXPECT_EQ(cell->loadingProgressView()->frame(), makeRect(0, 0, 56, 80));
    EXPECT_TRUE(cell->loadingProgressView()->isHidden());
    EXPECT_EQ(cell->tagView() != nullptr, c.style == 0) << c.style;
    EXPECT_EQ(cell->buyButton() != nullptr, c.style == 1) << c.style;
    EXPECT_EQ(cell->expiredTimeLabel() != nullptr, c.style == 1 || c.style == 3) << c.style;
    EXPECT_EQ(cell->syncLabel() != nullptr, c.style == 2) << c.style;
  }
  EXPECT_EQ(QVBSTableViewCell::tableViewCellForStyle(4), nullptr);
  EXPECT_EQ(QVBSTableViewCell::tableViewCellForStyle(-1), nullptr);
  EXPECT_EQ(QVBSTableViewCell::cellHeight(), 110);

  auto bought = QVBSTableViewCell::tableViewCellForStyle(0);
  const double w = bought->contentView()->frame().width();
  // The texts start at 81, 10 points past the cover's right edge (15 + 56 = 71), and end 15 before
  // the row's edge: 81 + (w - 96) = w - 15. With the fixed measurer a 12-point line is 15 high, so
  // the description's 30 holds two lines.
  EXPECT_EQ(bought->bookNameLabel()->frame(), makeRect(81, 15, w - 96, 17));
  EXPECT_EQ(bought->bookAuthorLabel()->frame(), makeRect(81, 36, 100, 15));
  EXPECT_EQ(bought->bookDescriptionLabel()->frame(), makeRect(81, 55, w - 96, 30));
  EXPECT_EQ(bought->tagView()->frame(), makeRect(0, 69, 23, 11));
  EXPECT_EQ(bought->separatorView()->frame(), makeRect(15, 109.5, w - 30, 0.5));

  auto borrowed = QVBSTableViewCell::tableViewCellForStyle(1);
  // 80 points (kNarrowing) less than in the bought row: the text ends at 81 + w - 176 = w - 95,
  // which leaves 20 points before the button at w - 75.
  EXPECT_EQ(borrowed->bookNameLabel()->frame().width(), w - 176);
  EXPECT_EQ(borrowed->bookDescriptionLabel()->frame().width(), w - 176);
  // The button ends 15 points before the right edge, centred in the row.
  EXPECT_EQ(borrowed->buyButton()->frame(), makeRect(w - 75, 42.5, 60, 25));
  EXPECT_EQ(borrowed->buyButton()->titleForState(pf::ui::ControlStateNormal), pf::String("购买"));
  EXPECT_EQ(borrowed->expiredTimeLabel()->frame(), makeRect(81, 89, w - 96, 13));
  auto search = QVBSTableViewCell::tableViewCellForStyle(3);
  // A search row shows the time left but has no buy button, so its title keeps the full width.
  EXPECT_EQ(search->bookNameLabel()->frame().width(), w - 96);
}

// With a font whose lines are tall (the CJK face the program draws with),
// the time left still sits above the row's separator and below the
// description, which gives up a line for it.
TEST_F(CloudCellTest, TheTimeLeftKeepsOffTheSeparatorWithTallLines) {
  // Set before the cells are made, since a cell lays itself out only once. A 12-point line now
  // takes 18 points, so two lines of description would need 36 instead of 30.
  QVBSCloudBookHelper::setSingleLineHeightMeasurer([](float size) { return std::ceil(size * 1.5); });
  for (int style : {int(QVBSTableViewCell::kStyleBorrow), 3}) {
    SCOPED_TRACE(style);
    auto cell = QVBSTableViewCell::tableViewCellForStyle(style);
    const pf::Rect time = cell->expiredTimeLabel()->frame();
    const pf::Rect description = cell->bookDescriptionLabel()->frame();
    // The separator starts at 109.5, so the time left has to end at 107.5 or higher.
    EXPECT_LE(time.maxY(), cell->separatorView()->frame().minY() - 2);
    EXPECT_LE(description.maxY(), time.minY());
    EXPECT_GE(cell->bookDescriptionLabel()->numberOfLines(), 1);
    EXPECT_GE(description.height(), std::ceil(12 * 1.5)) << "one whole line of description";
  }
}

TEST_F(CloudCellTest, TheBuyButtonTellsTheDelegate) {
  struct Heard : QVBSTableViewCellDelegate {
    void didClickedBuyButtonWithCell(QVBSTableViewCell& cell) override { cells.push_back(&cell); }
    std::vector<QVBSTableViewCell*> cells;
  };
  // The cell keeps only a weak reference to its delegate; this one keeps it alive for the test.
  auto heard = std::make_shared<Heard>();
  auto cell = shownCell(QVBSTableViewCell::kStyleBorrow);
  // Pressed before there is a delegate: it must do no harm, and the single entry expected below
  // shows that it was not counted.
  cell->buyButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  cell->setDelegate(heard);
  cell->buyButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  EXPECT_EQ(heard->cells, std::vector<QVBSTableViewCell*>{cell.get()});
}

TEST_F(CloudCellTest, ProgressValuesFromTheDownloadThread) {
  struct Case {
    float value;
    const char* look;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{0.45f, "progress 0.45"},
                        // Complete: the overlay and the badge go, the handler is no longer heard.
                        Case{1.0f, "hidden, no badge"},
                        // Paused or failed: the pause look, the download not finished.
                        Case{QVDownloadHandler::kProgressStopped, "paused 0.00"},
                        Case{nan, "progress 0.20"},
                        Case{1.5f, "progress 0.20"},
                        Case{-1, "progress 0.20"}}) {
    // A new handler and cell for each value, since 1.0 ends the observation and would leave the
    // next case unheard.
    auto h = handler();
    auto cell = downloadingCell(h);
    setOnDownloadThread(h, c.value);
    ASSERT_TRUE(settle());
    EXPECT_EQ(look(*cell), c.look) << c.value;
    // NaN compares unequal to 1.0, so its row too expects the observation to go on. After a stop
    // it also goes on, so a resumed download is heard again.
    EXPECT_EQ(cell->isObservingProgress(), c.value != 1.0f) << c.value;
  }
}

TEST_F(CloudCellTest, AFinishedDownloadIsNoLongerHeard) {
  auto h = handler();
  auto cell = downloadingCell(h);
  setOnDownloadThread(h, 1.0f);
  ASSERT_TRUE(settle());
  EXPECT_EQ(cell->handler(), nullptr);
  // Brings the overlay back so that look() reads the ring. It still stands at 1.00; had the 0.3
  // been heard, it would read 0.30.
  cell->addLoadingView();
  setOnDownloadThread(h, 0.3f);
  ASSERT_TRUE(settle());
  EXPECT_EQ(look(*cell), "progress 1.00, not observing");
}

TEST_F(CloudCellTest, TheSameHandlerTwiceIsObservedOnce) {
  auto h = handler();
  auto cell = downloadingCell(h);
  cell->setHandler(h);
  EXPECT_EQ(cell->handler(), h);
  setOnDownloadThread(h, 0.5f);
  ASSERT_TRUE(settle());
  EXPECT_EQ(look(*cell), "progress 0.50");
  // One clear has to undo both setHandler calls: an observation left over from the second would
  // draw the 0.7 below.
  cell->clearProgressObservers();
  EXPECT_FALSE(cell->isObservingProgress());
  setOnDownloadThread(h, 0.7f);
  ASSERT_TRUE(settle());
  EXPECT_EQ(look(*cell), "progress 0.50, not observing");
  // Nil observes nothing.
  cell->setHandler(nullptr);
  EXPECT_FALSE(cell->isObservingProgress());
}

// Also meant for the ThreadSanitizer build: a download keeps changing its
// progress while the list reuses the cell for another book.
TEST_F(CloudCellTest, AReusedCellIgnoresItsOldHandler) {
  auto old = handler();
  auto cell = downloadingCell(old);
  cell->setEBook(QVEBook::buildEbook());
  std::atomic<bool> started{false};
  std::atomic<bool> stop{false};
  std::thread download([&] {
    for (int i = 0; i < 20000 && !stop.load(); ++i) {
      // Runs from 0.01 to 0.99 and starts over (i = 98 gives 0.99, i = 99 gives 0.01). It never
      // reaches 1.0, which would end the observation by itself and leave the reuse nothing to
      // stop.
      old->setDownloadProgress(static_cast<float>(i % 99 + 1) / 100);
      started.store(true);
    }
  });
  while (!started.load()) std::this_thread::yield();
  // At least one value has been set by now, so changes from the old handler may still be on their
  // way to the main thread.
  cell->prepareForReuse();
  // EXPECT rather than ASSERT until the join: an early return would destroy a running std::thread,
  // which ends the process.
  EXPECT_EQ(cell->eBook(), nullptr);
  EXPECT_EQ(look(*cell), "hidden");
  EXPECT_FALSE(cell->isObservingProgress());
  auto current = handler();
  cell->addLoadingView();
  cell->resumeDownload();
  cell->setDownloadProgress(0.1f);
  cell->setHandler(current);
  stop.store(true);
  download.join();
  // Settled only after the join, so whatever the old handler still had queued has arrived before
  // the cell is looked at.
  ASSERT_TRUE(settle());
  EXPECT_EQ(look(*cell), "progress 0.10");
  // The new handler has to be heard still: dropping the old one's late values must not cut off its
  // successor.
  setOnDownloadThread(current, 0.6f);
  ASSERT_TRUE(settle());
  EXPECT_EQ(look(*cell), "progress 0.60");
}

}  // namespace

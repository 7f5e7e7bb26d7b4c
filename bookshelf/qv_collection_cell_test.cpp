/*
 * Puts single-book shelf cells into a test window and checks what they show: cover art, title,
 * loan time, reading bar, download overlay, edit mode and the state after reuse. The fixture adds
 * a plain grid view to the window; shelfCell wraps a book built from a BookSpec, gives it to a
 * cell and forces layout, and the tests then read the cell's subviews back. Progress changes are
 * made on separate threads and reach the cell only when settle() lets the main loop run, so those
 * tests set, settle and then check.
 */
#include "bookshelf/qv_collection_cell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/bookshelf_test_support.h"
#include "platform/runtime/main_loop.h"
#include "platform/testing/ui_test.h"
#include "reader/pdf/qv_pdf_cover.h"

namespace {

using bookshelf_test::BookSpec;
using bookshelf_test::makeBook;
using bookshelf_test::Recorder;
using bookshelf_test::showsKey;
using pf::makeRect;

// In seconds, the unit of the timeIntervalSince1970 values it is added to and taken from.
constexpr double kHour = 3600;

class QVCollectionCellTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerBookshelfClasses();
    // The grid fills the window, so a cell's frame in the grid can also be read as the window
    // coordinates that the taps use.
    grid_ = pf::ui::View::viewWithFrame(window()->bounds());
    window()->addSubview(grid_);
  }
  // A cell of the shelf's size at (20, 100) of the window.
  pf::Ref<QVCollectionCell> shelfCell(const pf::Ref<QVEBook>& book) {
    // At 97 by 206 the cover comes out as 84 by 120: 6.5 is left free on either side and 86 below.
    // The frames expected throughout these tests rest on this size.
    auto cell = QVCollectionCell::cellWithFrame(makeRect(20, 100, 97, 206));
    grid_->addSubview(cell);
    cell->updateViewWithEBook(QVBSBook::bsBookWithEBook(book));
    // Layout is forced at once, so that a test can read frames and texts without running the main
    // loop first.
    cell->layoutIfNeeded();
    return cell;
  }
  static pf::Ref<QVDownloadHandler> handler() { return pf::make<QVDownloadHandler>(); }
  // An empty result means that no percentage is on screen: a missing label and a label taken out
  // of its superview count the same, whatever text the latter still holds.
  static std::string percentShown(const QVCollectionCell& cell) {
    const auto& label = cell.percentLabel();
    return label && label->superview() ? label->text().utf8() : "";
  }
  static bool onScreen(const pf::Ref<pf::ui::View>& view) { return view && view->superview() != nullptr; }
  // Sets the handler's progress on a thread of its own, as a download does.
  static void setOnDownloadThread(const pf::Ref<QVDownloadHandler>& h, float value) {
    // After the join the value is set, but its delivery to the cell still waits in the main loop.
    // A test can therefore look at the cell before and after settle().
    std::thread([h, value] { h->setDownloadProgress(value); }).join();
  }

  pf::Ref<pf::ui::View> grid_;
};

// The display through a download's life, each change coming from a thread of
// the download's own.
TEST_F(QVCollectionCellTest, DownloadDisplayFollowsItsHandler) {
  auto book = makeBook({.downloadProgress = 0});
  auto cell = shelfCell(book);
  cell->setDownloadProgress();
  ASSERT_TRUE(onScreen(cell->downloadView()));
  EXPECT_EQ(cell->downloadView()->frame(), makeRect(6.5, 0, 84, 120));
  // The ring is 42 wide and centred on the 84 by 120 overlay: (84 - 42) / 2 = 21 and (120 - 42) /
  // 2 = 39.
  EXPECT_EQ(cell->progressView()->frame(), makeRect(21, 39, 42, 42));
  EXPECT_TRUE(cell->progressView()->progressLabel()->isHidden()) << "the ring's own percentage is off";
  EXPECT_EQ(percentShown(*cell), "0%");
  auto h = handler();
  cell->setHandler(h);

  setOnDownloadThread(h, 0.45f);
  EXPECT_EQ(percentShown(*cell), "0%") << "nothing changes off the main thread";
  ASSERT_TRUE(settle());
  EXPECT_EQ(percentShown(*cell), "45%");
  EXPECT_FLOAT_EQ(cell->progressView()->progress(), 0.45f);
  // A delivered fraction is also written to the book, which is what lets the display be rebuilt
  // from the book after the pause below.
  EXPECT_FLOAT_EQ(book->downloadProgress(), 0.45f);

  // A pause: the pause mark in place of the percentage, the ring as it was.
  setOnDownloadThread(h, QVDownloadHandler::kProgressStopped);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(cell->isPaused());
  EXPECT_TRUE(onScreen(cell->pauseImage()));
  // The mark is centred on the cover in the cell's coordinates: 6.5 + 42 - 4 = 44.5 and 60 - 6 =
  // 54.
  EXPECT_EQ(cell->pauseImage()->frame(), makeRect(44.5, 54, 8, 12));
  EXPECT_EQ(percentShown(*cell), "");
  EXPECT_FLOAT_EQ(cell->progressView()->progress(), 0.45f);
  EXPECT_FLOAT_EQ(book->downloadProgress(), 0.45f) << "the pause is no fraction of the book";
  // Values above 1 other than the pause change nothing.
  setOnDownloadThread(h, 5);
  ASSERT_TRUE(settle());
  EXPECT_FLOAT_EQ(book->downloadProgress(), 0.45f);

  // Resumed: the screen builds the display again; it shows the stored 45%.
  cell->setDownloadProgress();
  EXPECT_FALSE(onScreen(cell->pauseImage()));
  EXPECT_EQ(percentShown(*cell), "45%");

  // Complete: the overlay leaves and the handler is no longer heard.
  setOnDownloadThread(h, 1.0f);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(onScreen(cell->downloadView()));
  EXPECT_EQ(percentShown(*cell), "");
  // Reaching 1.0 makes the cell let go of the handler, so the 0.3 sent next finds no listener and
  // the book stays at 1.0.
  EXPECT_EQ(cell->handler(), nullptr);
  setOnDownloadThread(h, 0.3f);
  ASSERT_TRUE(settle());
  EXPECT_FLOAT_EQ(book->downloadProgress(), 1.0f);

  // A later download of the book on the same cell is shown and heard again.
  book->setDownloadProgress(0);
  cell->setDownloadProgress();
  EXPECT_TRUE(onScreen(cell->downloadView()));
  auto later = handler();
  cell->setHandler(later);
  setOnDownloadThread(later, 0.2f);
  ASSERT_TRUE(settle());
  EXPECT_EQ(percentShown(*cell), "20%");
}

// Counts the deliveries waiting in the main loop to find out how many observations a handler has,
// which the cell's display alone could not tell: two equal deliveries would look like one.
TEST_F(QVCollectionCellTest, AHandlerIsObservedOnceAndReplacedByAnother) {
  auto cell = shelfCell(makeBook({.downloadProgress = 0}));
  cell->setDownloadProgress();
  auto first = handler();
  auto second = handler();
  auto& loop = pf::MainLoop::main();
  // Each observation posts one delivery for a change made off the main thread.
  auto postsFor = [&](const pf::Ref<QVDownloadHandler>& h) {
    // The queue is emptied first, so that deliveries left from an earlier step are not counted.
    // Nothing runs the loop between the two counts below, so their difference is what this one
    // change posted.
    EXPECT_TRUE(settle());
    const size_t before = loop.pendingCount();
    setOnDownloadThread(h, 0.5f);
    return loop.pendingCount() - before;
  };
  cell->setHandler(first);
  // Setting the same handler again must not add a second observation; if it did, the next line
  // would count 2.
  cell->setHandler(first);
  EXPECT_EQ(postsFor(first), 1u);
  cell->setHandler(second);
  // The replaced handler must post nothing, which shows that the cell stopped observing it and
  // does not merely ignore what it sends.
  EXPECT_EQ(postsFor(first), 0u);
  EXPECT_EQ(postsFor(second), 1u);
  cell->clearProgressObservers();
  EXPECT_EQ(postsFor(second), 0u);
  EXPECT_EQ(cell->handler(), nullptr);
}

// Also meant for the ThreadSanitizer build: a download thread keeps changing
// the progress while the grid reuses one cell for another book and frees
// another cell that heard the same download.
TEST_F(QVCollectionCellTest, AReusedOrFreedCellIgnoresItsOldHandler) {
  // The three books start at different fractions, 0.2, 0.1 and 0.3, so a value written to the
  // wrong book or shown on the wrong cell can be told apart.
  auto first = makeBook({.name = "甲", .downloadProgress = 0.2f});
  auto second = makeBook({.name = "乙", .downloadProgress = 0.1f});
  auto cell = shelfCell(first);
  cell->setDownloadProgress();
  auto old = handler();
  cell->setHandler(old);
  auto doomed = shelfCell(makeBook({.name = "丙", .downloadProgress = 0.3f}));
  doomed->setDownloadProgress();
  doomed->setHandler(old);

  std::atomic<bool> started{false};
  std::atomic<bool> stop{false};
  std::thread download([&] {
    // The limit ends the thread even if stop is never set. The values run from 0.01 (i = 0) to
    // 0.99 (i = 98) and start over at i = 99, so they never reach 1, which would end the download
    // and drop the handler by itself.
    for (int i = 0; i < 20000 && !stop.load(); ++i) {
      old->setDownloadProgress(static_cast<float>(i % 99 + 1) / 100);
      // Set only after a change has been made, so the main thread, which waits for it, starts the
      // reuse with at least one old delivery already under way.
      started.store(true);
    }
  });
  while (!started.load()) std::this_thread::yield();
  // The main loop has not run since the thread started, so deliveries for the first book are still
  // queued here. They come up in the settle() below, when the cell already shows the second book.
  cell->prepareForReuse();
  cell->updateViewWithEBook(QVBSBook::bsBookWithEBook(second));
  cell->setDownloadProgress();
  auto current = handler();
  cell->setHandler(current);
  doomed->removeFromSuperview();
  pf::Weak<QVCollectionCell> freed = doomed;
  doomed.reset();
  // The test held the last owning reference, so an expired pointer shows that neither the handler
  // nor a queued delivery keeps the cell alive. A fatal check must not stand here: returning
  // before the join would destroy a joinable std::thread, which ends the process.
  EXPECT_TRUE(freed.expired());
  stop.store(true);
  // Joined before settling, so that no further delivery can be posted afterwards, and before the
  // locals that the thread captures by reference go out of scope.
  download.join();
  ASSERT_TRUE(settle());

  // 10% is the second book's own 0.1. The first book's unchanged 0.2 shows that the late
  // deliveries were not written to it either.
  EXPECT_EQ(percentShown(*cell), "10%");
  EXPECT_FLOAT_EQ(second->downloadProgress(), 0.1f);
  EXPECT_FLOAT_EQ(first->downloadProgress(), 0.2f);
  EXPECT_FLOAT_EQ(cell->progressView()->progress(), 0.1f);
  setOnDownloadThread(current, 0.6f);
  ASSERT_TRUE(settle());
  EXPECT_EQ(percentShown(*cell), "60%");
}

TEST_F(QVCollectionCellTest, PercentTextIsTheWholePerCent) {
  // Fractions are cut, not rounded (0.999 gives 99), and held between 0 and 100. As a float 0.57
  // lies slightly below 0.57, so cutting its exact hundredfold would give 56. NaN needs its own
  // handling, since converting it to an integer is undefined.
  const std::pair<float, const char*> cases[] = {
      {0, "0%"},       {0.45f, "45%"},  {0.57f, "57%"},   {0.999f, "99%"}, {1, "100%"},
      {0.0049f, "0%"}, {-0.2f, "0%"},   {3, "100%"},      {std::numeric_limits<float>::quiet_NaN(), "0%"}};
  for (auto [fraction, text] : cases) EXPECT_EQ(QVBSPercentText(fraction), text) << fraction;
}

// The cells' store book is the record a finished download leaves.
TEST_F(QVCollectionCellTest, TheFixturesStoreBookIsTheOneADownloadLeaves) {
  for (const int type : {0, 1, 2}) {
    bookshelf_test::BookSpec spec;
    spec.type = type;
    // Both records get the same name and type, so a difference can only come from the way the two
    // are built.
    EXPECT_EQ(ebook_test::kindColumns(*bookshelf_test::makeBook(spec)),
              ebook_test::kindColumns(*ebook_test::downloadedStoreBook(spec.name, type)));
  }
}

// What the cover, its tag and the kind mark show, by kind of book.
TEST_F(QVCollectionCellTest, CoverTagAndMarkByKindOfBook) {
  struct Case {
    const char* name;
    BookSpec spec;
    const char* cover;  // picture key, "" for none
    const char* tag;    // nullptr: no tag view at all; "": a tag view without picture
    const char* mark;   // "" for none
    bool titleOnCover;
  };
  // Fields a case leaves out take the BookSpec defaults, and those it names must follow the order
  // of their declaration. A loan created at time 0 began in 1970, hence the overdue mark.
  const Case cases[] = {
      {"preset", {.type = 1, .importType = -1, .cover = "QV_USER_1"}, "QV_USER_1", nullptr, "", false},
      {"store sample, cover on its way", {.type = 0, .cover = "http://127.0.0.1:9/c.png"}, "BOOKCOVER_84X120",
       nullptr, "IPHONE_BOOKSHELF_PREVIEW", false},
      {"store borrowed", {.type = 2, .borrowCreateTime = 0}, "BOOKCOVER_84X120", nullptr, "IPHONE_BOOKSHELF_OVERDUE",
       false},
      {"taken from a nearby shelf", {.type = 3}, "BOOKCOVER_84X120", nullptr, "IPHONE_BOOKSHELF_OTHER", false},
      {"imported TXT", {.type = 1, .importType = 1, .imported = 1}, "IPHONE_BOOKSHELF_TXT_BG", "IPHONE_BOOKSHELF_TXT",
       "", true},
      {"imported PDF", {.type = 1, .importType = 2, .imported = 1, .importPath = "manual.pdf"},
       "IPHONE_BOOKSHELF_TXT_BG", "IPHONE_BOOKSHELF_PDF", "", false},
      {"imported of another kind", {.type = 1, .importType = 7, .imported = 1}, "", "", "", false},
  };
  for (const auto& c : cases) {
    auto cell = shelfCell(makeBook(c.spec));
    const auto& cover = cell->coverImage();
    EXPECT_EQ(cover->frame(), makeRect(6.5, 0, 84, 120)) << c.name;
    if (*c.cover) {
      EXPECT_TRUE(showsKey(cover->image(), c.cover)) << c.name;
    } else {
      // An empty key is a check of its own: the cover view must be there and hold no picture.
      EXPECT_EQ(cover->image(), nullptr) << c.name;
    }
    if (c.tag == nullptr) {
      EXPECT_EQ(cell->typeImage(), nullptr) << c.name;
    } else {
      ASSERT_TRUE(cell->typeImage()) << c.name;
      // The tag sits in the cover's lower left corner: 120 - 13 = 107. The assertion before it is
      // fatal because the view is dereferenced from here on.
      EXPECT_EQ(cell->typeImage()->frame(), makeRect(6.5, 107, 33, 13)) << c.name;
      if (*c.tag) {
        EXPECT_TRUE(showsKey(cell->typeImage()->image(), c.tag)) << c.name;
      } else {
        EXPECT_EQ(cell->typeImage()->image(), nullptr) << c.name;
      }
    }
    // The mark starts 2 points left of the cover and 2 above it. Its view is there for every kind
    // of book; only its picture depends on the kind.
    EXPECT_EQ(cell->iconImage()->frame(), makeRect(4.5, -2, 45, 45)) << c.name;
    if (*c.mark) {
      EXPECT_TRUE(showsKey(cell->iconImage()->image(), c.mark)) << c.name;
    } else {
      EXPECT_EQ(cell->iconImage()->image(), nullptr) << c.name;
    }
    EXPECT_EQ(cell->nameLabel() != nullptr, c.titleOnCover) << c.name;
    if (c.titleOnCover) {
      EXPECT_EQ(cell->nameLabel()->superview(), cover.get()) << c.name;
      // The case with a title on its cover sets no name, so this text is the BookSpec default.
      EXPECT_EQ(cell->nameLabel()->text(), pf::String("论语")) << c.name;
    }
    // Each case places its cell at the same spot, so the old one is taken away before the next is
    // added.
    cell->removeFromSuperview();
  }
  auto pdf = shelfCell(makeBook({.importType = 2, .imported = 1, .importPath = "manual.pdf"}));
  // The cover view remembers which PDF it was asked for, so the request can be checked although
  // the table above sees only the placeholder.
  EXPECT_EQ(UIImageView_PDFCover::bookNameOf(*pdf->coverImage()), "manual.pdf");
}

TEST_F(QVCollectionCellTest, TitleReadingBarAndBorrowingTime) {
  // The loan cases count from this clock: a loan of 3 hours made 1 hour ago has 2 left, and one of
  // 1 hour made 3 hours ago ended 2 hours ago.
  const double now = pf::testing::PlatformTest::now().timeIntervalSince1970();
  struct Case {
    const char* name;
    BookSpec spec;
    bool twoLines;
    const char* expired;  // the borrowing-time text
    const char* mark;
  };
  const Case cases[] = {
      {"short title", {.name = "论语", .readProgress = 0.5f}, false, "", ""},
      {"long title", {.name = "一二三四五六七八九十十一", .readProgress = 1}, true, "", ""},
      {"borrowed, two hours left",
       {.type = 2, .borrowCreateTime = now - kHour, .borrowDuration = 3 * kHour}, false, "剩余2小时到期",
       "IPHONE_BOOKSHELF_BORROW"},
      {"borrowed, ended", {.type = 2, .borrowCreateTime = now - 3 * kHour, .borrowDuration = kHour}, false,
       "已过期", "IPHONE_BOOKSHELF_OVERDUE"},
      {"a damaged reading progress stays in its track", {.readProgress = 7}, false, "", ""},
  };
  for (const auto& c : cases) {
    auto cell = shelfCell(makeBook(c.spec));
    EXPECT_EQ(cell->readPercentView()->frame(), makeRect(6.5, 132, 84, 1)) << c.name;
    // Progress is capped at 1, so the damaged value 7 fills the 84-point track and goes no
    // further, while 0.5 gives a bar of 42.
    const double read = std::min(1.0, static_cast<double>(c.spec.readProgress));
    EXPECT_EQ(cell->readPercent()->frame(), makeRect(6.5, 132, 84 * read, 1)) << c.name;

    const pf::Rect title = cell->bookNameLabel()->frame();
    // Measures the title as the cell should: in the label's own font, at the cover's width and
    // with practically no limit on height.
    const double measured = QVUtility::sizeOfString_withFont_constaintSize(
                                pf::String(c.spec.name), cell->bookNameLabel()->font(), pf::Size{84, 1e9})
                                .height;
    // Confirms that the table's titles really wrap, or do not, in the font in use. Above 17 the
    // title gets a fixed height of 30, otherwise its measured height.
    EXPECT_EQ(measured > 17, c.twoLines) << c.name;
    EXPECT_EQ(title, makeRect(6.5, 143, 84, c.twoLines ? 30 : measured)) << c.name;
    EXPECT_EQ(cell->bookNameLabel()->text(), pf::String(c.spec.name)) << c.name;

    const auto& expired = cell->bookExpiredLabel();
    ASSERT_TRUE(expired) << c.name;
    EXPECT_EQ(expired->text().utf8(), c.expired) << c.name;
    if (c.spec.type == 2) {
      EXPECT_EQ(expired->frame(), makeRect(6.5, title.maxY() + 4, 84, 12)) << c.name;
    } else {
      // The label exists for every book, but only a loan (type 2) gives it a frame; for the others
      // it stays empty.
      EXPECT_EQ(expired->frame(), pf::Rect{}) << c.name;
    }
    // An empty mark means "not checked" here, unlike in the table of the test before, where it
    // means "no picture".
    if (*c.mark) {
      EXPECT_TRUE(showsKey(cell->iconImage()->image(), c.mark)) << c.name;
    }
    cell->removeFromSuperview();
  }
}

TEST_F(QVCollectionCellTest, DeleteButtonInEditModeAndTheGridOutsideIt) {
  auto recorder = pf::make<Recorder>();
  // The grid's tap, as the shelf keeps it: it leaves the touches to the
  // views under it.
  auto gridTap = pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(recorder, pf::ui::Action(&Recorder::gridTapped));
  gridTap->setCancelsTouchesInView(false);
  grid_->addGestureRecognizer(gridTap);
  auto cell = shelfCell(makeBook({}));
  cell->setDelegate(recorder);
  // The button is centred on the cover's upper left corner: 6.5 - 11 = -4.5 and 0 - 11 = -11.
  EXPECT_EQ(cell->deleteButton()->frame(), makeRect(-4.5, -11, 22, 22));
  EXPECT_EQ(cell->deleteButton()->superview(), cell.get()) << "on the cell, so that it may overhang";

  // Where the button overhangs the cell, and the cover's corner inside it.
  const pf::Point overhang{20, 93};
  // With the cell at (20, 100), the first point is (0, -7) in the cell, above its bounds, and this
  // one is (8, 3), on the cover. Both lie inside the button's frame.
  const pf::Point corner{28, 103};
  tap(corner);
  tap(overhang);
  advance(1);
  EXPECT_EQ(recorder->deletes, 0);
  EXPECT_EQ(recorder->gridTaps, 2) << "outside edit mode both reach the grid";

  cell->setEditing(true);
  // Lets the fade run out, so that the alphas are compared at their final values.
  advance(0.3);
  EXPECT_DOUBLE_EQ(cell->deleteButton()->alpha(), 1);
  EXPECT_DOUBLE_EQ(cell->selectedView()->alpha(), 1);
  EXPECT_DOUBLE_EQ(cell->selectedImageView()->alpha(), 1);
  EXPECT_TRUE(showsKey(cell->selectedImageView()->image(), "IPHONE_BOOKSHELF_UNSELECTED_BOOK"));
  tap(overhang);
  advance(1);
  EXPECT_EQ(recorder->deletes, 1);
  EXPECT_EQ(recorder->lastCell, cell.get());
  tap(corner);
  advance(1);
  EXPECT_EQ(recorder->deletes, 2);

  cell->setIsSelected(true);
  EXPECT_TRUE(showsKey(cell->selectedImageView()->image(), "IPHONE_BOOKSHELF_SELECTED_BOOK"));
  cell->setEditing(false);
  advance(0.3);
  // Leaving edit mode also clears the choice made in it.
  EXPECT_FALSE(cell->isSelected());
  EXPECT_DOUBLE_EQ(cell->deleteButton()->alpha(), 0);
  EXPECT_DOUBLE_EQ(cell->selectedView()->alpha(), 0);
  tap(overhang);
  advance(1);
  // The button is still in place at alpha 0, so the unchanged count shows that an invisible button
  // takes no touch.
  EXPECT_EQ(recorder->deletes, 2);
  // Outside edit mode the mark only records the choice.
  cell->setIsSelected(true);
  EXPECT_TRUE(cell->isSelected());
  EXPECT_TRUE(showsKey(cell->selectedImageView()->image(), "IPHONE_BOOKSHELF_SELECTED_BOOK"));
}

TEST_F(QVCollectionCellTest, ReuseForgetsTheBookItsMarksAndItsDownload) {
  auto recorder = pf::make<Recorder>();
  const double now = pf::testing::PlatformTest::now().timeIntervalSince1970();
  // A borrowed book that is also an imported TXT in mid-download brings out the optional views
  // together: tag, title on the cover, loan label, overlay and, once paused, the pause mark.
  auto borrowed = makeBook({.name = "借来的书", .type = 2, .importType = 1, .imported = 1,
                            .downloadProgress = 0.5f, .borrowCreateTime = now, .borrowDuration = 5 * kHour});
  auto cell = shelfCell(borrowed);
  cell->setDelegate(recorder);
  cell->setEditing(true);
  cell->setIsSelected(true);
  cell->setDownloadProgress();
  cell->setIsPaused(true);
  cell->setHandler(handler());
  cell->layoutIfNeeded();
  // Makes sure that the mark was there, or finding it gone after the reuse would prove nothing.
  ASSERT_TRUE(showsKey(cell->iconImage()->image(), "IPHONE_BOOKSHELF_BORROW"));

  cell->prepareForReuse();
  EXPECT_EQ(cell->bsBook(), nullptr);
  EXPECT_EQ(cell->delegate(), nullptr);
  EXPECT_EQ(cell->handler(), nullptr);
  EXPECT_FALSE(cell->editing());
  EXPECT_FALSE(cell->isSelected());
  EXPECT_FALSE(cell->isPaused());
  EXPECT_EQ(cell->coverImage()->image(), nullptr);
  EXPECT_EQ(cell->iconImage()->image(), nullptr);
  // These views must be dropped, not just emptied. The conversions give the labels, images and
  // plain views one type, so that a single list can hold them.
  for (const auto& gone : {pf::Ref<pf::ui::View>(cell->percentLabel()), cell->downloadView(),
                           pf::Ref<pf::ui::View>(cell->pauseImage()), pf::Ref<pf::ui::View>(cell->typeImage()),
                           pf::Ref<pf::ui::View>(cell->nameLabel()), pf::Ref<pf::ui::View>(cell->bookExpiredLabel())}) {
    EXPECT_EQ(gone, nullptr);
  }

  // The grid gives it a whole store book, chosen in edit mode: a chosen cell
  // keeps its mark through layout, so the borrow mark must not come back.
  cell->updateViewWithEBook(QVBSBook::bsBookWithEBook(makeBook({.name = "新书"})));
  cell->setEditing(true);
  cell->setIsSelected(true);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->iconImage()->image(), nullptr);
  // Layout has made the loan label anew, and it is empty because the new book is not borrowed.
  EXPECT_EQ(cell->bookExpiredLabel()->text(), pf::String(""));
}

}  // namespace

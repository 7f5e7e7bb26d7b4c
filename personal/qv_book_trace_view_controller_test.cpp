// The reading trace over the sample EPUB in the reading screen: opened from
// the footprint button and the last page, its rows, the jump back into the
// reader, the menu, sharing, the review form and the circle's animation.
#include "personal/qv_book_trace_view_controller.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "app/frame/frame_classes.h"
#include "app/screens/qv_neighbour_services.h"
#include "personal/personal_classes.h"
#include "platform/core/class_registry.h"
#include "platform/net/image_cache.h"
#include "platform/system/file_manager.h"
#include "platform/system/user_defaults.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "reader/screen/reader_screen_test_support.h"

namespace {

using pf::Ref;

// One id ties each test together: it names the opened book, the book of the stored marks, the row
// read back from the database and the user defaults key of a finished book. A mark stored under
// another id would not belong to the timeline that the tests open.
constexpr const char* kBookId = "10001";

// The review form stands in for the reviews subsystem's screen.
class ComposerScreen : public pf::ui::ViewController {
 public:
  // Same name as the one registered in SetUp, so an instance created through the class registry
  // reports the class that was asked for.
  std::string className() const override { return "QVBookReviewsSendViewController"; }
  // Both fields are registered by name in SetUp. The finished book test reads them back to see
  // which book and which source code the trace handed over.
  pf::String iProductId;
  int32_t iFrom = 0;
};

// Epoch seconds of a July 2014 day and hour on a UTC+8 clock. timegm reads the fields as UTC, so
// eight hours are taken off: july(5, 9) is 01:00 UTC on 5 July. An hour below 8 falls on the
// previous UTC day, which matters where rows are grouped by day.
double july(int day, int hour) {
  std::tm t{};
  t.tm_year = 114;
  t.tm_mon = 6;
  t.tm_mday = day;
  t.tm_hour = hour;
  return double(timegm(&t)) - 8 * 3600;
}

// Fixture that adds the trace's classes and a recording share service to the reading screen. A
// test stores its marks first, then calls openSample and openTrace, because the timeline is built
// when the trace appears.
class BookTraceTest : public reader_screen_test::ReaderScreenTest {
 protected:
  void SetUp() override {
    ReaderScreenTest::SetUp();
    registerFrameClasses();
    registerPersonalClasses();
    pf::ClassBuilder<ComposerScreen, pf::ui::ViewController>("QVBookReviewsSendViewController")
        .field("iProductId", &ComposerScreen::iProductId)
        .field("iFrom", &ComposerScreen::iFrom)
        .commit();
    QVDatabaseManager::defaultManager()->createQVClickTable();
    // The fixture keeps its own reference to the service it installs, so tests can read the
    // recorded calls.
    share_ = std::make_shared<QVStandInShareService>();
    qvSetShareService(share_);
  }
  void TearDown() override {
    // The reading screen closes and pending work settles while the share service and the trace
    // provider are still in place. They are replaced afterwards, and the base fixture goes last.
    if (screen_ && !screen_->isClosed()) screen_->close();
    EXPECT_TRUE(settleAll());
    qvSetShareService(std::make_shared<QVStandInShareService>());
    setTraceScreenProvider(nullptr);
    ReaderScreenTest::TearDown();
  }

  // Writes one mark straight to the database, as if the reader had made it earlier. The ASSERT at
  // the end leaves only this helper, so the calling test runs on after a failed save.
  void storeMark(const char* text, int type, double addTime, int chapter, const char* note = "") {
    auto mark = pf::make<QVBookMark>();
    mark->setBookId(kBookId);
    mark->setType(type);
    mark->setChapterIndex(chapter);
    mark->setElementStartIndex(0);
    // A bookmark is a single position, so its end equals its start at 0. Notes and underlines span
    // elements 0 to 4.
    mark->setElementEndIndex(type == QVBookMark::kTypeBookmark ? 0 : 4);
    mark->setText(text);
    mark->setNoteText(note);
    mark->setAddTime(addTime);
    mark->setModifyTime(addTime);
    mark->setStatusForSync(QVBookMark::kSyncAdded);
    ASSERT_TRUE(mark->saveToDatabase());
  }

  // The sample book open in the reading screen.
  Ref<QVReadBook> openSample(const std::string& cover = "") {
    auto b = book(kBookId, kSampleEpub, QVEBook::kImportTypeBuilt);
    b->setName("论语");
    b->setDesc("孔子及其弟子的言行");
    b->setCover(cover);
    // Earlier than the marks of 5 July that the tests store, so reading starts before the first
    // mark.
    b->setFirstReadTime(july(1, 9));
    b->setReadProgress(0.3f);
    open(b);
    return b;
  }

  // The trace presented over the reader, after its appearance.
  Ref<QVBookTraceViewController> trace() const {
    // The trace sits inside a presented navigation controller, so both levels are cast. With
    // nothing presented the first cast yields null and so does the function; tests use that to
    // tell an open trace from a closed one.
    auto navigation = std::dynamic_pointer_cast<pf::ui::NavigationController>(screen_->presentedViewController());
    return navigation ? std::dynamic_pointer_cast<QVBookTraceViewController>(navigation->topViewController()) : nullptr;
  }
  Ref<QVBookTraceViewController> openTrace() {
    screen_->footPrintBtnClicked(nullptr);
    advance(1);
    // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that returns a
    // value. Callers check the returned trace for null instead.
    EXPECT_TRUE(settleAll());
    return trace();
  }

  // The middle of a timeline row in the window.
  pf::Point rowPoint(const Ref<QVBookTraceViewController>& t, int64_t row) {
    auto table = t->table();
    // The row has to be on screen before a touch can hit it. Scrolling without animation and then
    // running the update pass settles the layout, so the rectangle converted to window coordinates
    // below is current.
    table->scrollToRowAtIndexPath_atScrollPosition_animated(pf::ui::IndexPath{1, row},
                                                            pf::ui::TableViewScrollPosition::Middle, false);
    pf::ui::runUpdatePass();
    const pf::Rect r = table->convertRect_toView(table->rectForRowAtIndexPath(pf::ui::IndexPath{1, row}), nullptr);
    return pf::Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2};
  }
  int64_t rowOf(const Ref<QVBookTraceViewController>& t, const char* text) {
    const auto& rows = t->notesAndBookmarks();
    for (size_t i = 0; i < rows.size(); ++i) {
      // Timeline rows also hold objects that are not marks, such as day rows. The cast gives null
      // for them and they are skipped, but they still count towards the index, which therefore
      // matches the table row in section 1.
      if (auto m = pf::cast<QVBookMark>(rows[i]); m && m->text().utf8() == text) return int64_t(i);
    }
    // A missing text fails the test but does not stop it: the caller goes on with row 0.
    ADD_FAILURE() << "no row " << text;
    return 0;
  }

  std::shared_ptr<QVStandInShareService> share_;
};

TEST_F(BookTraceTest, TheFootprintButtonAndTheLastPageOpenTheTraceOfTheReadBook) {
  auto read = openSample();
  auto t = openTrace();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->book(), screen_->contentViewController()->readBook());
  EXPECT_EQ(t->titleLabel()->text().utf8(), "我的足迹");
  // The progress section has no rows, so the marks start in section 1, the section that rowPoint
  // addresses.
  EXPECT_EQ(t->tableView_numberOfRowsInSection(*t->table(), 0), 0);
  t->_handleBackButtonItem(nullptr);
  advance(1);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(screen_->presentedViewController(), nullptr);

  // The second way in, tried only after the first trace is gone, so the trace found below must
  // come from this call.
  screen_->contentViewController()->lookupTrace();
  advance(1);
  ASSERT_TRUE(settleAll());
  ASSERT_NE(trace(), nullptr);
  EXPECT_EQ(trace()->book(), read);
}

TEST_F(BookTraceTest, ATappedMarkClosesTheTraceAndTheReaderShowsItsPage) {
  storeMark("学而时习之", QVBookMark::kTypeNote, july(5, 9), 3, "温故");
  storeMark("书签", QVBookMark::kTypeBookmark, july(5, 10), 1);
  openSample();
  // The jump must start from another chapter, or the final check for chapter 3 would pass without
  // any jump.
  ASSERT_NE(shownPlace().first, 3);
  auto t = openTrace();
  ASSERT_NE(t, nullptr);
  // The header counts the notes and the bookmarks of the timeline.
  auto header = std::dynamic_pointer_cast<QVTraceTimelineHeader>(t->tableView_viewForHeaderInSection(*t->table(), 1));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->noteNumberLabel()->text().utf8(), "1");
  EXPECT_EQ(header->bookmarkNumberLabel()->text().utf8(), "1");
  // A day row is no jump.
  tap(rowPoint(t, 0));
  advance(1);
  // The same trace object is still presented, so the tap neither closed nor replaced it.
  EXPECT_EQ(trace(), t);

  tap(rowPoint(t, rowOf(t, "学而时习之")));
  advance(1);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(screen_->presentedViewController(), nullptr);
  int jumps = 0;
  for (const auto& n : notifications()) {
    // Other notifications may be recorded as well. Counting only the jumps shows that one tap
    // posts exactly one, and that it carries the tapped mark.
    if (n.name != NOTIFICATION_JUMP_WITH_BOOKMARK) continue;
    ++jumps;
    auto mark = n.userInfo.get("jumpto").object<QVBookMark>();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->text().utf8(), "学而时习之");
  }
  EXPECT_EQ(jumps, 1);
  EXPECT_EQ(shownPlace().first, 3);
}

TEST_F(BookTraceTest, ALongPressOffersSharingAndTheJumpForNotesOnly) {
  storeMark("有朋自远方来", QVBookMark::kTypeUnderline, july(5, 9), 2);
  storeMark("书签", QVBookMark::kTypeBookmark, july(5, 10), 1);
  openSample();
  auto t = openTrace();
  ASSERT_NE(t, nullptr);
  // The bookmark is pressed first, while no menu has been shown yet, so an empty list cannot be
  // confused with a menu left from the other row.
  longPress(rowPoint(t, rowOf(t, "书签")));
  EXPECT_TRUE(menuItems().empty());

  longPress(rowPoint(t, rowOf(t, "有朋自远方来")));
  EXPECT_EQ(menuItems(), (std::vector<pf::String>{"分享", "跳转"}));
  ASSERT_TRUE(tapMenuItem("分享"));
  ASSERT_EQ(share_->calls.size(), 1u);
  // The third argument is the share source. This mark is an underline without note text, so it
  // goes out as a passage; the note in the cover test goes out as kShareNote.
  EXPECT_EQ(share_->calls[0].arguments.at(2).integerValue(), QVBookTraceViewController::kSharePassage);

  // The menu is brought up again with a new press, because the first one was used for sharing.
  longPress(rowPoint(t, rowOf(t, "有朋自远方来")));
  ASSERT_TRUE(tapMenuItem("跳转"));
  advance(1);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(screen_->presentedViewController(), nullptr);
  EXPECT_EQ(shownPlace().first, 2);
}

TEST_F(BookTraceTest, TheShareDictionaryTakesTheCoverThereIs) {
  const std::string url = "http://127.0.0.1:1/cover.png";
  auto cached = pf::gfx::Image::imageWithColor_size(pf::gfx::Color::colorWithHex(0x336699), pf::Size{6, 8});
  const std::string path = pf::net::ImageCache::shared()->pathForURL(url);
  ASSERT_FALSE(path.empty());
  // The cache path is cut at its last slash to get the directory, which has to exist before the
  // PNG can be written. With the file in place, the first cover is found without a download.
  ASSERT_TRUE(pf::FileManager::createDirectory(path.substr(0, path.rfind('/')), true));
  ASSERT_TRUE(cached->writePNGToFile(path));
  storeMark("人不知而不愠", QVBookMark::kTypeNote, july(5, 9), 2, "君子");
  struct Case {
    const char* cover;
    bool image;
    pf::Size size;
  };
  const Case cases[] = {{"http://127.0.0.1:1/cover.png", true, {6, 8}},
                        {"http://127.0.0.1:1/never.png", false, {}},
                        {"IPHONE_NOTE", true, {13, 13}},
                        {"", true, {}}};
  openSample();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cover);
    // The trace shows the very book object the reader holds, so a cover set here reaches the next
    // trace without reopening the book.
    screen_->contentViewController()->readBook()->setCover(c.cover);
    auto t = openTrace();
    ASSERT_NE(t, nullptr);
    longPress(rowPoint(t, rowOf(t, "人不知而不愠")));
    // Calls add up across the rounds, so the list is emptied to let each case expect exactly one.
    share_->calls.clear();
    ASSERT_TRUE(tapMenuItem("分享"));
    ASSERT_EQ(share_->calls.size(), 1u);
    const pf::Dictionary* dic = share_->calls[0].arguments.at(0).dictionary();
    ASSERT_NE(dic, nullptr);
    EXPECT_EQ(dic->get("bookName").description(), "论语");
    EXPECT_EQ(dic->get("productId").description(), kBookId);
    EXPECT_EQ(dic->get("bookDesc").description(), "孔子及其弟子的言行");
    EXPECT_EQ(dic->get("content").description(), "人不知而不愠");
    EXPECT_EQ(dic->get("bookNote").description(), "君子");
    EXPECT_EQ(share_->calls[0].arguments.at(2).integerValue(), QVBookTraceViewController::kShareNote);
    auto image = dic->get("shareImage").object<pf::gfx::Image>();
    EXPECT_EQ(image != nullptr, c.image);
    // A zero width in the table means that the size is not checked for that case.
    if (image && c.size.width > 0) { EXPECT_EQ(image->size(), c.size); }
    t->_handleBackButtonItem(nullptr);
    advance(1);
    ASSERT_TRUE(settleAll());
  }
}

TEST_F(BookTraceTest, AFinishedBookPlaysTheAnimationOnceAndOffersTheReviewForm) {
  auto read = openSample();
  // The flag outweighs the stored progress: openSample sets 0.3, yet the circle is expected at
  // 1.0.
  pf::UserDefaults::standardUserDefaults()->setBool(true, kBookId);  // read to the end
  auto t = openTrace();
  ASSERT_NE(t, nullptr);
  auto circle = t->circleProgress();
  EXPECT_NE(circle->layer()->animationForKey("progress"), nullptr);
  EXPECT_EQ(circle->progress(), 1.0f);
  // Read back from the database rather than from the open book, which proves that the played flag
  // was saved and not just set in memory.
  auto stored = std::dynamic_pointer_cast<QVEBook>(
      QVDatabaseManager::defaultManager()->getModelWithModelClass_productId(*pf::classNamed("QVEBook"), kBookId));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->hasPlayedFinishAnimation(), 1);
  // The button and the closing message are checked only after the sweep has had time to end.
  advance(2);
  ASSERT_TRUE(settleAll());
  EXPECT_EQ(circle->writeButton()->alpha(), 1);
  EXPECT_EQ(circle->messageLabel()->text().utf8(), "你已读完啦!");

  circle->writeButton()->sendActionsForControlEvents(pf::ui::ControlEventTouchUpInside);
  advance(1);
  ASSERT_TRUE(settleAll());
  auto composer = std::dynamic_pointer_cast<ComposerScreen>(topController());
  ASSERT_NE(composer, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<pf::ui::NavigationController>(presentedChain().back()), nullptr);
  EXPECT_EQ(composer->iProductId.utf8(), kBookId);
  EXPECT_EQ(composer->iFrom, 17);
  // The review form lies over the trace and is dismissed first, so that the back button then
  // closes the trace itself.
  t->dismissViewControllerAnimated_completion(false, nullptr);
  t->_handleBackButtonItem(nullptr);
  advance(1);
  ASSERT_TRUE(settleAll());

  // Later appearances start at the end without the sweep.
  auto again = openTrace();
  ASSERT_NE(again, nullptr);
  // A new screen object, so the missing sweep comes from what the book remembers and not from
  // state left in the old view.
  EXPECT_NE(again, t);
  EXPECT_EQ(again->circleProgress()->layer()->animationForKey("progress"), nullptr);
  EXPECT_EQ(again->circleProgress()->progress(), 1.0f);
}

TEST_F(BookTraceTest, AnUnfinishedBookSweepsToItsProgressAtEveryAppearance) {
  struct Case {
    float progress;
    float shown;
  };
  // Progress is raised to at least 0.01: 0.3 passes unchanged and 0.004 becomes 0.01. NaN must
  // also end at 0.01, although every ordering comparison with it is false, so a plain "less than
  // the minimum" test would let it through.
  const Case cases[] = {{0.3f, 0.3f}, {0.004f, 0.01f}, {std::numeric_limits<float>::quiet_NaN(), 0.01f}};
  openSample();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    screen_->contentViewController()->readBook()->setReadProgress(c.progress);
    auto t = openTrace();
    ASSERT_NE(t, nullptr);
    // Each round opens a new trace of the same unfinished book, and each must sweep again, unlike
    // a finished book.
    EXPECT_NE(t->circleProgress()->layer()->animationForKey("progress"), nullptr);
    // The progress property already holds the target here, while the percentage label is compared
    // only after two more seconds.
    EXPECT_EQ(t->circleProgress()->progress(), c.shown);
    advance(2);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(t->circleProgress()->percentageLabel()->text().utf8(),
              QVTraceCircleProgressView::percentageText(c.shown));
    t->_handleBackButtonItem(nullptr);
    advance(1);
    ASSERT_TRUE(settleAll());
  }
}

}  // namespace

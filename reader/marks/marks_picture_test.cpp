// Pictures of the side panel for a person to look at (snapshots/ in the
// build folder): its three pages by day and at night, the empty lists, a
// list's edit menu, and the catalogue of a sample whose later chapters are
// missing. And the note editor as it is presented, its status bar measured
// against what is drawn behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kernel/qv_kernel.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/typeset_test_books.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/gfx/bezier_path.h"
#include "platform/system/application.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/menu_controller.h"
#include "reader/marks/marks_reader_host_test_support.h"
#include "reader/marks/marks_test_host.h"
#include "reader/marks/qv_reader_left_view_controller.h"
#include "reader/marks/qv_write_note_view_controller.h"
#include "ui/qv_color_contrast.h"

namespace {

using pf::Ref;

constexpr const char* kBook = "1001";

class MarksPictureTest : public pf::testing::UiPangoTest {
 protected:
  void SetUp() override {
    UiPangoTest::SetUp();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    QVDatabaseManager::defaultManager()->createQVClickTable();
    host_ = pf::make<MarksTestHost>();
  }
  void TearDown() override {
    QVParserOperation::cancelAllTasks();
    settle();
    QVKernel::setDefaultPageStyle(nullptr);
    UiPangoTest::TearDown();
  }

  // The sample's chapters, counted.
  QVOutlineList countedSample() {
    if (!kernel_test::installSmallPageStyle()) return {};
    kernel_ = QVKernel::kernelByLoadingDocumentPath(writeSampleBook(home() + "/books/sample"));
    if (!kernel_) return {};
    bool done = false;
    kernel_->getTotalPageCountWithCompletion([&](bool, uint32_t) { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }, 120));
    return kernel_->chapters();
  }

  void saveSomeMarks() {
    const double t = kStartTime;
    saveMark(kBook, {.chapter = 0, .start = 0, .text = "子曰：学而时习之，不亦说乎？有朋自远方来，不亦乐乎？",
                     .chapterName = "学而第一", .addTime = t - 600});
    saveMark(kBook, {.chapter = 0, .start = 120, .text = "吾日三省吾身：为人谋而不忠乎？",
                     .chapterName = "学而第一", .addTime = t - 2 * 86400});
    saveMark(kBook, {.chapter = 2, .start = 40, .text = "道千乘之国：敬事而信，节用而爱人，使民以时。",
                     .chapterName = "为政第二", .addTime = t - 9 * 86400});
    saveMark(kBook, {.type = QVBookMark::kTypeUnderline, .chapter = 0, .start = 10,
                     .text = "人不知而不愠，不亦君子乎？", .chapterName = "学而第一",
                     .addTime = t - 300});
    saveMark(kBook, {.type = QVBookMark::kTypeNote, .chapter = 0, .start = 60,
                     .text = "其为人也孝弟，而好犯上者，鲜矣。", .note = "孝弟是仁的根本，这一句值得反复读。",
                     .chapterName = "学而第一", .addTime = t - 3 * 86400});
    saveMark(kBook, {.type = QVBookMark::kTypeNote, .chapter = 2, .start = 5,
                     .text = "为政以德，譬如北辰，居其所而众星共之。", .note = "以德治国。",
                     .chapterName = "为政第二", .addTime = t - 20 * 86400});
    host_->pageNumbers = {{{0, 0}, 1}, {{0, 120}, 3}, {{2, 40}, 9}, {{0, 10}, 1},
                          {{0, 60}, 2}, {{2, 5}, 8}};
  }

  Ref<QVReaderLeftViewController> openPanel(const QVOutlineList& outlines, bool night) {
    auto panel = pf::make<QVReaderLeftViewController>();
    auto book = makeTestBook(kBook);
    panel->setBook(book);
    panel->setIsNightMode(night);
    panel->setDelegate(pf::Weak<QVReaderLeftViewDelegate>(host_));
    panel->view()->setFrame(pf::makeRect(0, 0, 320, 568));
    panel->view()->setBackgroundColor(pf::gfx::Color::colorWithHex(night ? 0x1f1f21 : 0xf5f1e8));
    panel->categoryView()->setOutlines(outlines);
    panel->categoryView()->setCurChapterIndex(1);
    panel->bookmarkView()->setBookmarkOperationDelegate(pf::Weak<QVBookMarkOperationDelegate>(host_));
    panel->noteView()->setBookmarkOperationDelegate(pf::Weak<QVBookMarkOperationDelegate>(host_));
    window()->setBackgroundColor(pf::gfx::Color::colorWithHex(night ? 0x000000 : 0xffffff));
    window()->addSubview(panel->view());
    panel->viewWillAppear(false);
    settle();
    return panel;
  }

  void showPage(QVReaderLeftViewController& panel, uint32_t page) {
    panel.topBtnClicked(panel.topButtons()[page].get());
    window()->layoutIfNeeded();
    settle();
  }

  Ref<MarksTestHost> host_;
  Ref<QVKernel> kernel_;
};

TEST_F(MarksPictureTest, ThreePagesByDayAndAtNight) {
  saveSomeMarks();
  const QVOutlineList sample = countedSample();
  ASSERT_FALSE(sample.empty());
  for (bool night : {false, true}) {
    auto panel = openPanel(sample, night);
    const char* names[] = {"catalogue", "bookmarks", "notes"};
    for (uint32_t page = 0; page < 3; ++page) {
      showPage(*panel, page);
      EXPECT_FALSE(saveSnapshot(*window(), std::string(night ? "night-" : "day-") + names[page]).empty());
    }
    panel->view()->removeFromSuperview();
  }
}

TEST_F(MarksPictureTest, EmptyListsAndCatalogue) {
  auto panel = openPanel({}, false);
  showPage(*panel, 1);
  EXPECT_FALSE(saveSnapshot(*window(), "empty-bookmarks").empty());
  showPage(*panel, 2);
  EXPECT_FALSE(saveSnapshot(*window(), "empty-notes").empty());
  showPage(*panel, 0);
  EXPECT_FALSE(saveSnapshot(*window(), "empty-catalogue").empty());
}

TEST_F(MarksPictureTest, AListMenu) {
  saveSomeMarks();
  auto panel = openPanel({}, false);
  showPage(*panel, 2);
  const auto& table = panel->noteView()->tableView();
  const pf::Rect row = table->convertRect_toView(table->rectForRowAtIndexPath({0, 1}), nullptr);
  longPress({row.minX() + row.width() / 2, row.minY() + row.height() / 2});
  settle();
  ASSERT_TRUE(pf::ui::MenuController::sharedMenuController()->isMenuVisible());
  EXPECT_FALSE(saveSnapshot(*window(), "note-menu").empty());
}

TEST_F(MarksPictureTest, ASamplesCatalogue) {
  const QVOutlineList sample = countedSample();
  ASSERT_EQ(sample.size(), 10u);
  auto panel = openPanel(sample, false);
  // Past the fourth chapter the sample holds nothing.
  for (size_t i = 0; i < sample.size(); ++i) EXPECT_EQ(sample[i]->isExist(), i < 6) << i;
  EXPECT_FALSE(saveSnapshot(*window(), "sample-catalogue").empty());
}

// The panel casts its shadow from a strip along its right edge; the picture
// must be the one the whole panel's shadow would give.
TEST_F(MarksPictureTest, APartlyOpenPanelsEdgeShadow) {
  auto panel = openPanel({}, false);
  auto view = panel->view();
  view->setFrame(pf::makeRect(-60, 0, 320, 568));
  window()->layoutIfNeeded();
  const auto strip = pf::ui::snapshot(*window());
  ASSERT_NE(strip, nullptr);
  EXPECT_FALSE(saveSnapshot(*window(), "partly-open").empty());
  view->layer()->setShadowPath(pf::gfx::BezierPath::bezierPathWithRect(view->bounds()));
  const auto whole = pf::ui::snapshot(*window());
  ASSERT_NE(whole, nullptr);

  const double scale = strip->scale();
  const int edge = static_cast<int>(260 * scale);
  // The shadow shows just right of the edge and is gone 12 points further.
  EXPECT_NE(strip->pixelAt(edge + 2, 600), 0xFFFFFFFFu);
  EXPECT_EQ(strip->pixelAt(edge + static_cast<int>(12 * scale), 600), 0xFFFFFFFFu);
  int worst = 0;
  for (int y = 60; y < strip->pixelHeight(); y += 7) {
    for (int x = edge; x < edge + static_cast<int>(14 * scale); ++x) {
      const uint32_t a = strip->pixelAt(x, y), b = whole->pixelAt(x, y);
      for (int shift : {0, 8, 16}) {
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
      }
    }
  }
  EXPECT_LE(worst, 2);
}

// The screen the editor is presented over, with its status bar shown or
// hidden as the reader's is with its tool bars up or down.
class Presenter : public pf::ui::ViewController {
 public:
  bool hideStatusBar = false;
  bool prefersStatusBarHidden() override { return hideStatusBar; }
};

// The editor hides the status bar as it appears and the status bar comes
// back once it has: whatever the bar was placed under, the status bar's text
// must read against the pixels really behind it.
TEST_F(MarksPictureTest, TheNoteEditorsStatusBarReadsOverWhatIsBehindIt) {
  for (const bool hiddenBefore : {false, true}) {
    SCOPED_TRACE(hiddenBefore ? "over a screen without the status bar" : "over a screen with it");
    auto presenter = pf::make<Presenter>(&Presenter::init);
    presenter->hideStatusBar = hiddenBefore;
    window()->setRootViewController(presenter);
    presenter->setNeedsStatusBarAppearanceUpdate();
    settle();
    ASSERT_EQ(pf::Application::sharedApplication()->isStatusBarHidden(), hiddenBefore);

    Ref<pf::ui::NavigationController> navigation;
    auto writer = QVWriteNoteViewController::writerWithNavigationController(&navigation);
    ASSERT_TRUE(writer && navigation);
    writer->setBookId(kBook);
    writer->setContent("学而时习之，不亦说乎？有朋自远方来，不亦乐乎？");
    writer->setNote("温故而知新，可以为师矣。");
    presenter->presentViewController_animated_completion(navigation, true, nullptr);
    advance(1);
    settle();
    ASSERT_EQ(presentedChain().back(), navigation);

    auto shot = pf::ui::snapshot(*window());
    ASSERT_NE(shot, nullptr);
    EXPECT_FALSE(
        saveSnapshot(*window(), hiddenBefore ? "note-editor-bar-hidden-before" : "note-editor")
            .empty());
    const double k = shot->scale();
    const double width = window()->bounds().width();
    // Between the signal dots and the time nothing of the status bar is drawn.
    const uint32_t ground =
        shot->pixelAt(static_cast<int>(width * 0.3 * k), static_cast<int>(2 * k));
    // One ground all along the strip, so that the text is measured against it.
    for (const double x : {0.3, 0.7}) {
      for (const double y : {2.0, 18.0}) {
        EXPECT_EQ(shot->pixelAt(static_cast<int>(width * x * k), static_cast<int>(y * k)), ground)
            << x << " " << y;
      }
    }
    double strongest = 1;
    int inked = 0;
    for (int y = 0; y < static_cast<int>(20 * k); ++y) {
      for (int x = 0; x < shot->pixelWidth(); ++x) {
        const double c = QVContrastRatio(QVRelativeLuminanceOfPixel(shot->pixelAt(x, y)),
                                         QVRelativeLuminanceOfPixel(ground));
        strongest = std::max(strongest, c);
        if (c >= 3) ++inked;
      }
    }
    EXPECT_GE(strongest, 4.5) << std::hex << "status bar text over 0x" << ground;
    EXPECT_GT(inked, 40) << "the status bar's text is drawn";

    presenter->dismissViewControllerAnimated_completion(false, nullptr);
    settle();
  }
}

}  // namespace

/*
 * Checks page views of two kinds, 1 for reflowable text and 0 for a bare page image, against a
 * fake kernel whose geometry is plain arithmetic, so each expected rectangle can be worked out by
 * hand. The fixture builds that kernel and a page, and its helper puts a laid-out view in the
 * window. The tests then set notes, zoom, tap or pinch, and read the result from the view, from
 * the kernel's log of ranges or from small recording delegates. The last test puts page views
 * inside the scrolling container, to see which of the two takes a drag.
 */
#include "reader/pages/qv_page_view.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/system/device.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/indicators.h"
#include "platform/testing/scrolling.h"
#include "reader/pages/qv_content_scroll_view.h"
#include "reader/pages/qv_selection_status.h"

namespace {

using pf::Rect;
using pf::Ref;
using pf::makeRect;

// A kernel whose elements are laid out one line per ten elements: element e
// sits in line e / 10, 20 points high, 10 points wide per element from x 20.
// It records the ranges it was asked about; ranges listed in `refuse` get
// no rectangles.
class LinesKernel : public QVKernel {
 public:
  std::vector<std::pair<int32_t, int32_t>> asked;
  std::vector<std::pair<int32_t, int32_t>> refuse;

  std::optional<std::vector<Rect>> selectedRectsOnPage_startIndex_endIndex_error(
      const PageModel&, int32_t start, int32_t end, pf::Error*) override {
    // Logged before the refusal check, so a refused range still appears in the list the tests
    // compare.
    asked.emplace_back(start, end);
    for (const auto& r : refuse) {
      if (r == std::make_pair(start, end)) return std::nullopt;
    }
    std::vector<Rect> rects;
    for (int32_t line = start / 10; line <= end / 10; ++line) {
      const int32_t from = std::max(start, line * 10), to = std::min(end, line * 10 + 9);
      rects.push_back(makeRect(20 + 10 * (from % 10), 40.5 + 20 * line, 10.0 * (to - from + 1), 17.25));
    }
    return rects;
  }
};

class NoteTaps : public pf::Object, public QVReaderNoteProtocol {
 public:
  // The view is kept as a bare pointer, only to compare identity, so it must still be alive when a
  // test checks it.
  std::vector<std::pair<Ref<QVBookMark>, QVPageView*>> taps;
  void noteButton_clickedInPageView(NoteButton* button, QVPageView& pageView) override {
    taps.emplace_back(button != nullptr ? button->note() : nullptr, &pageView);
  }
};

class Zooms : public pf::Object, public QVPageZoomingDelegate {
 public:
  // Both forms of the call write here, so a test counts reports whether or not they were animated.
  std::vector<std::pair<uint32_t, float>> told;
  void shouldZoomPageView_withNumber_atScale(QVPageView&, uint32_t number, float scale) override {
    told.emplace_back(number, scale);
  }
  void shouldZoomPageView_withNumber_atScale_animated(QVPageView&, uint32_t number, float scale,
                                                     std::function<void()>) override {
    // The callback is dropped without being run, so nothing that waits for it happens in these
    // tests.
    told.emplace_back(number, scale);
  }
};

// The text decides the type: an empty string makes a plain underline, anything else a note. The
// text is dereferenced, so it must not be null.
Ref<QVReadNote> note(int32_t start, int32_t end, const char* text) {
  auto n = pf::make<QVReadNote>();
  n->setElementStartIndex(start);
  n->setElementEndIndex(end);
  n->setNoteText(text);
  n->setType(*text ? QVBookMark::kTypeNote : QVBookMark::kTypeUnderline);
  return n;
}

class PageViewTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Fixed before a view exists, because the header test checks the exact width of the battery's
    // fill.
    pf::Device::setBatteryLevel(0.5);
    kernel_ = pf::make<LinesKernel>();
    page_ = pf::make<QVBookPage>();
    page_->setStartElementIndex(10);
    page_->setEndElementIndex(49);
  }

  // Returns the view laid out, so frames can be read at once, but with its waiting view still
  // showing; tests that need it gone hide it themselves.
  Ref<QVPageView> pageView(int kind) {
    auto v = QVPageView::pageViewWithFrame(window()->bounds(), kind);
    v->setPage(page_);
    v->setKernel(kernel_);
    window()->addSubview(v);
    v->layoutIfNeeded();
    return v;
  }

  Ref<LinesKernel> kernel_;
  Ref<QVBookPage> page_;
};

TEST_F(PageViewTest, AReflowablePageHasItsHeaderFooterAndRibbon) {
  auto v = pageView(1);
  // The expected frames are written from these two sizes: the page number starts at 320 - 115 =
  // 205 and ends at 305, the same 15 points from the edge as the chapter name.
  const double w = 320, h = 568;
  EXPECT_EQ(v->chapterNameLabel()->frame(), makeRect(15, 15, w - 30, 15));
  EXPECT_EQ(v->batteryView()->frame(), makeRect(15, h - 27, 22, 12));
  EXPECT_EQ(v->timeLabel()->frame(), makeRect(47, h - 27, 40, 12));
  EXPECT_EQ(v->timeLabel()->text().utf8(), "09:30");
  EXPECT_EQ(v->pageNumLabel()->frame(), makeRect(w - 115, h - 27, 100, 12));
  const Rect ribbon = v->bookMarkIconView()->frame();
  ASSERT_GT(ribbon.width(), 0);
  // A hidden ribbon is parked just above the top edge, so its y is minus its own height.
  EXPECT_EQ(ribbon, makeRect(w - ribbon.width() - 10, -ribbon.height(), ribbon.width(), ribbon.height()));
  EXPECT_EQ(v->batteryView()->batteryPercentView()->frame().width(), 8);
  EXPECT_EQ(v->maximumZoomScale(), 2.5);
  // The selection layer covers the page, above everything else.
  EXPECT_EQ(v->selectionMaskView()->frame(), v->bounds());
  EXPECT_EQ(v->subviews().back(), v->selectionMaskView());
  // It waits for its image.
  EXPECT_NE(findLabel(pf::String(QVPageView::kWaitingText)), nullptr);
  v->hideWaitingView();
  EXPECT_EQ(findLabel(pf::String(QVPageView::kWaitingText)), nullptr);
}

TEST_F(PageViewTest, APdfPageHasOnlyItsImageAndAnIndicatorWhileWaiting) {
  auto v = pageView(0);
  EXPECT_EQ(v->selectionMaskView(), nullptr);
  EXPECT_EQ(v->chapterNameLabel(), nullptr);
  EXPECT_EQ(v->bookMarkIconView(), nullptr);
  EXPECT_EQ(v->contentImageView()->tag(), QVPageView::kContentImageTag);
  EXPECT_EQ(v->contentImageView()->contentMode(), pf::ui::ContentMode::ScaleAspectFit);
  auto indicator = pf::cast<pf::ui::ActivityIndicatorView>(v->viewWithTag(QVPageView::kIndicatorTag));
  ASSERT_NE(indicator, nullptr);
  EXPECT_TRUE(indicator->isAnimating());
  // The box around it is 10 points wider on each side, centred on the page.
  const Rect box = indicator->superview()->frame();
  EXPECT_EQ(box.width(), indicator->frame().width() + 20);
  EXPECT_DOUBLE_EQ(box.minX() + box.width() / 2, 160);
  v->hideWaitingView();
  // Hiding takes the indicator out of the view tree, so the lookup by tag finds nothing until it
  // is shown again.
  EXPECT_EQ(v->viewWithTag(QVPageView::kIndicatorTag), nullptr);
  v->showWaitingView();
  EXPECT_NE(v->viewWithTag(QVPageView::kIndicatorTag), nullptr);
}

TEST_F(PageViewTest, TheRibbonSlidesInAndOutOnlyWhenItsStateChanges) {
  auto v = pageView(1);
  const auto& ribbon = v->bookMarkIconView();
  const double height = ribbon->frame().height();
  v->setBookmarkIconViewHidden_animated(true, true);  // hidden already
  EXPECT_TRUE(ribbon->layer()->animationKeys().empty());
  v->setBookmarkIconViewHidden_animated(false, true);
  // The frame takes its final value at once; only the layer animation still has to run.
  EXPECT_EQ(ribbon->frame().minY(), 0);
  EXPECT_FALSE(ribbon->layer()->animationKeys().empty());
  // Steps just past the duration, so the finished animation has been taken off the layer.
  advance(QVPageView::kRibbonDuration + 0.01);
  EXPECT_TRUE(ribbon->layer()->animationKeys().empty());
  v->setBookmarkIconViewHidden_animated(true, false);
  EXPECT_EQ(ribbon->frame().minY(), -height);
  EXPECT_TRUE(ribbon->layer()->animationKeys().empty());
}

TEST_F(PageViewTest, NotesAreClampedToThePageUnderlinedAndMarked) {
  auto v = pageView(1);
  kernel_->refuse = {{45, 47}};
  page_->setNotes({
      note(3, 10, ""),      // ends on the page's first element
      note(1, 9, "skip"),   // ends one element before the page
      note(5, 12, "first"),
      note(31, 33, ""),     // no text: underline, no marker
      note(45, 47, "gone"),  // the kernel has no rectangles for it
      note(48, 60, "last"),
      note(50, 55, "after"),
  });
  v->loadNotesRects();
  // With no extra rectangles passed in, the underlines checked below are those of the notes alone.
  v->loadNotesLineWithRects({});
  using Range = std::pair<int32_t, int32_t>;
  // Against the page's 10 to 49, note 3-10 is cut to 10-10, 5-12 to 10-12 and 48-60 to 48-49.
  // Notes 1-9 and 50-55 lie wholly outside and are never asked about.
  EXPECT_EQ(kernel_->asked,
            (std::vector<Range>{{10, 10}, {10, 12}, {31, 33}, {45, 47}, {48, 49}}));
  const auto& mask = *v->selectionMaskView();
  // Five ranges were asked and one was refused; the other four each fit on one line and give one
  // rectangle. Index 1 is therefore the range 10-12.
  ASSERT_EQ(mask.notesRects().size(), 4u);
  EXPECT_EQ(mask.notesRects()[1], makeRect(20, 60.5, 30, 17.25));
  EXPECT_EQ(page_->notes()[2]->rects(), std::vector<Rect>{makeRect(20, 60.5, 30, 17.25)});

  // One underline per rectangle, 4 points under its bottom, on whole points.
  const auto& lines = mask.underLinePath()->elements();
  // Each underline adds a start and an end point, so four rectangles give eight elements, and 2
  // and 3 belong to the second. Its bottom is 60.5 + 17.25 = 77.75; 4 more is 81.75, which drops
  // to 81.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2].points[0], (pf::Point{20, 81}));
  EXPECT_EQ(lines[3].points[0], (pf::Point{50, 81}));

  // Markers for the notes with text and rectangles, at the end of the last
  // rectangle.
  std::vector<std::string> marked;
  for (const auto& b : v->notesButtons()) marked.push_back(b->note()->noteText().utf8());
  EXPECT_EQ(marked, (std::vector<std::string>{"first", "last"}));
  const auto& first = v->notesButtons()[0];
  // The marker is 20 points square, centred on the rectangle's right edge (20 + 30 = 50) and 5
  // points below its bottom.
  EXPECT_EQ(first->frame(), makeRect(50 - 10, 77.75 + 5 - 10, 20, 20));
  EXPECT_NE(first->imageForState(pf::ui::ControlStateNormal), nullptr);
  EXPECT_EQ(first->superview(), v->selectionMaskView().get());
}

TEST_F(PageViewTest, ATappedMarkerReachesTheNoteDelegate) {
  auto v = pageView(1);
  auto taps = pf::make<NoteTaps>();
  v->setNoteDelegate(taps);
  v->hideWaitingView();
  auto n = note(12, 14, "remember");
  page_->setNotes({n});
  v->loadNotesRects();
  ASSERT_EQ(v->notesButtons().size(), 1u);
  // Elements 12 to 14 end at x 70, y 77.75, so the marker's frame starts at 60, 72.75 and the tap
  // lands on its centre.
  const Rect f = v->notesButtons()[0]->frame();
  tap(pf::Point{f.minX() + 10, f.minY() + 10});
  ASSERT_EQ(taps->taps.size(), 1u);
  EXPECT_EQ(taps->taps[0].first, n);
  EXPECT_EQ(taps->taps[0].second, v.get());
}

TEST_F(PageViewTest, ReloadingTakesTheNotesFromTheStoreAndDropsOldMarkers) {
  auto v = pageView(1);
  auto book = pf::make<QVReadBook>();
  book->setBookId("b9");
  page_->setReadBook(book);
  auto stored = note(20, 22, "kept");
  // The same id as the page's book, which is how the reload finds this note.
  stored->setBookId("b9");
  ASSERT_TRUE(stored->saveToDatabase());
  // Gives the view a marker that the reload must get rid of.
  page_->setNotes({note(12, 14, "stale")});
  v->loadNotesRects();
  v->selectionMaskView()->setActiveUnderLinePath(pf::gfx::BezierPath::bezierPath());
  v->reloadNotesData();
  ASSERT_EQ(v->notesButtons().size(), 1u);
  EXPECT_EQ(v->notesButtons()[0]->note()->noteText().utf8(), "kept");
  // Counting subviews proves that the old marker left the layer and was not merely dropped from
  // the list.
  EXPECT_EQ(v->selectionMaskView()->subviews().size(), 1u);
  EXPECT_EQ(v->selectionMaskView()->activeUnderLinePath(), nullptr);
}

TEST_F(PageViewTest, ThePagesOwnGesturesWaitForNotesAndSelections) {
  auto v = pageView(0);
  auto& pan = *v->panGestureRecognizer();
  EXPECT_FALSE(v->gestureRecognizerShouldBegin(pan));  // nothing to move at scale 1
  v->setZoomScale(2);
  EXPECT_TRUE(v->gestureRecognizerShouldBegin(pan));
  // Even a plain underline without text is enough to hold back the page's pan and pinch while
  // zoomed in.
  page_->setNotes({note(12, 14, "")});
  EXPECT_FALSE(v->gestureRecognizerShouldBegin(pan));
  EXPECT_FALSE(v->gestureRecognizerShouldBegin(*v->pinchGestureRecognizer()));
  EXPECT_EQ(pan.delegate().lock()->gestureRecognizerShouldBegin(pan), std::optional<bool>(false));
  page_->setNotes({});
  // The query is shared by the whole process, so it has to be cleared again below or later tests
  // would see a selection under way.
  QVSelectionStatus::registerStatusQuery([] { return 2; });
  EXPECT_FALSE(v->gestureRecognizerShouldBegin(pan));
  QVSelectionStatus::registerStatusQuery(nullptr);
  // With no notes and no selection the delegate gives no opinion, rather than a yes.
  EXPECT_EQ(pan.delegate().lock()->gestureRecognizerShouldBegin(pan), std::nullopt);
}

TEST_F(PageViewTest, AZoomThatEndsAtANewScaleIsReported) {
  auto v = pageView(0);
  v->hideWaitingView();
  auto zooms = pf::make<Zooms>();
  v->setZoomingDelegate(zooms);
  page_->setPageNumber(7);
  // Spread far beyond the limit: the page stops at 2.5 and says so.
  pinch(pf::Point{160, 284}, 60, 300);
  advance(1);
  EXPECT_DOUBLE_EQ(v->zoomScale(), 2.5);
  ASSERT_EQ(zooms->told.size(), 1u);
  // 2.5 is exact as a float, so comparing for equality holds here.
  EXPECT_EQ(zooms->told[0], (std::pair<uint32_t, float>{7, 2.5f}));

  // At the stored scale nothing is said.
  pf::UserDefaults::standardUserDefaults()->setFloat(2.5f, QVPageView::kLastZoomingScaleKey);
  // Spreads again from the limit, so the zoom ends at 2.5, equal to the stored scale, and the
  // count stays at one.
  pinch(pf::Point{160, 284}, 100, 150);
  advance(1);
  EXPECT_EQ(zooms->told.size(), 1u);
}

}  // namespace

namespace {

// Page views in the container, as the page controller will put them there.
class PagesOfViews : public pf::Object, public QVContentScrollViewDatasource {
 public:
  std::optional<bool> contentScrollViewHasPrevPage(QVContentScrollView& v) override {
    // Pages run from 0 to 3, so page 0 has nothing before it and page 3 nothing after it.
    return number(v.curContentPageView()) > 0;
  }
  std::optional<bool> contentScrollViewHasNextPage(QVContentScrollView& v) override {
    return number(v.curContentPageView()) < 3;
  }
  Ref<pf::ui::View> contentScrollView_pageViewBeforePage(QVContentScrollView&,
                                                         const Ref<pf::ui::View>& page) override {
    return make(number(page) - 1);
  }
  Ref<pf::ui::View> contentScrollView_pageViewAfterPage(QVContentScrollView&,
                                                        const Ref<pf::ui::View>& page) override {
    return make(number(page) + 1);
  }
  static int number(const Ref<pf::ui::View>& v) {
    auto p = pf::cast<QVPageView>(v);
    // -1 marks a view that is not a page view or has no page yet, so it cannot be mistaken for
    // page 0.
    return p && p->page() ? p->page()->pageNumber() : -1;
  }
  static Ref<QVPageView> make(int n) {
    auto v = QVPageView::pageViewWithFrame(makeRect(0, 0, 320, 568), 1);
    // With no zoom beyond 1 the page has nothing of its own to pan, which leaves a drag to the
    // container.
    v->setMaximumZoomScale(1);
    auto page = pf::make<QVBookPage>();
    page->setPageNumber(n);
    v->setPage(page);
    return v;
  }
};

TEST_F(PageViewTest, PageViewsInTheContainerLeaveTheDragToIt) {
  auto pages = pf::make<PagesOfViews>();
  auto container = QVContentScrollView::viewWithFrame(window()->bounds());
  container->setDataSource(pages);
  window()->addSubview(container);
  container->layoutIfNeeded();
  container->setCurContentPageView(PagesOfViews::make(1));
  pf::testing::drag(*container->scrollView(), pf::Point{-100, 0}, pf::Point{-3000, 0});
  advance(3);
  // Still 1 would mean the page view had swallowed the drag; 3 would mean it turned two pages.
  EXPECT_EQ(PagesOfViews::number(container->curContentPageView()), 2);
}

}  // namespace

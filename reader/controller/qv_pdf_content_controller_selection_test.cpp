// Text selection on real pages: the sample book and a generated TXT book
// through their kernels, driven by the harness's fingers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/qv_global.h"
#include "app/screens/qv_navigation.h"
#include "app/shell/qv_helper_view.h"
#include "kernel/pdf/pdf_test_fixtures.h"
#include "kernel/qv_parser_operation.h"
#include "kernel/qv_pdf_kernel.h"
#include "kernel/qv_render_operation.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "platform/core/json.h"
#include "platform/testing/touches.h"
#include "platform/testing/ui_test.h"
#include "reader/controller/qv_pdf_content_controller.h"
#include "reader/controller/reader_selection_test_fixture.h"
#include "reader/controller/reader_test_books.h"
#include "reader/selection/qv_page_selection.h"
#include "reader/selection/qv_tag_view.h"

namespace {

using pf::Point;
using pf::Rect;
using pf::Ref;
using pf::testing::Finger;
using reader_test::centreOf;
using reader_test::Screen;

// Adds nothing to the shared fixture. press, wordNear, handler, corner and the other helpers used
// below come from it and its bases; the subclass gives these tests a suite name of their own.
class SelectionTest : public reader_test::SelectionFixture {};

TEST_F(SelectionTest, APressSelectsTheKernelsWordWithLoupeHandlesAndTheHintOnce) {
  // The hint appears only while this flag is false, and showing it sets the flag. Starting from
  // false makes the first press below the one that shows it.
  QVGlobal::setIsAlreadyShowDoLineTip(false);
  openSample();
  const auto [p, word] = wordNear({100, 60});
  auto f = press(p);
  EXPECT_EQ(QVSelectionHandler::status(), 1);
  EXPECT_EQ(handler()->selectedRects(), word);
  EXPECT_EQ(page()->selectionMaskView()->selectedRects(), word);
  // The location's indexes are the kernel's, for the word's own points.
  const auto loc = handler()->location();
  const auto idx = controller_->kernel()->selectedElementLocationOnPage_startPoint_endPoint_error(
      page()->page(), loc->touched1(), loc->touched2(), nullptr);
  ASSERT_TRUE(idx);
  // The check takes the kernel's two indexes in either order, while the location must hold the
  // smaller as its start and the larger as its end.
  EXPECT_EQ(loc->startIndex(), std::min(idx->first, idx->second));
  EXPECT_EQ(loc->endIndex(), std::max(idx->first, idx->second));
  EXPECT_EQ(Loupe::loupe()->superview(), window().get());
  EXPECT_EQ(Loupe::loupe()->magnificatedView(), page());
  EXPECT_EQ(master()->tagHeader()->superview(), page().get());
  EXPECT_EQ(master()->tagTailer()->superview(), page().get());
  EXPECT_TRUE(QVGlobal::isAlreadyShowDoLineTip());
  // The hint's band sits in the half away from the finger (here the lower).
  auto hint = findView([](const pf::ui::View& v) { return v.className() == "QVHelperView"; });
  ASSERT_NE(hint, nullptr);
  // The expected band position below holds only for a finger in the upper half of the 568-point
  // window, so the test stops here if the word lies lower.
  ASSERT_LT(p.y, 568 / 2);
  ASSERT_FALSE(hint->subviews().empty());
  // The band is 60 points high and centred at three quarters of the height: 568 * 0.75 is 426, so
  // it runs from 396 to 456.
  EXPECT_EQ(hint->subviews().front()->frame(), pf::makeRect(0, 568 * 0.75 - 30, 320, 60));
  saveSnapshot(*window(), "word_with_loupe_and_handles");

  f->lift();
  settle(1);
  EXPECT_EQ(QVSelectionHandler::status(), 1) << "lifting keeps the selection";
  EXPECT_EQ(handler()->selectedRects(), word);
  EXPECT_EQ(Loupe::loupe()->superview(), nullptr);
  EXPECT_EQ(master()->tagTailer()->superview(), page().get());

  // The hint is shown once per home.
  advance(4);
  // The first hint must be gone by now. Otherwise the same search after the second press could
  // find the old one instead of proving that no new one came.
  EXPECT_EQ(findView([](const pf::ui::View& v) { return v.className() == "QVHelperView"; }), nullptr);
  tap(toWindow({5, 5}));  // clears
  auto g = press(p);
  EXPECT_EQ(findView([](const pf::ui::View& v) { return v.className() == "QVHelperView"; }), nullptr);
  g->lift();
}

TEST_F(SelectionTest, ThreePointsKeepTheWordAndThreeAndAHalfStartAnUnderline) {
  openSample();
  const auto [p, word] = wordNear({100, 60});
  auto f = press(p);
  // Each offset here is taken from the press point, not from the finger's last place: 3 points
  // still keep the word, 3.5 no longer do.
  f->moveTo(toWindow({p.x + 3, p.y}));
  EXPECT_EQ(QVSelectionHandler::status(), 1);
  EXPECT_EQ(master()->tagHeader()->superview(), page().get());
  f->moveTo(toWindow({p.x, p.y + 3.5}));
  // Turning into an underline drops everything the press had set up: the status returns to 0, the
  // handles leave the page and the mask loses the word's rectangles.
  EXPECT_EQ(QVSelectionHandler::status(), 0);
  EXPECT_EQ(master()->tagHeader()->superview(), nullptr);
  EXPECT_TRUE(page()->selectionMaskView()->selectedRects().empty());
  const Point end{p.x + 60, p.y + 50};
  f->moveTo(toWindow(end));
  ASSERT_NE(page()->selectionMaskView()->activeUnderLinePath(), nullptr);
  EXPECT_FALSE(page()->selectionMaskView()->activeUnderLinePath()->isEmpty());
  saveSnapshot(*window(), "underline_being_dragged");
  // The underline's text runs from the press point itself to the finger, not from the start of the
  // word first selected.
  EXPECT_EQ(controller_->_selectedString(), kernelText(p, end));
  f->lift();
  EXPECT_TRUE(master()->selectionHits().empty()) << "the underline went to be stored";
  EXPECT_EQ(page()->selectionMaskView()->activeUnderLinePath(), nullptr);
  const auto clicks = QVNavigation::getAllClickRecords();
  // The whole gesture leaves one record, so neither the press nor the moves may add another.
  ASSERT_EQ(clicks.size(), 1u);
  const auto parsed = pf::jsonParse(clicks[0]->QVClickContent().utf8());
  ASSERT_TRUE(parsed && parsed->dictionary());
  EXPECT_EQ(parsed->dictionary()->get("action").description(), "longPressAndDrag");
}

TEST_F(SelectionTest, DraggingTheEndHandleSelectsWhatTheKernelReadsThere) {
  openSample();
  const auto [p, word] = wordNear({100, 60});
  press(p)->lift();
  const auto loc = handler()->location();
  // Copied before the drag, because loc stays the handler's live location: the checks on touched2
  // below read the dragged end through the same pointer.
  const Point start = loc->touched1();

  // The handle's centre goes from its superview to the window and then back to page points, since
  // toWindow in the pan expects page points.
  const Point grab = fromWindow(
      master()->tagTailer()->superview()->convertPoint_toView(centreOf(master()->tagTailer()->frame()),
                                                              window().get()));
  const Point down{p.x + 40, p.y + 60};
  pan(toWindow(grab), toWindow(down));
  EXPECT_EQ(QVSelectionHandler::status(), 1);
  // The end point becomes the finger's own position. The distance between the finger and the text
  // when the handle was grabbed is not added.
  EXPECT_EQ(loc->touched2(), down);
  EXPECT_EQ(handler()->selectedRects(),
            *controller_->kernel()->selectedRectsOnPage_startPoint_endPoint_error(page()->page(), start,
                                                                                 down, nullptr));
  EXPECT_EQ(controller_->_selectedString(), kernelText(start, down));
  EXPECT_EQ(selection()->touchedTag(), nullptr) << "a press may begin again";
  saveSnapshot(*window(), "selection_over_lines");

  // An end dragged above the start reads from the upper point down.
  const Point up{p.x + 20, p.y - 30};
  const Point grab2 = centreOf(master()->tagTailer()->frame());
  pan(toWindow(grab2), toWindow(up));
  const std::string text = controller_->_selectedString();
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text, kernelText(up, start));
}

// A handle's frame, which is what a touch must hit, reaches 56 points away
// from the text and two and a half lines high: a finger beside the end of
// the selection, well clear of the thin bar it draws, takes the handle.
TEST_F(SelectionTest, HandlesAreBigEnoughForAFinger) {
  openSample();
  const auto [p, word] = wordNear({100, 60});
  press(p)->lift();
  ASSERT_FALSE(word.empty());
  // The start handle is placed by the word's first rectangle and the end handle by its last. They
  // are the same rectangle when the word has only one.
  const Rect first = word.front(), last = word.back();
  const double a = last.height();
  const auto header = master()->tagHeader(), tailer = master()->tagTailer();
  // For a rectangle at x 100, y 60 and 20 high, the frame starts at (44, 30) and is 60 by 50. It
  // ends at x 104 and y 80, so it covers 4 points of the text and stops at the line's bottom.
  EXPECT_EQ(header->frame(), pf::makeRect(first.minX() - 56, first.minY() - 1.5 * first.height(), 60,
                                          2.5 * first.height()));
  // The mirror image: the frame starts 4 points inside the right edge, reaches 56 beyond it, and
  // hangs down from the line's top instead of rising from its bottom.
  EXPECT_EQ(tailer->frame(), pf::makeRect(last.maxX() - 4, last.minY(), 60, 2.5 * a));
  EXPECT_FLOAT_EQ(tailer->tagHeight(), float(a + 0.4 * std::floor(a)));
  EXPECT_EQ(header->tagWidth(), 24);

  // 30 points right of the word's end and a line lower.
  const Point beside{last.maxX() + 30, last.minY() + 1.5 * a};
  const auto loc = handler()->location();
  const Point start = loc->touched1();
  const Point down{beside.x + 10, beside.y + 40};
  // The grab point is 30 points past the edge and 1.5 line heights down, inside a frame that
  // reaches 56 points and 2.5 heights.
  pan(toWindow(beside), toWindow(down));
  EXPECT_EQ(QVSelectionHandler::status(), 1) << "the selection was not cleared";
  EXPECT_EQ(loc->touched2(), down);
  EXPECT_EQ(controller_->_selectedString(), kernelText(start, down));
}

TEST_F(SelectionTest, AnUnderlineIntoTheCornerTurnsOnceAndJoinsBothPages) {
  open(writeHomeFile("books/long.txt", reader_test::txtBook(2, 60)), QVEBook::kImportTypeTxt);
  // A third page is needed for the second visit to the corner: with only two, the page would stay
  // at 1 for want of a next one and the check would prove nothing.
  ASSERT_GE(page()->page()->outline()->pageCount(), 3u);
  const auto firstPage = page();
  const auto [p, word] = wordNear({100, 60});
  auto f = press(p);
  // Goes past the few points that still count as a plain press, so the finger is already drawing
  // an underline when it reaches the corner.
  f->moveTo(toWindow({p.x, p.y + 20}));
  f->moveTo(toWindow(corner()));
  ASSERT_NE(page(), firstPage);
  EXPECT_EQ(page()->page()->pageNumber(), 1);
  EXPECT_EQ(master()->selectionHits().size(), 2u);
  advance(0.2);  // the underline on the new page comes a moment later
  ASSERT_NE(page()->selectionMaskView()->activeUnderLinePath(), nullptr);
  saveSnapshot(*window(), "selection_on_the_next_page");
  // A second visit does not turn again.
  f->moveTo(toWindow({150, 200}));
  f->moveTo(toWindow(corner()));
  EXPECT_EQ(page()->page()->pageNumber(), 1);

  // The text joins the piece of each page, in page order.
  const auto hits = controller_->_sortedSelectionHandles({});
  ASSERT_EQ(hits.size(), 2u);
  std::string joined;
  for (const auto& h : hits) {
    const auto& l = h->location();
    joined += controller_->kernel()->selectContentOnPage_startPoint_endPoint_error(
        l->page(), l->touched1(), l->touched2(), nullptr).value_or("");
  }
  // A page the kernel cannot read adds an empty string, so without this check two empty texts
  // would compare equal and pass.
  EXPECT_FALSE(joined.empty());
  EXPECT_EQ(controller_->_selectedString(), joined);
  f->lift();
}

TEST_F(SelectionTest, AnUnderlineIntoTheTopLeftCornerTurnsBackButNotFromAChaptersFirstPage) {
  open(writeHomeFile("books/long.txt", reader_test::txtBook(2, 60)), QVEBook::kImportTypeTxt);
  const auto outline = controller_->kernel()->outlines()[0];
  // Starts on the chapter's second page, so that there is one earlier page to turn back to.
  controller_->setCurPageViewWithOutline_pageIndex(outline, 1);
  ASSERT_TRUE(settleAll());
  const auto [p, word] = wordNear({100, 60});
  auto f = press(p);
  f->moveTo(toWindow({p.x, p.y - 20}));
  f->moveTo(toWindow({1, 1}));
  EXPECT_EQ(page()->page()->pageNumber(), 0);
  EXPECT_EQ(master()->selectionHits().size(), 2u);
  const auto loc = master()->locationByPage(page()->page().get());
  EXPECT_EQ(loc->touched1(), (Point{320, 568})) << "the earlier page runs to its end";
  // On the chapter's first page the corner does nothing more.
  f->lift();
  auto g = press(p);
  g->moveTo(toWindow({p.x, p.y - 20}));
  g->moveTo(toWindow({1, 1}));
  EXPECT_EQ(page()->page()->pageNumber(), 0);
  EXPECT_EQ(page()->page()->outline(), outline);
  g->lift();
}

TEST_F(SelectionTest, NoTurnOnAChaptersLastPage) {
  open(writeHomeFile("books/long.txt", reader_test::txtBook(2, 60)), QVEBook::kImportTypeTxt);
  const auto outline = controller_->kernel()->outlines()[0];
  // Page numbers count from zero, and the page count is known here because opening the book has
  // already laid out this chapter.
  const int32_t last = int32_t(outline->pageCount()) - 1;
  controller_->setCurPageViewWithOutline_pageIndex(outline, last);
  ASSERT_TRUE(settleAll());
  const auto [p, word] = wordNear({100, 60});
  auto f = press(p);
  f->moveTo(toWindow({p.x, p.y + 20}));
  f->moveTo(toWindow(corner()));
  EXPECT_EQ(page()->page()->pageNumber(), last);
  // A second chapter follows, so staying here shows that the chapter's end stops the turn, not the
  // book's. The outline is compared too, as a page number alone does not tell which chapter is
  // shown.
  EXPECT_EQ(page()->page()->outline(), outline);
  f->lift();
}

TEST_F(SelectionTest, TheStartHandleTakenIntoTheCornerBecomesTheEndHandle) {
  open(writeHomeFile("books/long.txt", reader_test::txtBook(2, 60)), QVEBook::kImportTypeTxt);
  const auto [p, word] = wordNear({100, 60});
  press(p)->lift();
  const auto first = page();
  // The finger touches down as it is constructed, on the start handle. The steps below then move
  // it down the page before it enters the corner.
  Finger f(*window(), toWindow(centreOf(master()->tagHeader()->frame())));
  f.moveTo(toWindow({p.x + 15, p.y + 15}));
  f.moveTo(toWindow({p.x + 30, p.y + 30}));
  f.moveTo(toWindow(corner()));
  ASSERT_NE(page(), first);
  // The selection now runs on from the first page, and the finger holds its far end, so the handle
  // being dragged must change from the start one to the end one.
  EXPECT_EQ(selection()->touchedTag(), master()->tagTailer());
  EXPECT_EQ(master()->tagTailer()->superview(), page().get());
  EXPECT_EQ(master()->selectionHits().size(), 2u);
  f.lift();
  // Unlike an underline, which is cleared away when the finger lifts, a selection dragged by its
  // handle stays.
  EXPECT_EQ(QVSelectionHandler::status(), 1);
}

TEST_F(SelectionTest, NothingBeginsWithTheBarsShownNorOnAPdfAndTxtTapsOpenNothing) {
  openSample();
  const auto [p, word] = wordNear({100, 60});
  screen_->barsShown = true;
  press(p)->lift();
  EXPECT_EQ(QVSelectionHandler::status(), 0);
  EXPECT_TRUE(master()->selectionHits().empty());
  // Must be hidden again, or the press in the TXT book below could not select either.
  screen_->barsShown = false;

  open(writeHomeFile("books/long.txt", reader_test::txtBook(2, 60)), QVEBook::kImportTypeTxt);
  const auto [tp, tword] = wordNear({100, 60});
  press(tp)->lift();
  ASSERT_EQ(QVSelectionHandler::status(), 1);
  // Taken before the tap, so that the comparison afterwards shows the tap presented no new
  // controller.
  const size_t controllers = presentedChain().size();
  tap(toWindow(tp));
  EXPECT_EQ(QVSelectionHandler::status(), 0) << "a tap in a TXT book clears the selection";
  EXPECT_TRUE(page()->selectionMaskView()->selectedRects().empty());
  EXPECT_EQ(presentedChain().size(), controllers);

  open(writeHomeFile("books/a.pdf", pdffix::build(pdffix::plainPages(2, 300, 400))),
       QVEBook::kImportTypePdf);
  // The finger is held down on the page for a while before it lifts, giving a long press time to
  // begin, so the missing selection is due to the book's kind.
  Finger pf(*window(), {160, 200});
  advance(0.6);
  pf.lift();
  EXPECT_EQ(QVSelectionHandler::status(), 0);
  EXPECT_TRUE(master()->selectionHits().empty());
}

TEST_F(SelectionTest, AfterACancelledPressANewPressSelectsAgain) {
  openSample();
  const auto [p, word] = wordNear({100, 60});
  {
    // The block limits this finger's life, so it is gone before the next touch begins.
    auto f = press(p);
    f->moveTo(toWindow({p.x, p.y + 10}));  // an underline drag: status 0
    ASSERT_EQ(QVSelectionHandler::status(), 0);
    f->cancel();
  }
  EXPECT_TRUE(master()->slaves().empty());
  // The cancel leaves no slaves behind; the tap then clears whatever else the gesture left, so
  // that the last press starts from nothing.
  tap(toWindow({5, 5}));
  ASSERT_TRUE(master()->selectionHits().empty());

  press(p)->lift();
  EXPECT_EQ(QVSelectionHandler::status(), 1);
  EXPECT_EQ(handler()->selectedRects(), word);
  EXPECT_EQ(page()->selectionMaskView()->selectedRects(), word);
  // The new press must register its handler with the master under this page. A handler left from
  // the cancelled press would show up here as a different object.
  EXPECT_EQ(master()->slaveHandlerByPaeg(page()->page().get()), handler());
}

}  // namespace

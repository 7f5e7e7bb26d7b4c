// The page controller's text selection: which of its three gestures may
// begin, the long press that selects a word or drags an underline, the drag
// of a selection handle, the page turn while selecting, the selected text
// and the one-time underline hint.
#include <algorithm>
#include <cmath>

#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "app/screens/qv_navigation.h"
#include "app/shell/qv_helper_view.h"
#include "kernel/qv_epub_kernel.h"
#include "kernel/qv_point_pixel.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/rect_ops.h"
#include "platform/ui/window.h"
#include "reader/controller/qv_pdf_content_controller.h"
#include "reader/pictures/qv_pictures_view_controller.h"
#include "reader/selection/qv_page_selection.h"
#include "reader/selection/qv_tag_view.h"

using pf::Point;
using pf::Rect;
using pf::Ref;
using State = pf::ui::GestureRecognizerState;

namespace {

// One press at a time in the whole application.
struct Press {
  // Kept in the gesture view's coordinates, not the page's, so that it can be converted to the
  // page afresh at each move.
  Point start{};
  // While this is still the current page, the selection's first end is worked out from start;
  // after a page turn the end set by autoTurnWhileSelecting stands. The reference is strong, so
  // the end of a press clears it.
  Ref<QVPageView> startPage;
  // Once true it stays true until the press ends, even if the finger returns to where it began. It
  // decides whether lifting the finger saves an underline or opens the menu.
  bool moved = false;
};
Press& press() {
  static Press p;
  return p;
}

// Tested on each axis by itself: a finger that moved 3 across and 3 down still counts as resting,
// one that moved 4 on either axis is dragging.
constexpr double kMoveThreshold = 3;
constexpr double kHintHeight = 60;
constexpr double kHintDuration = 3;
constexpr double kUnderlineDelay = 0.1;

const Ref<QVSelectionHandlerMaster>& master() {
  return QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster();
}

// Left and top edges belong to the rectangle, right and bottom edges do not, so a point on a
// shared edge falls in one of two neighbours.
bool inside(const Rect& r, Point p) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

void takeLoupeOff() {
  if (!Loupe::made()) return;  // never shown: nothing to take off
  Loupe::loupe()->removeFromSuperview();
  Loupe::loupe()->setMagnificatedView(nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Installing and removing

void QVPDFContentController::_initGestures() {
  // A second call finds tapGesture_ set and does nothing, so the tap recognizer is installed once.
  if (tapGesture_ || !contentScrollView_) return;
  tapGesture_ = pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      self<QVPDFContentController>(), pf::ui::Action(&QVPDFContentController::handleTapGesture));
  tapGesture_->setDelegate(self<QVPDFContentController>());
  contentScrollView_->scrollView()->addGestureRecognizer(tapGesture_);
}

// Both recognizers belong to the shared handler master, not to this controller. Their delegate is
// replaced here, so the controller that loaded last decides whether they begin; reset() takes its
// targets off again.
void QVPDFContentController::_loadGestures() {
  if (!contentScrollView_) return;
  const auto& m = master();
  const auto me = self<QVPDFContentController>();
  m->wordSelectGesture()->addTarget_action(
      me, pf::ui::Action(&QVPDFContentController::handleWordSelectGesture));
  m->adjustSelectionGesture()->addTarget_action(
      me, pf::ui::Action(&QVPDFContentController::handleAdjustSelectionGesture));
  contentScrollView_->scrollView()->addGestureRecognizer(m->wordSelectGesture());
  contentScrollView_->scrollView()->addGestureRecognizer(m->adjustSelectionGesture());
  m->wordSelectGesture()->setDelegate(me);
  m->adjustSelectionGesture()->setDelegate(me);
}

// Clears selection state that is shared between controllers: handles, hits, slaves, loupe and the
// current press. Status 0 also keeps the handle drag from beginning, as that gesture needs status
// 1.
void QVPDFContentController::reset() {
  const auto& m = master();
  m->tagHeader()->removeFromSuperview();
  m->tagTailer()->removeFromSuperview();
  m->clearHits();
  m->clearSlaves();
  QVSelectionHandler::setStatus(0);
  takeLoupeOff();
  press() = Press{};
  // Targets are held weakly: a controller being destroyed is already gone
  // from them, and must not take another controller's targets with it.
  if (auto me = std::dynamic_pointer_cast<QVPDFContentController>(weak_from_this().lock())) {
    m->wordSelectGesture()->removeTarget_action(me, {});
    m->adjustSelectionGesture()->removeTarget_action(me, {});
  }
}

// ---------------------------------------------------------------------------
// Which gesture begins

std::optional<bool> QVPDFContentController::gestureRecognizerShouldBegin(
    pf::ui::GestureRecognizer& recognizer) {
  auto pv = currentPageView();
  const Point point = pv ? recognizer.locationInView(pv.get()) : Point{};
  // While the toolbar is up no gesture of this controller begins. A missing delegate, or one that
  // gives no answer, counts as a hidden toolbar.
  if (auto d = contentDelegate_.lock(); d && d->isToolbarVisible().value_or(false)) return false;

  // A tap does its work here, while the question is being answered: true means it hit a footnote
  // or picture that is now being shown, false means the page had nothing for it.
  if (&recognizer == tapGesture_.get()) {
    if (isEpub()) {
      if (!pv) return false;
      auto image = pv->viewWithTag(QVPageView::kContentImageTag);
      auto result = epubKernel()->clickOnPage_atPoint(pv->page(), recognizer.locationInView(image.get()));
      if (result && result->type() == 5) {
        // The bounds are in the content image's coordinates, so the bubble's point is their middle
        // converted to the controller's view: an origin of (10, 20) with size 30 by 10 gives (25,
        // 25) before conversion.
        const Rect b = result->bounds();
        const Point mid{b.origin.x + b.width() / 2, b.origin.y + b.height() / 2};
        showFootNotePopWithContent_fromPoint(result->text(),
                                             image ? image->convertPoint_toView(mid, view().get()) : mid);
        return true;
      }
      if (result && (result->type() == 4 || result->type() == 2)) {
        // A weak reference, so the picture screen's callback does not keep this controller alive.
        pf::Weak<QVPDFContentController> weak = self<QVPDFContentController>();
        QVPicturesViewController::openFromController_clickResult_readBook(
            self<QVPDFContentController>(), result, readBook_, [weak](bool on) {
              if (auto c = weak.lock()) c->setIsAutorotate(on);
            });
        return true;
      }
    }
    // A tap that hit nothing drops the selection on all loaded pages, not just the current one,
    // because a selection can run over a page turn.
    for (const auto& v : loadedPageViews()) {
      if (auto sel = QVPageSelection::forPageView(v)) sel->clean();
    }
    return false;
  }

  if (&recognizer == master()->adjustSelectionGesture().get()) {
    return QVSelectionHandler::status() == 1;
  }

  // A long press begins only when the pages are at rest, no handle is held and the kernel finds
  // text under the finger; no result and an empty list both refuse it.
  if (!isPdf() && pv && pv->pageViewType() == 1 &&
      &recognizer == master()->wordSelectGesture().get()) {
    auto sel = QVPageSelection::forPageView(pv);
    auto rects = kernel_ ? kernel_->selectedRectsOnPage_atPoint_error(pv->page(), point, nullptr)
                         : std::nullopt;
    return !contentScrollView_->isScrolling() && !(sel && sel->touchedTag()) && rects &&
           !rects->empty();
  }
  // Reached by whatever the cases above did not settle, such as a long press on a page view of
  // another type.
  return isEpub();
}

// ---------------------------------------------------------------------------
// The long press

void QVPDFContentController::handleWordSelectGesture(pf::ui::GestureRecognizer* recognizer) {
  auto pv = currentPageView();
  auto sel = QVPageSelection::forPageView(pv);
  if (!recognizer || !sel) return;
  const auto gestureView = recognizer->view();
  // The finger is read twice: p in the gesture view's coordinates measures how far it moved, pp in
  // the page's coordinates sets the ends of the selection.
  const Point p = recognizer->locationInView(gestureView.get());
  const Point pp = recognizer->locationInView(pv.get());
  const auto& m = master();
  if (recognizer->state() == State::Began) {
    // A press on a page whose handler was dropped claims it back, so that
    // the selection shows where the finger is.
    sel->registerHandler();
  }
  // Looked up by page on each call, so after a turn the same press goes on with the new page's
  // location and handler.
  auto location = m->locationByPage(pv->page().get());
  auto handler = m->handlerByPage(pv->page().get());
  auto& pr = press();

  switch (recognizer->state()) {
    case State::Began: {
      pr = Press{p, pv, false};
      // Both ends start on the same point; the handler then works out the rectangles of what lies
      // there.
      location->setTouched1(pp);
      location->setTouched2(pp);
      hideSelectionMenu();
      handler->beginSelecting();
      m->hitSelection(handler);
      handler->updateWithSelectionLocation(location);
      // Loupe, handles and hint appear only if the press found text.
      if (!handler->selectedRects().empty()) {
        const auto& loupe = Loupe::loupeWithView(pv);
        if (auto w = view()->window()) w->addSubview(loupe);
        loupe->updateWithPoint(pp);
        sel->addTagsViewWithHandler(handler);
        showDoLineTipIfNecessary(pp);
      }
      break;
    }
    case State::Changed: {
      // Crossing the threshold turns the press from a word selection into an underline drag, so
      // the word's handles and highlight are taken away once, at that moment.
      if (!pr.moved && (std::fabs(p.x - pr.start.x) > kMoveThreshold ||
                        std::fabs(p.y - pr.start.y) > kMoveThreshold)) {
        pr.moved = true;
        sel->clearSelectionPresentation();
      }
      if (pr.moved) {
        // The first end is set from the press only on the page where it began. On a page reached
        // by turning, that point would replace the corner from which the selection continues.
        if (pv == pr.startPage) {
          location->setTouched1(gestureView->convertPoint_toView(pr.start, pv.get()));
        }
        location->setTouched2(pp);
        handler->updateActiveUnderLineWithSelectionLocation(location);
        // After a turn pp still refers to the page left behind, and the loupe has already been
        // placed on the new one, so the update below is skipped.
        if (autoTurnWhileSelecting(*recognizer, pp, false)) break;
      }
      Loupe::loupe()->updateWithPoint(pp);
      break;
    }
    case State::Ended: {
      if (pr.moved) {
        if (pv == pr.startPage) {
          location->setTouched1(gestureView->convertPoint_toView(pr.start, pv.get()));
        }
        location->setTouched2(pp);
        handler->updateActiveUnderLineWithSelectionLocation(location);
        // A finished drag is saved straight away, without the menu. The text is collected before
        // the handles and the active underline are cleared; without a writer nothing is saved.
        if (auto writer = hiddenWriter(_selectedString())) writer->saveNote();
        sel->clearAllTags();
        if (pv->selectionMaskView()) {
          pv->selectionMaskView()->setActiveUnderLinePath(nullptr);
          pv->selectionMaskView()->setNeedsDisplay();
        }
        takeLoupeOff();
        QVNavigation::saveClickAction("longPressAndDrag");
      } else {
        becomeFirstResponder();
        // The menu is for a fresh selection, so a note left from an earlier one must not be taken
        // for its subject.
        note_ = nullptr;
        const auto& rects = handler->selectedRects();
        if (!rects.empty()) {
          // The menu's rectangle spans the first and last selected rectangles: (10, 10) sized 50
          // by 20 and (10, 40) sized 30 by 20 give (10, 10) sized 50 by 50.
          showAddNoteMenuControllerInRect(pf::ui::detail::unite(rects.front(), rects.back()));
        }
        takeLoupeOff();
      }
      pr.moved = false;
      pr.startPage = nullptr;
      break;
    }
    // A press that ends in another way, such as a cancelled one, saves nothing. Mask and slaves
    // are cleared only under status 0, the value reset() leaves; under another status the
    // selection stays.
    default: {
      note_ = nullptr;
      if (QVSelectionHandler::status() == 0) {
        if (pv->selectionMaskView()) pv->selectionMaskView()->clearMask(false);
        m->clearSlaves();
      }
      takeLoupeOff();
      pr.moved = false;
      pr.startPage = nullptr;
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// The handle drag

void QVPDFContentController::handleAdjustSelectionGesture(pf::ui::GestureRecognizer* recognizer) {
  auto pv = currentPageView();
  auto sel = QVPageSelection::forPageView(pv);
  if (!recognizer || !sel) return;
  const Point pp = recognizer->locationInView(pv.get());
  const auto& m = master();
  auto location = m->locationByPage(pv->page().get());
  auto handler = m->handlerByPage(pv->page().get());
  const auto& header = m->tagHeader();
  const auto& tailer = m->tagTailer();
  // The two handles are shared by all pages, so one that sits on another page must not be matched
  // against this page's coordinates.
  auto onThisPage = [&](const Ref<QVTagView>& tag) { return tag->superview() == pv.get(); };

  switch (recognizer->state()) {
    case State::Began: {
      // The pan begins some points away from where the finger went down:
      // the handle is the one under the finger's first point.
      Point down = pp;
      if (auto* pan = dynamic_cast<pf::ui::PanGestureRecognizer*>(recognizer)) {
        // Subtracting the pan's translation gives the first point: a finger now at (120, 200)
        // after moving by (12, -5) went down at (108, 205).
        const Point moved = pan->translationInView(pv.get());
        down = Point{pp.x - moved.x, pp.y - moved.y};
      }
      Ref<QVTagView> touched;
      // The header is tried first and wins where the two handles overlap.
      if (onThisPage(header) && inside(header->frame(), down)) {
        touched = header;
      } else if (onThisPage(tailer) && inside(tailer->frame(), down)) {
        touched = tailer;
      }
      // Recorded even when empty. A drag that began beside the handles then moves neither end, and
      // lifting the finger clears the selection's handles instead of opening the menu.
      sel->setTouchedTag(touched);
      if (touched) {
        const auto& loupe = Loupe::loupeWithView(pv);
        pv->addSubview(loupe);
        loupe->updateWithPoint(pp);
      }
      hideSelectionMenu();
      break;
    }
    case State::Changed: {
      const auto touched = sel->touchedTag();
      if (touched == header) {
        location->setTouched1(pp);
      } else if (touched == tailer) {
        location->setTouched2(pp);
      }
      if (touched) {
        handler->updateWithSelectionLocation(location);
        if (Loupe::loupe()->superview()) Loupe::loupe()->updateWithPoint(pp);
      }
      sel->updateSelectionTagsWithHandler(handler);
      // Last in this step, because a turn makes another page current while location and handler
      // still belong to the old one.
      if (touched) autoTurnWhileSelecting(*recognizer, pp, true);
      break;
    }
    case State::Ended: {
      handler->beginSelecting();
      if (sel->touchedTag()) {
        note_ = nullptr;
        const Point a = location->touched1(), b = location->touched2();
        showAddNoteMenuControllerInRect(pf::makeRect(a.x, a.y, b.x - a.x, b.y - a.y));
        sel->setTouchedTag(nullptr);
      } else {
        hideSelectionMenu();
        sel->clearAllTags();
      }
      takeLoupeOff();
      break;
    }
    // Unlike the long press, a handle drag that is cut short gives up the handles and the menu
    // whatever the status is.
    default: {
      note_ = nullptr;
      sel->setTouchedTag(nullptr);
      sel->clearAllTags();
      hideSelectionMenu();
      takeLoupeOff();
      break;
    }
  }
  // The page may have turned: the mask to redraw is the current page's.
  if (auto now = QVPageSelection::forPageView(
          asPageView(contentScrollView_->curContentPageView()))) {
    now->redrawMask();
  }
}

// ---------------------------------------------------------------------------
// The page turn while selecting

bool QVPDFContentController::autoTurnWhileSelecting(pf::ui::GestureRecognizer& recognizer,
                                                    Point pagePoint, bool handleDrag) {
  // Returns true only once another page is current and the selection has been carried onto it;
  // callers take false as "carry on with this page". A second hit handler already in the list
  // stops any further turn.
  const auto& m = master();
  if (m->selectionHits().size() > 1 || !kernel_) return false;
  auto pv = asPageView(contentScrollView_->curContentPageView());
  auto sel = QVPageSelection::forPageView(pv);
  if (!sel || !pv->page()) return false;
  const pf::EdgeInsets margins = kernel_->pageStyle()->margine();
  // Page margins are in pixels and views work in points. The left margin stands for both sides,
  // the top one for top and bottom: a 320 by 480 frame at the origin with margins of 20 and 30
  // leaves x 20 to 300 and y 30 to 450.
  const double mx = QVPointsFromPixels(static_cast<uint32_t>(margins.left));
  const double my = QVPointsFromPixels(static_cast<uint32_t>(margins.top));
  const Rect frame = pv->frame();
  const Rect area = pf::makeRect(frame.minX() + mx, frame.minY() + my, frame.width() - 2 * mx,
                                 frame.height() - 2 * my);
  const auto gestureView = recognizer.view();
  const Point t = recognizer.locationInView(gestureView.get());
  // Both axes must be past the area, so only the corners turn the page. With the area above, a
  // finger at (305, 460) turns forward, while (305, 300) does not.
  const bool forward = t.x > area.maxX() && t.y > area.maxY();
  const bool backward = t.x < area.minX() && t.y < area.minY();
  if (!forward && !backward) return false;

  auto touched = sel->touchedTag();
  // After a forward turn the selection runs from the new page's top to the finger, so the finger
  // must hold the tail, even if it was dragging the head. Turning backward is the mirror case.
  if (handleDrag && forward && touched == m->tagHeader()) touched = m->tagTailer();
  if (handleDrag && backward && touched == m->tagTailer()) touched = m->tagHeader();
  if (handleDrag) sel->setTouchedTag(touched);

  const auto page = pv->page();
  const auto outline = page->outline();
  const uint32_t number = static_cast<uint32_t>(page->pageNumber());
  // Page numbers count from 0: in a chapter of 10 pages, page 9 stays and page 8 may turn.
  // Backward, page 0 stays.
  if (forward) {
    // The last page of a chapter never turns: a selection stays in one.
    if (!outline || awaitsChapterCount(pv) || number >= outline->pageCount() - 1u) return false;
  } else if (page->pageNumber() < 1) {
    return false;
  }

  // The old page lets go of the handle before the scroll; the local reference carries it over to
  // the new page.
  sel->setTouchedTag(nullptr);
  if (forward) {
    scrollToNextPage(false);
  } else {
    scrollToPreviousPage(false);
  }
  // The scroll may leave the same page in place, so the result is checked before anything is moved
  // over.
  auto next = asPageView(contentScrollView_->curContentPageView());
  auto nextSel = QVPageSelection::forPageView(next);
  if (!nextSel || next == pv) return false;
  nextSel->registerHandler();
  const Point np = recognizer.locationInView(next.get());
  auto location = m->locationByPage(next->page().get());
  auto handler = m->handlerByPage(next->page().get());
  // Forward, the selection begins at the page's top left corner and ends at the finger. Backward,
  // a handle drag runs from the finger to the bottom right corner, while a long press keeps that
  // far corner as its first end, because its later moves write the finger into the second.
  if (forward) {
    location->setTouched1(Point{0, 0});
    location->setTouched2(np);
  } else if (handleDrag) {
    location->setTouched1(np);
    location->setTouched2(Point{next->bounds().width(), next->bounds().height()});
  } else {
    location->setTouched1(Point{gestureView->bounds().width(), gestureView->bounds().height()});
    location->setTouched2(np);
  }
  // The handle must become a subview of the new page, otherwise the next move would compare it
  // with a page it is not on.
  if (handleDrag && touched) {
    nextSel->setTouchedTag(touched);
    handler->updateWithSelectionLocation(location);
    next->addSubview(touched);
    nextSel->updateSelectionTagsWithHandler(handler);
  }
  handleScrollSelectionHandler(next);
  const auto& loupe = Loupe::loupeWithView(next);
  if (handleDrag) next->addSubview(loupe);
  loupe->updateWithPoint(np);
  if (!handleDrag) {
    // The underline is drawn a moment after the turn. The captured references keep the page view,
    // location and handler for that time, even if the press ends first.
    pf::DispatchQueue::main()->after(kUnderlineDelay, [next, location, handler] {
      handler->updateActiveUnderLineWithSelectionLocation(location);
    });
  }
  return true;
}

// Adds the page's handler to the master's hits, from which _selectedString() gathers its text, so
// a selection over a page turn includes this page's part.
void QVPDFContentController::handleScrollSelectionHandler(const Ref<QVPageView>& pageView) {
  auto sel = QVPageSelection::forPageView(pageView);
  if (!sel) return;
  master()->hitSelection(master()->handlerByPage(pageView->page().get()));
  sel->redrawMask();
}

// ---------------------------------------------------------------------------
// The selected text

std::string QVPDFContentController::selectedStringWithHandlers(
    const std::vector<Ref<QVSelectionHandler>>& handlers) {
  std::string text;
  text.reserve(32);
  for (const auto& h : handlers) {
    const auto& l = h->location();
    if (!l || !l->page() || !kernel_) continue;
    const Point a = l->touched1(), b = l->touched2();
    // The kernel is given the ends in reading order, upper first, then left first: (200, 50) and
    // (30, 50) are swapped. The swap is written back to the location, so later readers see the new
    // order too.
    if (b.y < a.y || (b.y == a.y && b.x < a.x)) {
      l->setTouched1(b);
      l->setTouched2(a);
    }
    // A page whose text cannot be read adds nothing, and the remaining pages are still joined.
    if (auto piece = kernel_->selectContentOnPage_startPoint_endPoint_error(
            l->page(), l->touched1(), l->touched2(), nullptr)) {
      text += *piece;
    }
  }
  return text;
}

// Sorts a copy of the master's hits by page number. After a backward turn the earlier page was hit
// last: hits on pages 7 and 6 come out as 6, 7, which puts the joined text in reading order. A
// handler without a page counts as page 0.
std::vector<Ref<QVSelectionHandler>> QVPDFContentController::_sortedSelectionHandles(
    const std::vector<Ref<QVSelectionHandler>>&) {
  auto hits = master()->selectionHits();
  auto number = [](const Ref<QVSelectionHandler>& h) {
    return h->location() && h->location()->page() ? h->location()->page()->pageNumber() : 0;
  };
  std::stable_sort(hits.begin(), hits.end(),
                   [&](const auto& a, const auto& b) { return number(a) < number(b); });
  return hits;
}

// An empty result is logged and still returned, so callers must be ready for empty text.
std::string QVPDFContentController::_selectedString() {
  const auto hits = _sortedSelectionHandles({});
  std::string text = selectedStringWithHandlers(hits);
  if (text.empty()) {
    pf::logInfo("reader", "划线选择内容 empty over %@ pages", hits.size());
  }
  return text;
}

// ---------------------------------------------------------------------------
// Menu and hint

void QVPDFContentController::hideSelectionMenu() {
  pf::ui::MenuController::sharedMenuController()->setMenuVisible(false);
}

// The flag is set before the hint is built, so it is shown at most once for as long as the flag is
// kept.
void QVPDFContentController::showDoLineTipIfNecessary(Point point) {
  if (QVGlobal::isAlreadyShowDoLineTip()) return;
  QVGlobal::setIsAlreadyShowDoLineTip(true);
  auto v = view();
  const double middle = v->bounds().height() / 2;
  // The hint goes to the half the finger is not in. In a view 800 high, a press at y = 500 puts
  // its centre at 200, one at y = 100 puts it at 600.
  const double centre = point.y > middle ? middle / 2 : middle * 1.5;
  const Rect band = pf::makeRect(0, centre - kHintHeight / 2, v->bounds().width(), kHintHeight);
  auto hint = pf::make<QVHelperView>(&QVHelperView::initWithImages_frames,
                                     std::vector<Ref<pf::gfx::Image>>{QVUtility::getImage("READER_NOTE_TIP")},
                                     std::vector<Rect>{band});
  // The hint appears while the finger is still down from the long press; lifting it must not close
  // the hint, so the delay does.
  hint->setDismissWhenTouchesEnded(false);
  hint->setAutoDismiss(true);
  hint->setAutoDismissDelay(kHintDuration);
  hint->showInView(v);
}


/*
 * Links each text page view to the selection handler of its page, and answers that handler's
 * questions from the page's kernel. The handler passes a location in; the delegate methods turn
 * its points into rectangles and element indexes, and the results go to the page's mask and to the
 * pair of handles the shared master lends out. A file-wide list owns the selection objects and
 * holds their page views weakly, so entries of vanished views are dropped at the next lookup.
 * Before a handler is used or registered its location is synced with the page the view shows,
 * because the master finds handlers by page.
 */
#include "reader/selection/qv_page_selection.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/gfx/color.h"

using pf::Rect;
using pf::Ref;

namespace {

// `key` is only compared, never dereferenced; `pageView` is what tells whether the view still
// exists. `selection` is the owning reference: the handler knows its delegate weakly.
struct Entry {
  pf::Weak<QVPageView> pageView;
  const QVPageView* key;
  Ref<QVPageSelection> selection;
};

std::vector<Entry>& entries() {
  static std::vector<Entry> e;
  return e;
}

Ref<pf::gfx::Color> selectionColor() {
  return pf::gfx::Color::colorWithRed_green_blue_alpha(1, 23 / 255.0, 23 / 255.0, 1);
}

}  // namespace

void QVPageSelection::pruneGonePageViews() {
  auto& list = entries();
  for (auto it = list.begin(); it != list.end();) {
    if (it->pageView.expired()) {
      // The master's slave list holds a strong reference, so dropping the entry alone would leave
      // the handler registered and still found by page.
      it->selection->handler_->removeFromMaster();
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

Ref<QVPageSelection> QVPageSelection::forPageView(const Ref<QVPageView>& pageView) {
  if (!pageView || pageView->pageViewType() != 1) return nullptr;
  // Pruning comes before the comparison below: a new view may get the address of one that is gone
  // and would otherwise match its stale entry.
  pruneGonePageViews();
  for (const auto& e : entries()) {
    if (e.key == pageView.get()) {
      // A page view can show another page by now, so the kept location is brought up to date
      // before it is handed out.
      e.selection->syncPage();
      return e.selection;
    }
  }
  // Making the object makes a slave, whose init sets the shared status to 0. The first lookup of a
  // page view therefore ends a selection under way; later lookups do not.
  auto s = pf::make<QVPageSelection>(&QVPageSelection::initWithPageView, pageView);
  entries().push_back(Entry{pageView, pageView.get(), s});
  return s;
}

bool QVPageSelection::initWithPageView(const Ref<QVPageView>& pageView) {
  pageView_ = pageView;
  // The slave registers itself here while its location has no page yet, so the master's
  // one-handler-per-page check does not apply; the page follows in syncPage.
  handler_ = QVSelectionHandlerSlave::slave();
  handler_->setDelegate(weakSelf<QVPageSelection>());
  syncPage();
  return true;
}

// If the page view is gone, the location keeps the last page it was given.
void QVPageSelection::syncPage() {
  if (auto v = pageView()) handler_->location()->setPage(v->page());
}

void QVPageSelection::registerHandler() {
  // addSlave compares pages, so the page must be current first. If another slave already holds
  // that page, this handler is not listed.
  syncPage();
  QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster()->addSlave(handler_);
}

// ---------------------------------------------------------------------------
// Kernel queries

void QVPageSelection::fillIndexes(QVSelectedLocation& location) {
  auto v = pageView();
  auto k = v ? v->kernel() : nullptr;
  if (!k || !location.page()) return;
  // The kernel's own element indexes are what marks store: taken as given.
  if (auto idx = k->selectedElementLocationOnPage_startPoint_endPoint_error(
          location.page(), location.touched1(), location.touched2(), nullptr)) {
    // Dragging backwards can give the pair reversed: (42, 17) is stored as start 17 and end 42.
    // When the kernel gives no answer, the earlier indexes stay.
    location.setStartIndex(std::min(idx->first, idx->second));
    location.setEndIndex(std::max(idx->first, idx->second));
  }
}

std::vector<Rect> QVPageSelection::selectedRectsWithSinglePointSelectedLocation(
    QVSelectedLocation& location) {
  auto v = pageView();
  auto k = v ? v->kernel() : nullptr;
  if (!k || !location.page()) return {};
  auto rects = k->selectedRectsOnPage_atPoint_error(location.page(), location.touched1(), nullptr);
  // With no word at the point, the location stays unchanged and is still a single point.
  if (!rects || rects->empty()) return {};
  // The location widens to the word: from inside its first rectangle to
  // inside its last, so a later range query covers the same word.
  const Rect& first = rects->front();
  const Rect& last = rects->back();
  // A word in one rectangle at (40, 100), 30 wide and 16 high, gives the points (40.5, 108) and
  // (69.5, 108).
  location.setTouched1(pf::Point{first.minX() + 0.5, (first.minY() + first.height() / 2)});
  location.setTouched2(pf::Point{last.maxX() - 0.5, (last.minY() + last.height() / 2)});
  // Must follow the widening, since the indexes are asked for between the two points just set.
  fillIndexes(location);
  return *rects;
}

std::vector<Rect> QVPageSelection::selectedRectsWithSelectedLocation(QVSelectedLocation& location) {
  auto v = pageView();
  auto k = v ? v->kernel() : nullptr;
  if (!k || !location.page()) return {};
  auto rects = k->selectedRectsOnPage_startPoint_endPoint_error(
      location.page(), location.touched1(), location.touched2(), nullptr);
  fillIndexes(location);
  return rects ? *rects : std::vector<Rect>{};
}

// ---------------------------------------------------------------------------
// Drawing

void QVPageSelection::updateSelectionMask(const std::vector<Rect>& rects) {
  auto v = pageView();
  if (!v || !v->selectionMaskView()) return;
  v->selectionMaskView()->setSelectedRects(rects);
  v->selectionMaskView()->setNeedsDisplay();
}

void QVPageSelection::updateActiveUnderLine(const std::vector<Rect>& rects) {
  auto v = pageView();
  if (!v || !v->selectionMaskView()) return;
  const auto& mask = v->selectionMaskView();
  // A page whose marks were never loaded still shows the line being drawn.
  if (!mask->underLinePath()) mask->setUnderLinePath(pf::gfx::BezierPath::bezierPath());
  mask->setActiveUnderLinePath(QVPageView::createUnderLinePathWithRects(rects));
  mask->setNeedsDisplay();
}

void QVPageSelection::redrawMask() {
  if (auto v = pageView(); v && v->selectionMaskView()) v->selectionMaskView()->setNeedsDisplay();
}

// ---------------------------------------------------------------------------
// Handles

void QVPageSelection::addTagsViewWithHandler(const Ref<QVSelectionHandler>& handler) {
  auto v = pageView();
  if (!v || !handler) return;
  const auto& master = QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster();
  for (const auto& tag : {master->tagHeader(), master->tagTailer()}) {
    // There is one pair of handles for all pages, so colour and width are set each time a page
    // takes them.
    tag->setTagColor(selectionColor());
    tag->setTagWidth(kTagWidth);
    v->addSubview(tag);
  }
  // The handles must be subviews of this page by now: the update skips a handle that sits
  // elsewhere.
  updateSelectionTagsWithHandler(handler);
}

void QVPageSelection::updateSelectionTagsWithHandler(const Ref<QVSelectionHandler>& handler) {
  auto v = pageView();
  if (!v || !handler || handler->selectedRects().empty()) return;
  const auto& master = QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster();
  const Rect first = handler->selectedRects().front();
  const Rect last = handler->selectedRects().back();
  // Each bar runs along its end of the selection, the disc outside it. The
  // handle's frame is far larger than what it draws (60 points wide, two and
  // a half lines high, reaching away from the text) so that a finger finds
  // it; the bar grows a little with the line.
  const auto placed = [](const pf::Ref<QVTagView>& tag, const Rect& line, bool start) {
    const double a = line.height();
    tag->setTagHeight(static_cast<float>(a + 0.4 * std::floor(a)));
    tag->setFrame(start ? pf::makeRect(line.minX() - (kTagFrameWidth - 4), line.minY() - 1.5 * a,
                                       kTagFrameWidth, 2.5 * a)
                        : pf::makeRect(line.maxX() - 4, line.minY(), kTagFrameWidth, 2.5 * a));
    tag->setNeedsDisplay();
  };
  const auto& header = master->tagHeader();
  // A handle that another page holds is left alone, so this page cannot pull it to its own
  // rectangles.
  if (header->superview() == v.get()) placed(header, first, true);
  const auto& tailer = master->tagTailer();
  if (tailer->superview() == v.get()) placed(tailer, last, false);
}

void QVPageSelection::removeTagsFromPage() {
  auto v = pageView();
  const auto& master = QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster();
  for (const auto& tag : {master->tagHeader(), master->tagTailer()}) {
    if (tag->superview() == v.get()) tag->removeFromSuperview();
  }
}

void QVPageSelection::clearSelectionPresentation() {
  removeTagsFromPage();
  // This empties the handler's rectangles and resets the status for every page. The mask has its
  // own list, which is why it can still be asked below whether a highlight was showing.
  handler_->cancelSelection();
  // A page tap cleans all three pages: only a mask that showed a selection
  // is drawn again.
  if (auto v = pageView(); v && v->selectionMaskView()) {
    v->selectionMaskView()->clearMask(!v->selectionMaskView()->selectedRects().empty());
  }
}

void QVPageSelection::clearAllTags() {
  clearSelectionPresentation();
  // The hit list belongs to the whole selection, so the other pages' handlers leave it too.
  QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster()->clearHits();
}

void QVPageSelection::clean() {
  touchedTag_ = nullptr;
  clearAllTags();
  // The redraw is limited to a page that has an active underline; the path of the stored marks is
  // not touched.
  if (auto v = pageView(); v && v->selectionMaskView() && v->selectionMaskView()->activeUnderLinePath()) {
    v->selectionMaskView()->setActiveUnderLinePath(nullptr);
    v->selectionMaskView()->setNeedsDisplay();
  }
}

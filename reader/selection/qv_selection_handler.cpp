/*
 * Keeps the state of the selection and finds the handler that belongs to a page. An update passes
 * a location to the handler's delegate, which may rewrite it and returns rectangles; the handler
 * stores these and sends them back to be shown as highlight or underline. Slaves register with the
 * shared master on creation, before they have a page, and lookups go through the slave list first
 * and the hit list second. The status is a single static value, so a change made through one
 * handler is seen by the others.
 */
#include "reader/selection/qv_selection_handler.h"

#include <algorithm>

#include "base/log/log.h"
#include "platform/ui/gestures.h"
#include "reader/pages/qv_selection_status.h"
#include "reader/selection/qv_tag_view.h"

using pf::Ref;

namespace {

int& sharedStatus() {
  static int s = 0;
  return s;
}

// A missing page matches nothing, not even another missing page, so handlers without a page are
// never found by a lookup.
bool samePage(const QVPageModelProtocol* a, const QVPageModelProtocol* b) {
  return a && b && a->isEqual(*b);
}

// The earliest entry wins when several handlers have come to hold the same page.
template <class List>
Ref<QVSelectionHandler> firstMatch(const List& list, const QVPageModelProtocol* page) {
  for (const auto& h : list) {
    if (h->isMatchWithPage(page)) return h;
  }
  return nullptr;
}

}  // namespace

bool QVSelectedLocation::isEqualToLocation(const QVSelectedLocation& other) const {
  return samePage(page_.get(), other.page_.get());
}

// ---------------------------------------------------------------------------

bool QVSelectionHandler::init() {
  location_ = pf::make<QVSelectedLocation>();
  return true;
}

int QVSelectionHandler::status() { return sharedStatus(); }
void QVSelectionHandler::setStatus(int status) { sharedStatus() = status; }

// The status drops for every handler, but only this one's rectangles are emptied, and nothing is
// redrawn; the caller has to clear the mask.
void QVSelectionHandler::cancelSelection() {
  setStatus(0);
  selectedRects_.clear();
}

bool QVSelectionHandler::isMatchWithPage(const QVPageModelProtocol* page) const {
  return location_ && samePage(location_->page().get(), page);
}

// The delegate may change `location`. A single point (50, 60) widened to (40, 60) and (70, 60) is
// no longer single, so the next call with it takes the range query. Without a delegate the earlier
// rectangles stay.
bool QVSelectionHandler::recompute(QVSelectedLocation& location) {
  auto d = delegate_.lock();
  if (!d) return false;
  selectedRects_ = location.isSinglePoint() ? d->selectedRectsWithSinglePointSelectedLocation(location)
                                            : d->selectedRectsWithSelectedLocation(location);
  return true;
}

void QVSelectionHandler::updateWithSelectionLocation(const Ref<QVSelectedLocation>& location) {
  if (!location || !recompute(*location)) return;
  if (auto d = delegate_.lock()) d->updateSelectionMask(selectedRects_);
}

// Replaces the stored rectangles as the highlight update does, but leaves the selection mask's
// rectangles alone.
void QVSelectionHandler::updateActiveUnderLineWithSelectionLocation(
    const Ref<QVSelectedLocation>& location) {
  if (!location || !recompute(*location)) return;
  if (auto d = delegate_.lock()) d->updateActiveUnderLine(selectedRects_);
}

// ---------------------------------------------------------------------------

bool QVSelectionHandlerSlave::init() {
  // The base init comes first because it makes the location, which addSlave reads.
  if (!QVSelectionHandler::init()) return false;
  setStatus(0);
  QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster()->addSlave(self<QVSelectionHandler>());
  return true;
}

Ref<QVSelectionHandlerSlave> QVSelectionHandlerSlave::detachedHandler() {
  // initDetached runs the base init alone, so neither the status nor the slave list changes.
  return pf::make<QVSelectionHandlerSlave>(&QVSelectionHandlerSlave::initDetached);
}

void QVSelectionHandlerSlave::removeFromMaster() {
  if (auto m = master()) m->removeSlave(self<QVSelectionHandler>());
  setMaster({});
}

// ---------------------------------------------------------------------------

const Ref<QVSelectionHandlerMaster>& QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster() {
  // The lambda runs once, on the first call, so the status query is registered together with the
  // master's creation.
  static const Ref<QVSelectionHandlerMaster> shared = [] {
    auto m = pf::make<QVSelectionHandlerMaster>(&QVSelectionHandlerMaster::init);
    // The page container and the page views read the selection state
    // through this query; they sit below this library.
    QVSelectionStatus::registerStatusQuery([] { return QVSelectionHandler::status(); });
    return m;
  }();
  return shared;
}

// Runs while the static in sharedQVSelectionHandlerMaster() is being initialised. Nothing here may
// call that function, since re-entering the initialisation is undefined behaviour; this is why the
// master does not register itself as a slave does.
bool QVSelectionHandlerMaster::init() {
  if (!QVSelectionHandler::init()) return false;
  setStatus(0);
  slaves_.reserve(8);
  selectionHits_.reserve(8);
  if (!wordSelectGesture_) {
    wordSelectGesture_ = pf::make<pf::ui::LongPressGestureRecognizer>();
    wordSelectGesture_->setMinimumPressDuration(kWordSelectPressDuration);
  }
  if (!adjustSelectionGesture_) adjustSelectionGesture_ = pf::make<pf::ui::PanGestureRecognizer>();
  return true;
}

// After a miss this is the location of a fresh detached handler, so what is written to it is not
// seen by later lookups.
Ref<QVSelectedLocation> QVSelectionHandlerMaster::locationByPage(const QVPageModelProtocol* page) {
  return handlerByPage(page)->location();
}

Ref<QVSelectionHandler> QVSelectionHandlerMaster::handlerByPage(const QVPageModelProtocol* page) {
  if (auto h = slaveHandlerByPaeg(page)) return h;
  if (auto h = hittedHandlerByPage(page)) {
    addSlave(h);
    return h;
  }
  // Not registered and not cancelling: a miss must not end the selection
  // on the pages that do have handlers.
  QV_LOG_INFO("selection", "Not found location");
  return QVSelectionHandlerSlave::detachedHandler();
}

Ref<QVSelectionHandler> QVSelectionHandlerMaster::slaveHandlerByPaeg(
    const QVPageModelProtocol* page) const {
  return firstMatch(slaves_, page);
}

Ref<QVSelectionHandler> QVSelectionHandlerMaster::hittedHandlerByPage(
    const QVPageModelProtocol* page) const {
  return firstMatch(selectionHits_, page);
}

void QVSelectionHandlerMaster::addSlave(const Ref<QVSelectionHandler>& handler) {
  if (!handler) return;
  // Set before the checks below: a handler refused because its page is taken still points to this
  // master, though it is not in the list.
  handler->setMaster(self<QVSelectionHandlerMaster>());
  if (std::find(slaves_.begin(), slaves_.end(), handler) != slaves_.end()) return;
  const auto page = handler->location() ? handler->location()->page() : nullptr;
  if (page && slaveHandlerByPaeg(page.get())) return;
  slaves_.push_back(handler);
}

void QVSelectionHandlerMaster::removeSlave(const Ref<QVSelectionHandler>& handler) {
  // Goes by the handler's own master, not by its page, so a stranger with the same page removes
  // nothing. A handler that addSlave refused passes the check and just loses its master.
  if (!handler || handler->master().get() != this) return;
  handler->setMaster({});
  slaves_.erase(std::remove(slaves_.begin(), slaves_.end(), handler), slaves_.end());
}

// The hit list is kept, which lets handlerByPage register those handlers again.
void QVSelectionHandlerMaster::clearSlaves() {
  for (const auto& s : slaves_) s->setMaster({});
  slaves_.clear();
}

void QVSelectionHandlerMaster::hitSelection(const Ref<QVSelectionHandler>& handler) {
  if (!handler) return;
  const auto page = handler->location() ? handler->location()->page() : nullptr;
  // Refused by identity or by page, so the list keeps the order in which pages were first reached.
  // A handler without a page is checked by identity alone.
  if (std::find(selectionHits_.begin(), selectionHits_.end(), handler) != selectionHits_.end() ||
      (page && hittedHandlerByPage(page.get()))) {
    QV_LOG_INFO("selection", "重复 hit");
    return;
  }
  selectionHits_.push_back(handler);
}

// The same view is returned each time, so its superview tells which page holds the handle.
const Ref<QVTagView>& QVSelectionHandlerMaster::tagHeader() {
  if (!tagHeader_) tagHeader_ = QVTagView::tagViewWithType(0);
  return tagHeader_;
}

const Ref<QVTagView>& QVSelectionHandlerMaster::tagTailer() {
  if (!tagTailer_) tagTailer_ = QVTagView::tagViewWithType(1);
  return tagTailer_;
}

// The objects that hold the one text selection of the application.
//
// A selection is one QVSelectedLocation per page: two points in the page
// view's coordinates, the element indexes they cover (as the kernel gives
// them: they are what marks store) and the page. Each text page view has a
// QVSelectionHandlerSlave for its page; the shared QVSelectionHandlerMaster
// keeps the registered slaves, the hit list (the handlers of the pages the
// current selection covers, in the order they were reached), the two
// selection gestures and the two handles. Whether a selection is under way
// is one value shared by every handler (`status`). Main thread only.
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/core/geometry.h"
#include "platform/ui/gestures.h"
#include "reader/pages/qv_book_page.h"

class QVTagView;
class QVSelectionHandlerMaster;

class QVSelectedLocation : public pf::Object {
 public:
  std::string className() const override { return "QVSelectedLocation"; }
  pf::Point touched1() const { return touched1_; }
  void setTouched1(pf::Point p) { touched1_ = p; }
  pf::Point touched2() const { return touched2_; }
  void setTouched2(pf::Point p) { touched2_ = p; }
  uint32_t startIndex() const { return startIndex_; }
  void setStartIndex(uint32_t i) { startIndex_ = i; }
  uint32_t endIndex() const { return endIndex_; }
  void setEndIndex(uint32_t i) { endIndex_ = i; }
  const pf::Ref<QVBookPage>& page() const { return page_; }
  void setPage(pf::Ref<QVBookPage> page) { page_ = std::move(page); }

  // Equal when their pages are; points and indexes play no part.
  bool isEqualToLocation(const QVSelectedLocation& other) const;
  // Both points equal: the location stands for the word at that point.
  bool isSinglePoint() const { return touched1_.x == touched2_.x && touched1_.y == touched2_.y; }

 private:
  pf::Point touched1_{};
  pf::Point touched2_{};
  uint32_t startIndex_ = 0;
  uint32_t endIndex_ = 0;
  pf::Ref<QVBookPage> page_;
};

// What a handler asks of the page view that shows its page.
class QVSelectionDelegate {
 public:
  virtual ~QVSelectionDelegate() = default;
  // The rectangles of the word at the location's point; widens the location
  // to that word (points and indexes).
  virtual std::vector<pf::Rect> selectedRectsWithSinglePointSelectedLocation(
      QVSelectedLocation& location) = 0;
  // The rectangles between the location's two points; fills its indexes.
  virtual std::vector<pf::Rect> selectedRectsWithSelectedLocation(QVSelectedLocation& location) = 0;
  virtual void updateSelectionMask(const std::vector<pf::Rect>& rects) = 0;
  virtual void updateActiveUnderLine(const std::vector<pf::Rect>& rects) = 0;
};

class QVSelectionHandler : public pf::Object {
 public:
  std::string className() const override { return "QVSelectionHandler"; }
  bool init() override;

  // Shared by every handler: 1 while a selection is shown, 0 otherwise.
  static int status();
  static void setStatus(int status);

  void beginSelecting() { setStatus(1); }
  void cancelSelection();
  bool isMatchWithPage(const QVPageModelProtocol* page) const;
  void updateWithSelectionLocation(const pf::Ref<QVSelectedLocation>& location);
  void updateActiveUnderLineWithSelectionLocation(const pf::Ref<QVSelectedLocation>& location);

  const std::vector<pf::Rect>& selectedRects() const { return selectedRects_; }
  void setSelectedRects(std::vector<pf::Rect> rects) { selectedRects_ = std::move(rects); }
  const pf::Ref<QVSelectedLocation>& location() const { return location_; }
  pf::Weak<QVSelectionDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVSelectionDelegate>& d) { delegate_ = d; }
  pf::Ref<QVSelectionHandlerMaster> master() const { return master_.lock(); }
  void setMaster(const pf::Weak<QVSelectionHandlerMaster>& m) { master_ = m; }

 private:
  // Asks the delegate for the rectangles of `location`; false without one.
  bool recompute(QVSelectedLocation& location);

  std::vector<pf::Rect> selectedRects_;
  pf::Ref<QVSelectedLocation> location_;
  pf::Weak<QVSelectionDelegate> delegate_;
  pf::Weak<QVSelectionHandlerMaster> master_;
};

class QVSelectionHandlerSlave : public QVSelectionHandler {
 public:
  std::string className() const override { return "QVSelectionHandlerSlave"; }
  // Registers with the shared master; a new handler cancels any selection.
  bool init() override;
  // A handler that is not registered: what a lookup that found nothing gives.
  static pf::Ref<QVSelectionHandlerSlave> detachedHandler();
  static pf::Ref<QVSelectionHandlerSlave> slave() {
    return pf::make<QVSelectionHandlerSlave>(&QVSelectionHandlerSlave::init);
  }
  void removeFromMaster();

 private:
  bool initDetached() { return QVSelectionHandler::init(); }
};

class QVSelectionHandlerMaster : public QVSelectionHandler {
 public:
  static constexpr double kWordSelectPressDuration = 0.4;

  std::string className() const override { return "QVSelectionHandlerMaster"; }
  static const pf::Ref<QVSelectionHandlerMaster>& sharedQVSelectionHandlerMaster();

  pf::Ref<QVSelectedLocation> locationByPage(const QVPageModelProtocol* page);
  // The registered slave of the page, else its handler in the hit list
  // (registered again), else a detached handler that shows nothing. Only a
  // handler that was found is registered, and a miss leaves `status` alone.
  pf::Ref<QVSelectionHandler> handlerByPage(const QVPageModelProtocol* page);
  pf::Ref<QVSelectionHandler> slaveHandlerByPaeg(const QVPageModelProtocol* page) const;
  pf::Ref<QVSelectionHandler> hittedHandlerByPage(const QVPageModelProtocol* page) const;
  void addSlave(const pf::Ref<QVSelectionHandler>& handler);
  void removeSlave(const pf::Ref<QVSelectionHandler>& handler);
  void clearSlaves();
  void hitSelection(const pf::Ref<QVSelectionHandler>& handler);
  void clearHits() { selectionHits_.clear(); }

  const std::vector<pf::Ref<QVSelectionHandler>>& slaves() const { return slaves_; }
  const std::vector<pf::Ref<QVSelectionHandler>>& selectionHits() const { return selectionHits_; }
  const pf::Ref<pf::ui::LongPressGestureRecognizer>& wordSelectGesture() const {
    return wordSelectGesture_;
  }
  const pf::Ref<pf::ui::PanGestureRecognizer>& adjustSelectionGesture() const {
    return adjustSelectionGesture_;
  }
  // Made on first use: zero frame, start (0) and end (1) handle.
  const pf::Ref<QVTagView>& tagHeader();
  const pf::Ref<QVTagView>& tagTailer();
  bool init() override;

 private:

  std::vector<pf::Ref<QVSelectionHandler>> slaves_;
  std::vector<pf::Ref<QVSelectionHandler>> selectionHits_;
  pf::Ref<pf::ui::LongPressGestureRecognizer> wordSelectGesture_;
  pf::Ref<pf::ui::PanGestureRecognizer> adjustSelectionGesture_;
  pf::Ref<QVTagView> tagHeader_;
  pf::Ref<QVTagView> tagTailer_;
};

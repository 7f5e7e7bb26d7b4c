// The selection as one text page view shows it: the page view's handler
// (a QVSelectionHandlerSlave), the kernel queries behind it, the highlight
// in the page's selection mask, the two handles and the handle being
// dragged.
//
// The page views sit below the selection objects, so each text page view
// gets its QVPageSelection from `forPageView`, which makes it on first use
// and keeps it while the page view lives; the handler's location always
// carries the page the view shows. Main thread only.
#pragma once

#include <vector>

#include "reader/pages/qv_page_view.h"
#include "reader/selection/qv_selection_handler.h"
#include "reader/selection/qv_tag_view.h"

class QVPageSelection : public pf::Object, public QVSelectionDelegate {
 public:
  // The width handed to the handles, and the width of their frames.
  static constexpr double kTagWidth = 24;
  static constexpr double kTagFrameWidth = 60;

  std::string className() const override { return "QVPageSelection"; }
  // Null for a page view that is not a text page.
  static pf::Ref<QVPageSelection> forPageView(const pf::Ref<QVPageView>& pageView);
  // Drops the entries of page views that are gone (their handlers leave the
  // master). Called by forPageView; public for teardown.
  static void pruneGonePageViews();

  pf::Ref<QVPageView> pageView() const { return pageView_.lock(); }
  const pf::Ref<QVSelectionHandlerSlave>& selectionHandler() const { return handler_; }
  // Registers the handler with the master again when a lookup dropped it.
  void registerHandler();

  // The handle being dragged, if any.
  const pf::Ref<QVTagView>& touchedTag() const { return touchedTag_; }
  void setTouchedTag(pf::Ref<QVTagView> tag) { touchedTag_ = std::move(tag); }

  // Puts the master's handles on this page at the ends of the handler's
  // rectangles, and moves them there.
  void addTagsViewWithHandler(const pf::Ref<QVSelectionHandler>& handler);
  void updateSelectionTagsWithHandler(const pf::Ref<QVSelectionHandler>& handler);
  // Handles off, selection cancelled, highlight cleared.
  void clearSelectionPresentation();
  // The same, and the hit list emptied.
  void clearAllTags();
  // Everything selection-related off the page, the active underline too.
  void clean();
  void redrawMask();

  // -- QVSelectionDelegate
  std::vector<pf::Rect> selectedRectsWithSinglePointSelectedLocation(
      QVSelectedLocation& location) override;
  std::vector<pf::Rect> selectedRectsWithSelectedLocation(QVSelectedLocation& location) override;
  void updateSelectionMask(const std::vector<pf::Rect>& rects) override;
  void updateActiveUnderLine(const std::vector<pf::Rect>& rects) override;

  bool initWithPageView(const pf::Ref<QVPageView>& pageView);

 private:
  void syncPage();
  void fillIndexes(QVSelectedLocation& location);
  void removeTagsFromPage();

  pf::Weak<QVPageView> pageView_;
  pf::Ref<QVSelectionHandlerSlave> handler_;
  pf::Ref<QVTagView> touchedTag_;
};

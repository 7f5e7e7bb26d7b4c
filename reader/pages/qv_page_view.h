// QVPageView: one page of a book on screen.
//
// The page controller makes a new page view for every page it shows, gives
// it its page model, the kernel and its delegates, puts the rendered page
// image in and removes the waiting view once the image is there. Two kinds,
// fixed at creation:
//   1  a reflowable page (EPUB, TXT): the image with a header (chapter name),
//      a footer (battery gauge, clock, page number), a bookmark ribbon that
//      slides in at the top right, and the selection layer that underlines
//      the page's notes and holds their markers;
//   0  a PDF page: the image only, zoomable from 1 to 2.5.
// The page view is a scroll view so that a PDF page can zoom inside it.
// Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "kernel/qv_kernel.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "reader/pages/qv_battery_view.h"
#include "reader/pages/qv_book_page.h"
#include "reader/pages/qv_clock.h"
#include "reader/pages/selection_mask_view.h"

class QVPageView;

class QVPageZoomingDelegate {
 public:
  virtual ~QVPageZoomingDelegate() = default;
  virtual void shouldZoomPageView_withNumber_atScale(QVPageView& pageView, uint32_t number,
                                                     float scale) = 0;
  virtual void shouldZoomPageView_withNumber_atScale_animated(QVPageView& pageView,
                                                              uint32_t number, float scale,
                                                              std::function<void()> completion) = 0;
};

// Set by the page controller; no decision of the page view depends on it.
class QVPageGestureDelegate : public pf::ui::GestureRecognizerDelegate {
 public:
  virtual bool QVGestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) = 0;
};

class QVReaderNoteProtocol {
 public:
  virtual ~QVReaderNoteProtocol() = default;
  virtual void noteButton_clickedInPageView(NoteButton* button, QVPageView& pageView) = 0;
};

class QVPageView : public pf::ui::ScrollView,
                   public pf::ui::ScrollViewDelegate,
                   public SelectionMaskViewDelegate {
 public:
  static constexpr int64_t kContentImageTag = 101;
  static constexpr int64_t kIndicatorTag = 100;
  static constexpr double kMaximumZoom = 2.5;
  static constexpr double kRibbonDuration = 0.2;
  static constexpr const char* kLastZoomingScaleKey = "LastZoomingScale";
  static constexpr const char* kWaitingText = "处理中，请稍候";

  std::string className() const override { return "QVPageView"; }
  // Kind 0.
  bool initWithFrame(const pf::Rect& frame) override;
  bool initWithFrame_pageViewType(const pf::Rect& frame, int pageViewType);
  static pf::Ref<QVPageView> pageViewWithFrame(const pf::Rect& frame, int pageViewType) {
    return pf::make<QVPageView>(&QVPageView::initWithFrame_pageViewType, frame, pageViewType);
  }

  int pageViewType() const { return pageViewType_; }
  const pf::Ref<QVBookPage>& page() const { return page_; }
  void setPage(pf::Ref<QVBookPage> page) { page_ = std::move(page); }
  pf::Ref<QVKernel> kernel() const { return kernel_.lock(); }
  void setKernel(const pf::Weak<QVKernel>& kernel) { kernel_ = kernel; }
  pf::Weak<QVPageZoomingDelegate> zoomingDelegate() const { return zoomingDelegate_; }
  void setZoomingDelegate(const pf::Weak<QVPageZoomingDelegate>& d) { zoomingDelegate_ = d; }
  pf::Weak<QVPageGestureDelegate> gestureDelegate() const { return gestureDelegate_; }
  void setGestureDelegate(const pf::Weak<QVPageGestureDelegate>& d) { gestureDelegate_ = d; }
  pf::Weak<QVReaderNoteProtocol> noteDelegate() const { return noteDelegate_; }
  void setNoteDelegate(const pf::Weak<QVReaderNoteProtocol>& d) { noteDelegate_ = d; }

  const pf::Ref<pf::ui::ImageView>& contentImageView() const { return contentImageView_; }
  // Built on first use.
  const pf::Ref<pf::ui::View>& waitingView();
  void setWaitingView(pf::Ref<pf::ui::View> view) { waitingView_ = std::move(view); }
  // Kind 1 only (null for kind 0).
  const pf::Ref<SelectionMaskView>& selectionMaskView() const { return selectionMaskView_; }
  const pf::Ref<pf::ui::Label>& chapterNameLabel() const { return chapterNameLabel_; }
  const pf::Ref<pf::ui::Label>& pageNumLabel() const { return pageNumLabel_; }
  const pf::Ref<QVTimeLabel>& timeLabel() const { return timeLabel_; }
  const pf::Ref<QVBatteryView>& batteryView() const { return batteryView_; }
  // The ink of the header and the footer over a paper: the design's grey
  // (#8c8c8c) where it reads at 4.5:1 over it, otherwise the nearest grey
  // that does, darker over the light papers and lighter over the night ones.
  // No paper (or a clear one) gives the design's grey.
  static pf::Ref<pf::gfx::Color> headerFooterColorForPaper(const pf::Ref<pf::gfx::Color>& paper);
  // Inks the header and the footer (kind 1) for the paper the page shows.
  void setHeaderFooterPaper(const pf::Ref<pf::gfx::Color>& paper);
  const pf::Ref<pf::ui::ImageView>& bookMarkIconView() const { return bookMarkIconView_; }
  const std::vector<pf::Ref<NoteButton>>& notesButtons() const { return notesButtons_; }

  void showWaitingView();
  void hideWaitingView();
  // The ribbon counts as hidden while its top is above the page's top edge.
  void setBookmarkIconViewHidden_animated(bool hidden, bool animated);

  // -- Notes.
  // Reloads the page's notes, their rectangles, underlines and markers.
  void reloadNotesData();
  void loadNotesRects();
  // The underline path of the page's note rectangles (the argument is not
  // read: the mask's rectangles are).
  void loadNotesLineWithRects(const std::vector<pf::Rect>& rects);
  // One line per rectangle, 4 points below its bottom.
  static pf::Ref<pf::gfx::BezierPath> createUnderLinePathWithRects(const std::vector<pf::Rect>& rects);
  void noteButtonClicked(NoteButton* button) override;

  void layoutSubviews() override;

  // -- Gestures: none of the page view's own begins while the page has
  // notes or a text selection is under way (also as its pan's delegate).
  bool gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;

  // -- Its own scroll delegate.
  pf::Ref<pf::ui::View> viewForZoomingInScrollView(pf::ui::ScrollView& scrollView) override;
  void scrollViewDidEndZooming_withView_atScale(pf::ui::ScrollView& scrollView, pf::ui::View* view,
                                                double scale) override;

 private:
  // The page view as its pan's delegate.
  class PanDelegate;
  bool pageGesturesMayBegin() const;
  void buildReflowableChrome();

  int pageViewType_ = 0;
  pf::Ref<QVBookPage> page_;
  pf::Weak<QVKernel> kernel_;
  pf::Weak<QVPageZoomingDelegate> zoomingDelegate_;
  pf::Weak<QVPageGestureDelegate> gestureDelegate_;
  pf::Weak<QVReaderNoteProtocol> noteDelegate_;
  pf::Ref<pf::ui::ImageView> contentImageView_;
  pf::Ref<pf::ui::View> waitingView_;
  pf::Ref<SelectionMaskView> selectionMaskView_;
  pf::Ref<pf::ui::Label> chapterNameLabel_;
  pf::Ref<pf::ui::Label> pageNumLabel_;
  pf::Ref<QVTimeLabel> timeLabel_;
  pf::Ref<QVBatteryView> batteryView_;
  pf::Ref<pf::ui::ImageView> bookMarkIconView_;
  std::vector<pf::Ref<NoteButton>> notesButtons_;
  pf::Ref<PanDelegate> panDelegate_;
};

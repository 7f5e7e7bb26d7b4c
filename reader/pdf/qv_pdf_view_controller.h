// QVPDFViewController: the reading screen of an imported PDF book.
//
// It embeds the page controller (black pages with a 10-point gap, side by
// side) and adds around it four tool panels that come and go on a tap in
// the middle third (a top bar with back, outline and brightness buttons; a
// bottom bar with the progress slider; a page-number panel; a brightness
// bar), page turns on taps in the outer thirds (a zoomed page first scrolls
// by one screen), a double tap that zooms the page to 2 and back, and a
// dimming mask over the pages.
//
// A tap in an outer third while the panels are away turns at once, on the
// finger's lift: its own recogniser (`turnTapGesture`) takes those touches,
// and the single and the double tap do not see them, so no turn waits out
// the double tap's interval. The double tap zooms from the middle third, and
// from anywhere while the panels are shown.
//
// The book record's reading progress is (page + 1) / page count of the page
// shown; it is written to the shelf whenever a new page settles and when the
// application goes to the background, and reopening comes back to that page
// for any page count. A password-protected file is not read: an alert says
// so and closes the screen; a file that cannot be opened shows "文件错误" and
// closes. The zoom starts at 1 each time the screen comes on screen.
//
// Main thread only.
#pragma once

#include <optional>

#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/label.h"
#include "platform/ui/value_controls.h"
#include "platform/ui/window.h"
#include "reader/controller/qv_pdf_content_controller.h"
#include "reader/pdf/qv_pdf_outlines_view_controller.h"
#include "reader/screen/qv_base_reader_view_controller.h"
#include "reader/settings/qv_slider.h"

class QVPDFViewController : public QVBaseReaderViewController,
                            public QVPDFContentDelegate,
                            public QVPageGestureDelegate,
                            public pf::ui::AlertViewDelegate,
                            public QVOutlineViewDelegate {
 public:
  static constexpr double kPanelDuration = 0.27;
  static constexpr double kHiddenPanelAlpha = 0.2;
  static constexpr double kBarHeight = 44;
  static constexpr double kBottomBarHeight = 47;
  static constexpr double kBrightnessBarHeight = 49;
  static constexpr double kDoubleTapScale = 2.0;
  static constexpr int64_t kPasswordAlertTag = -1;
  static constexpr const char* kFirstPageText = "当前是第一页";
  static constexpr const char* kLastPageText = "已到达最后一页";
  static constexpr const char* kPasswordText = "暂不支持打开受密码保护的PDF文件";
  static constexpr const char* kFileErrorText = "文件错误";

  std::string className() const override { return "QVPDFViewController"; }
  ~QVPDFViewController() override;

  static pf::Ref<QVPDFViewController> openReaderWithReadBook_showBlock_hideBlock(
      const pf::Ref<QVReadBook>& book, Block showBlock, Block hideBlock);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  pf::ui::StatusBarStyle preferredStatusBarStyle() override { return pf::ui::StatusBarStyle::Default; }

  // -- Fields.
  const pf::Ref<QVPDFContentController>& contentController() const { return contentController_; }
  // Made on the first tap of the outline button.
  const pf::Ref<QVPDFOutlinesViewController>& outlineController() const { return outlineController_; }
  const pf::Ref<pf::ui::View>& topToolBarPanel() const { return topToolBarPanel_; }
  const pf::Ref<pf::ui::View>& topToolBar() const { return topToolBar_; }
  const pf::Ref<pf::ui::Button>& backButton() const { return backButton_; }
  const pf::Ref<pf::ui::Button>& outlineButton() const { return outlineButton_; }
  const pf::Ref<pf::ui::Button>& brightnessButton() const { return brightnessButton_; }
  const pf::Ref<pf::ui::View>& bottomToolBar() const { return bottomToolBar_; }
  const pf::Ref<QVReadingProgressSlider>& readingProgressSlider() const { return readingProgressSlider_; }
  const pf::Ref<pf::ui::View>& pageNumberPanel() const { return pageNumberPanel_; }
  const pf::Ref<pf::ui::Label>& currentPageNumberLabel() const { return currentPageNumberLabel_; }
  const pf::Ref<pf::ui::Label>& totalPageNumberLabel() const { return totalPageNumberLabel_; }
  const pf::Ref<pf::ui::View>& brightnessToolBar() const { return brightnessToolBar_; }
  const pf::Ref<pf::ui::Slider>& brightnessSlider() const { return brightnessSlider_; }
  const pf::Ref<pf::ui::View>& brightnessMaskView() const { return brightnessMaskView_; }
  const pf::Ref<pf::ui::TapGestureRecognizer>& singleTapGesture() const { return singleTapGesture_; }
  const pf::Ref<pf::ui::TapGestureRecognizer>& doubleTapGesture() const { return doubleTapGesture_; }
  const pf::Ref<pf::ui::TapGestureRecognizer>& turnTapGesture() const { return turnTapGesture_; }
  pf::Rect leftArea() const { return leftArea_; }
  pf::Rect rightArea() const { return rightArea_; }
  // The panels count as shown while the top panel is on screen.
  bool areToolBarsShown() const;

  // -- Actions.
  void onClick_backButton(pf::ui::Button* button);
  void onClick_outlinesButton(pf::ui::Button* button);
  void onClick_brightnessButton(pf::ui::Button* button);
  void handleSingleTapGesture(pf::ui::TapGestureRecognizer* recognizer);
  void handleDoubleTapGesture(pf::ui::TapGestureRecognizer* recognizer);
  void handleTurnTapGesture(pf::ui::TapGestureRecognizer* recognizer);
  void handleBrightnessSlider(pf::ui::Slider* slider);
  void handleReadingProgressSlider(pf::ui::Slider* slider);
  void handleSlidingProgressSlider(pf::ui::Slider* slider);

  void setToolBar_Hidden_animated(const pf::Ref<pf::ui::View>& toolBar, bool hidden, bool animated);
  void hideAllToolBarAnimated(bool animated);
  void showMessage(const pf::String& text);
  void updateClickArea();
  bool isClickedArea_gesture(const pf::Rect& area, const pf::ui::GestureRecognizer& gesture) const;

  // The 0-based page a stored progress of (page + 1) / count names.
  static uint32_t pageForProgress(double progress, uint32_t count);

  // -- The page controller's delegates.
  void didPageLoadingFinished(QVPageView& pageView) override;
  void didScrollToPageView(const pf::Ref<pf::ui::View>& pageView) override;
  // The status bar shows only with the panels.
  bool prefersStatusBarHidden() override;
  void hasReachedFirst() override;
  void hasReachedLast() override;
  bool QVGestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override { return true; }

  void shouldOutlineViewController_gotoOutline(QVPDFOutlinesViewController& list,
                                               const pf::Ref<QVOutline>& outline) override;

  // -- The screen's own recognisers and the password alert.
  std::optional<bool> gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;
  // A touch that turns (an outer third, the panels away) goes to the turn
  // tap only; every other touch to the single and the double tap only.
  std::optional<bool> gestureRecognizer_shouldReceiveTouch(pf::ui::GestureRecognizer& recognizer,
                                                           const pf::ui::Touch& touch) override;
  void alertView_didDismissWithButtonIndex(pf::ui::AlertView& alert, int64_t index) override;

 private:
  void buildToolBars();
  pf::Ref<pf::ui::Button> toolButton(const char* normal, const char* highlighted, double x,
                                     const pf::ui::Action& action);
  // Stores the book record when its progress changed since the last store.
  void storeProgress();
  static void setStatusBarHidden(bool hidden);
  // Whether a tap at `p` (in the screen's view) turns: the panels are away
  // and it lies in an outer third.
  bool turnsAt(pf::Point p) const;
  bool isOwnTap(const pf::ui::GestureRecognizer& recognizer) const;
  // Turns the page (or scrolls a zoomed page by a screen) for a tap where
  // one turns, and answers whether it did.
  bool turnForTap(const pf::ui::GestureRecognizer& recognizer);
  // The slider, the page numbers and the stored progress follow the page
  // the reader settled on.
  void showProgressOfCurrentPage();
  void didEnterBackground(const pf::Notification& notification);
  // The file opened: a kernel with a document (or one locked by a password).
  bool fileIsReadable() const;

  pf::Ref<QVPDFContentController> contentController_;
  pf::Ref<QVPDFOutlinesViewController> outlineController_;
  pf::Ref<pf::ui::View> topToolBarPanel_;
  pf::Ref<pf::ui::View> topToolBar_;
  pf::Ref<pf::ui::Button> backButton_;
  pf::Ref<pf::ui::Button> outlineButton_;
  pf::Ref<pf::ui::Button> brightnessButton_;
  pf::Ref<pf::ui::View> bottomToolBar_;
  pf::Ref<QVReadingProgressSlider> readingProgressSlider_;
  pf::Ref<pf::ui::View> pageNumberPanel_;
  pf::Ref<pf::ui::Label> currentPageNumberLabel_;
  pf::Ref<pf::ui::Label> totalPageNumberLabel_;
  pf::Ref<pf::ui::View> brightnessToolBar_;
  pf::Ref<pf::ui::Slider> brightnessSlider_;
  pf::Ref<pf::ui::View> brightnessMaskView_;
  pf::Ref<pf::ui::TapGestureRecognizer> singleTapGesture_;
  pf::Ref<pf::ui::TapGestureRecognizer> doubleTapGesture_;
  pf::Ref<pf::ui::TapGestureRecognizer> turnTapGesture_;
  pf::Rect leftArea_;
  pf::Rect rightArea_;
  pf::ui::StatusBarStyle statusBarStyle_ = pf::ui::StatusBarStyle::Default;
  std::optional<float> storedProgress_;
  bool observing_ = false;
  bool opened_ = false;
};

// Registers QVPDFViewController (and its base) by name for the router, and
// makes it the router's reading screen for PDF books.
void registerReaderPdfClasses();

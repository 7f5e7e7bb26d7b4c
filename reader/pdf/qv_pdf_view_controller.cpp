#include "reader/pdf/qv_pdf_view_controller.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "app/screens/qv_navigation.h"
#include "kernel/qv_pdf_kernel.h"
#include "model/qv_database_manager.h"
#include "platform/core/class_registry.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/gfx/font.h"
#include "platform/system/application.h"
#include "platform/system/user_defaults.h"
#include "ui/qv_alert_view.h"

using pf::Ref;
using pf::makeRect;
namespace ui = pf::ui;

namespace {

constexpr const char* kLog = "reader";
constexpr double kPanelGrey = 0.5;
constexpr double kNumberPanelWidth = 75;
constexpr double kNumberPanelHeight = 22;
constexpr double kButtonSize = 33;
// How far below the middle of the screen the short messages stand.
constexpr double kMessageOffset = 100;

Ref<pf::gfx::Color> toolBarColor() { return QVColorFromHexString(std::string("#e5e5e5")); }

Ref<ui::View> plainView(const pf::Rect& frame) {
  return pf::make<ui::View>(&ui::View::initWithFrame, frame);
}

Ref<ui::Label> numberLabel(const pf::Rect& frame, pf::gfx::TextAlignment alignment) {
  auto label = ui::Label::labelWithFrame(frame);
  label->setTextColor(pf::gfx::Color::whiteColor());
  label->setFont(pf::gfx::Font::systemFontOfSize(12));
  label->setTextAlignment(alignment);
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  return label;
}

bool contains(const pf::Rect& r, pf::Point p) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

}  // namespace

QVPDFViewController::~QVPDFViewController() {
  if (observing_) pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

Ref<QVPDFViewController> QVPDFViewController::openReaderWithReadBook_showBlock_hideBlock(
    const Ref<QVReadBook>& book, Block showBlock, Block hideBlock) {
  auto screen = pf::make<QVPDFViewController>(&QVPDFViewController::init);
  screen->setBook(book);
  screen->setShowBlock(std::move(showBlock));
  screen->setHideBlock(std::move(hideBlock));
  return screen;
}

// ---------------------------------------------------------------------------
// Building

void QVPDFViewController::viewDidLoad() {
  QVBaseReaderViewController::viewDidLoad();
  auto me = self<QVPDFViewController>();
  view()->setBackgroundColor(pf::gfx::Color::blackColor());

  contentController_ = pf::make<QVPDFContentController>(&QVPDFContentController::init);
  contentController_->setReadBook(book());
  contentController_->setGestureDelegate(pf::Weak<QVPageGestureDelegate>(me));
  contentController_->setContentDelegate(pf::Weak<QVPDFContentDelegate>(me));
  contentController_->setReaderView(pf::Weak<QVReaderScreen>(me));
  contentController_->view()->setFrame(view()->bounds());
  view()->addSubview(contentController_->view());
  addChildViewController(contentController_);

  singleTapGesture_ = pf::make<ui::TapGestureRecognizer>(
      &ui::GestureRecognizer::initWithTarget_action, me,
      ui::Action(&QVPDFViewController::handleSingleTapGesture));
  singleTapGesture_->setDelegate(pf::Weak<ui::GestureRecognizerDelegate>(me));
  doubleTapGesture_ = pf::make<ui::TapGestureRecognizer>(
      &ui::GestureRecognizer::initWithTarget_action, me,
      ui::Action(&QVPDFViewController::handleDoubleTapGesture));
  doubleTapGesture_->setNumberOfTapsRequired(2);
  doubleTapGesture_->setDelegate(pf::Weak<ui::GestureRecognizerDelegate>(me));
  singleTapGesture_->requireGestureRecognizerToFail(doubleTapGesture_);
  // Turns do not wait for a second tap: their touches go to this one alone.
  turnTapGesture_ = pf::make<ui::TapGestureRecognizer>(
      &ui::GestureRecognizer::initWithTarget_action, me,
      ui::Action(&QVPDFViewController::handleTurnTapGesture));
  turnTapGesture_->setDelegate(pf::Weak<ui::GestureRecognizerDelegate>(me));
  view()->addGestureRecognizer(singleTapGesture_);
  view()->addGestureRecognizer(doubleTapGesture_);
  view()->addGestureRecognizer(turnTapGesture_);

  buildToolBars();

  float brightness = QVGlobal::getReaderBrightness(false);
  // A stored brightness is never 0 (0 is kept as 0.01): 0 means none was
  // ever stored, and the pages start undimmed.
  if (!(brightness > 0)) brightness = 1.0f;
  brightness = std::min(brightness, 1.0f);
  brightnessSlider_->setValue(brightness);
  brightnessMaskView_ = plainView(view()->bounds());
  brightnessMaskView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                                           ui::ViewAutoresizingFlexibleHeight);
  brightnessMaskView_->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0, 0.5));
  brightnessMaskView_->setUserInteractionEnabled(false);
  brightnessMaskView_->setAlpha(1.0 - brightness);
  view()->addSubview(brightnessMaskView_);

  pf::NotificationCenter::defaultCenter()->addObserver(
      me, &QVPDFViewController::didEnterBackground, pf::Application::kDidEnterBackgroundNotification);
  observing_ = true;
}

Ref<ui::Button> QVPDFViewController::toolButton(const char* normal, const char* highlighted,
                                                double x, const ui::Action& action) {
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  button->setFrame(makeRect(x, (kBarHeight - kButtonSize) / 2, kButtonSize, kButtonSize));
  button->setImage_forState(QVUtility::getImage(normal), ui::ControlStateNormal);
  button->setImage_forState(QVUtility::getImage(highlighted), ui::ControlStateHighlighted);
  button->addTarget_action_forControlEvents(self(), action, ui::ControlEventTouchUpInside);
  return button;
}

void QVPDFViewController::buildToolBars() {
  const double W = view()->bounds().size.width;
  const double H = view()->bounds().size.height;
  const double S = QVStatusBarHeight();

  topToolBarPanel_ = plainView(makeRect(0, 0, W, kBarHeight + S));
  topToolBarPanel_->setBackgroundColor(toolBarColor());
  topToolBar_ = plainView(makeRect(0, S, W, kBarHeight));
  topToolBar_->setBackgroundColor(toolBarColor());
  topToolBar_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  topToolBarPanel_->addSubview(topToolBar_);
  backButton_ = toolButton("IPHONE_NEWREAD_BACK_BTN", "IPHONE_NEWREAD_BACK_BTN_HL", 15,
                           ui::Action(&QVPDFViewController::onClick_backButton));
  outlineButton_ = toolButton("IPHONE_PDF_OUTLINE_ICON_NORMAL", "IPHONE_PDF_OUTLINE_ICON_PRESSED",
                              15 + kButtonSize + 30, ui::Action(&QVPDFViewController::onClick_outlinesButton));
  brightnessButton_ = toolButton("IPHONE_NEWREAD_BRIGHTNESS_BTN", "IPHONE_NEWREAD_BRIGHTNESS_BTN_HL",
                                 W - kButtonSize - 15,
                                 ui::Action(&QVPDFViewController::onClick_brightnessButton));
  topToolBar_->addSubview(backButton_);
  topToolBar_->addSubview(outlineButton_);
  topToolBar_->addSubview(brightnessButton_);

  bottomToolBar_ = plainView(makeRect(0, H - kBottomBarHeight, W, kBottomBarHeight));
  bottomToolBar_->setBackgroundColor(toolBarColor());
  readingProgressSlider_ = pf::make<QVReadingProgressSlider>(
      &ui::View::initWithFrame, makeRect(10, (kBottomBarHeight - 20) / 2, W - 20, 20));
  readingProgressSlider_->setThumbImage_forState(QVUtility::getImage("IPHONE_PDF_PROGRESSBAR_ICON"),
                                                 ui::ControlStateNormal);
  readingProgressSlider_->setMinimumTrackImage_forState(QVUtility::getImage("IPHONE_PDF_PROGRESS_BODY"),
                                                        ui::ControlStateNormal);
  readingProgressSlider_->setMinimumValue(0);
  readingProgressSlider_->setMaximumValue(100);
  readingProgressSlider_->setValue(0);
  readingProgressSlider_->setContinuous(false);
  auto me = self();
  readingProgressSlider_->addTarget_action_forControlEvents(
      me, ui::Action(&QVPDFViewController::handleReadingProgressSlider), ui::ControlEventValueChanged);
  readingProgressSlider_->addTarget_action_forControlEvents(
      me, ui::Action(&QVPDFViewController::handleSlidingProgressSlider), ui::ControlEventTouchDragInside);
  bottomToolBar_->addSubview(readingProgressSlider_);

  pageNumberPanel_ = plainView(makeRect(26, bottomToolBar_->frame().minY() - 36, kNumberPanelWidth,
                                        kNumberPanelHeight));
  pageNumberPanel_->setBackgroundColor(pf::gfx::Color::colorWithRed_green_blue_alpha(
      kPanelGrey, kPanelGrey, kPanelGrey, 0.8));
  pageNumberPanel_->layer()->setCornerRadius(4);
  const double half = kNumberPanelWidth / 2;
  auto slash = numberLabel(makeRect(half - 5, 0, 10, kNumberPanelHeight), pf::gfx::TextAlignment::Right);
  slash->setText("/");
  currentPageNumberLabel_ =
      numberLabel(makeRect(5, 0, half - 5, kNumberPanelHeight), pf::gfx::TextAlignment::Right);
  totalPageNumberLabel_ =
      numberLabel(makeRect(half + 5, 0, half - 5, kNumberPanelHeight), pf::gfx::TextAlignment::Left);
  pageNumberPanel_->addSubview(slash);
  pageNumberPanel_->addSubview(currentPageNumberLabel_);
  pageNumberPanel_->addSubview(totalPageNumberLabel_);

  brightnessToolBar_ =
      plainView(makeRect(0, topToolBar_->frame().minY() + kBarHeight - 1, W, kBrightnessBarHeight));
  brightnessToolBar_->setBackgroundColor(toolBarColor());
  auto rule = plainView(makeRect(0, 0, W, 1));
  rule->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0.83, 1));
  brightnessToolBar_->addSubview(rule);
  auto moon = pf::make<ui::ImageView>(&ui::ImageView::initWithFrame,
                                      makeRect(20, kBrightnessBarHeight / 2 - 9, 18, 18));
  moon->setImage(QVUtility::getImage("IPHONE_NEWREAD_BRIGHT_MOON_BTN"));
  auto sun = pf::make<ui::ImageView>(&ui::ImageView::initWithFrame,
                                     makeRect(W - 38, kBrightnessBarHeight / 2 - 9, 18, 18));
  sun->setImage(QVUtility::getImage("IPHONE_NEWREAD_BRIGHT_SUN_BTN"));
  brightnessToolBar_->addSubview(moon);
  brightnessToolBar_->addSubview(sun);
  brightnessSlider_ = ui::Slider::sliderWithFrame(makeRect(43, (kBrightnessBarHeight - 18) / 2, W - 86, 18));
  brightnessSlider_->setThumbImage_forState(QVUtility::getImage("IPHONE_NEWREAD_BRIGHT_THUMB"),
                                            ui::ControlStateNormal);
  brightnessSlider_->setMinimumTrackImage_forState(
      QVUtility::getImage("IPHONE_NEWREAD_BRIGHT_SEEKBAR_PROGRESS"), ui::ControlStateNormal);
  brightnessSlider_->setMaximumTrackImage_forState(QVUtility::getImage("IPHONE_NEWREAD_BRIGHT_SEEKBAR_BG"),
                                                   ui::ControlStateNormal);
  brightnessSlider_->setMinimumValue(0);
  brightnessSlider_->setMaximumValue(1);
  brightnessSlider_->setContinuous(true);
  brightnessSlider_->addTarget_action_forControlEvents(
      me, ui::Action(&QVPDFViewController::handleBrightnessSlider), ui::ControlEventValueChanged);
  brightnessToolBar_->addSubview(brightnessSlider_);

  for (const auto& panel : {topToolBarPanel_, bottomToolBar_, pageNumberPanel_, brightnessToolBar_}) {
    setToolBar_Hidden_animated(panel, true, false);
  }
}

// ---------------------------------------------------------------------------
// Appearing

void QVPDFViewController::viewWillAppear(bool animated) {
  QVBaseReaderViewController::viewWillAppear(animated);
  // The page fills the screen; the status bar comes with the panels.
  setStatusBarHidden(true);
  statusBarStyle_ = ui::statusBarStyle();
  ui::setStatusBarStyle(ui::StatusBarStyle::Default);
  // Every opening starts unzoomed, so the first double tap zooms in.
  auto defaults = pf::UserDefaults::standardUserDefaults();
  defaults->setFloat(1.0f, QVPageView::kLastZoomingScaleKey);
  defaults->synchronize();
  contentController_->loadPageViews();
}

bool QVPDFViewController::fileIsReadable() const {
  return contentController_->kernel() && contentController_->pageCount() > 0;
}

void QVPDFViewController::viewDidAppear(bool animated) {
  QVBaseReaderViewController::viewDidAppear(animated);
  if (!opened_) {
    opened_ = true;
    auto pdf = contentController_->pdfKernel();
    if (fileIsReadable()) {
      contentController_->gotoPageNumber(
          pageForProgress(book() ? book()->readProgress() : 0, contentController_->pageCount()));
    } else if (pdf && pdf->isNeedPassword()) {
      UIAlertView_Extension::showWithTitle_message_delegate_tag(
          kPasswordText, "", pf::Weak<ui::AlertViewDelegate>(self<QVPDFViewController>()),
          kPasswordAlertTag);
    } else {
      // Missing, damaged or not a PDF: there is nothing to read here.
      pf::logWarning(kLog, "the PDF book's file cannot be read");
      QVAlertViewHelper::showWithCompletion_title_message_cancelButtonTitle_otherButtonTitles(
          [weak = pf::Weak<QVPDFViewController>(self<QVPDFViewController>())](ui::AlertView&, int64_t) {
            if (auto s = weak.lock()) s->close();
          },
          kFileErrorText, "", pf::String("确定"), {});
    }
  }
  updateClickArea();
}

void QVPDFViewController::viewWillDisappear(bool animated) {
  QVBaseReaderViewController::viewWillDisappear(animated);
  setStatusBarHidden(false);
  ui::setStatusBarStyle(statusBarStyle_);
  storeProgress();
}

void QVPDFViewController::updateClickArea() {
  const pf::Size size = view()->bounds().size;
  leftArea_ = makeRect(0, 0, size.width / 3, size.height);
  rightArea_ = makeRect(size.width * 2 / 3, 0, size.width / 3, size.height);
}

bool QVPDFViewController::isClickedArea_gesture(const pf::Rect& area,
                                                const ui::GestureRecognizer& gesture) const {
  return contains(area, gesture.locationInView(gesture.view().get()));
}

uint32_t QVPDFViewController::pageForProgress(double progress, uint32_t count) {
  if (count == 0 || !(progress > 0)) return 0;
  // The progress is stored as (page + 1) / count in single precision: round
  // back in double so that no page count lands a page early.
  const double page = std::round(progress * count) - 1;
  if (!(page > 0)) return 0;
  return page >= count - 1 ? count - 1 : uint32_t(page);
}

// ---------------------------------------------------------------------------
// Panels

bool QVPDFViewController::areToolBarsShown() const {
  return topToolBarPanel_ && topToolBarPanel_->superview() != nullptr;
}

void QVPDFViewController::setToolBar_Hidden_animated(const Ref<ui::View>& toolBar, bool hidden,
                                                     bool animated) {
  if (!toolBar) return;
  if (!animated) {
    toolBar->setHidden(hidden);
    if (hidden) {
      toolBar->setAlpha(kHiddenPanelAlpha);
      toolBar->removeFromSuperview();
    } else {
      toolBar->setAlpha(1);
      view()->addSubview(toolBar);
    }
    return;
  }
  if (!hidden) {
    toolBar->setHidden(false);
    toolBar->setAlpha(1);
    view()->addSubview(toolBar);
  }
  ui::View::animateWithDuration_delay_options_animations_completion(
      kPanelDuration, 0, ui::ViewAnimationOptionAllowUserInteraction,
      [toolBar, hidden] {
        if (hidden) toolBar->setAlpha(kHiddenPanelAlpha);
      },
      [toolBar, hidden](bool) {
        if (!hidden) return;
        toolBar->setHidden(true);
        toolBar->removeFromSuperview();
      });
}

void QVPDFViewController::setStatusBarHidden(bool hidden) {
  if (auto app = pf::Application::sharedApplication()) app->setStatusBarHidden(hidden);
}

bool QVPDFViewController::prefersStatusBarHidden() { return !areToolBarsShown(); }

void QVPDFViewController::hideAllToolBarAnimated(bool animated) {
  for (const auto& panel : {topToolBarPanel_, bottomToolBar_, pageNumberPanel_, brightnessToolBar_}) {
    setToolBar_Hidden_animated(panel, true, animated);
  }
}

void QVPDFViewController::showMessage(const pf::String& text) {
  showTips_withOffset(text, pf::Point{0, kMessageOffset});
}

// ---------------------------------------------------------------------------
// Taps

bool QVPDFViewController::isOwnTap(const ui::GestureRecognizer& recognizer) const {
  return &recognizer == singleTapGesture_.get() || &recognizer == doubleTapGesture_.get() ||
         &recognizer == turnTapGesture_.get();
}

std::optional<bool> QVPDFViewController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
  if (!isOwnTap(recognizer)) return true;
  const pf::Point p = recognizer.locationInView(view().get());
  if (areToolBarsShown() &&
      (contains(topToolBarPanel_->frame(), p) || contains(bottomToolBar_->frame(), p))) {
    return false;
  }
  if (brightnessToolBar_->superview() && contains(brightnessToolBar_->frame(), p)) return false;
  return !(outlineController_ && outlineController_->view()->superview() == view().get());
}

std::optional<bool> QVPDFViewController::gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer& recognizer,
                                                                              const ui::Touch& touch) {
  if (!isOwnTap(recognizer)) return true;
  const bool turn = turnsAt(touch.locationInView(view().get()));
  return &recognizer == turnTapGesture_.get() ? turn : !turn;
}

bool QVPDFViewController::turnsAt(pf::Point p) const {
  return !areToolBarsShown() && (contains(leftArea_, p) || contains(rightArea_, p));
}

bool QVPDFViewController::turnForTap(const ui::GestureRecognizer& recognizer) {
  if (!turnsAt(recognizer.locationInView(recognizer.view().get()))) return false;
  auto pageView = std::dynamic_pointer_cast<QVPageView>(
      contentController_->contentScrollView()->curContentPageView());
  if (isClickedArea_gesture(leftArea_, recognizer)) {
    if (pageView && pageView->contentOffset().x > 0) {
      contentController_->scrollToPreviousScreen();
    } else {
      contentController_->scrollToPreviousPage(true);
    }
    return true;
  }
  // Half a point short of the edge counts as at the edge: offsets of a
  // laid-out page are not always whole.
  if (pageView &&
      pageView->contentOffset().x < pageView->contentSize().width - pageView->bounds().size.width - 0.5) {
    contentController_->scrollToNextScreen();
  } else {
    contentController_->scrollToNextPage(true);
  }
  return true;
}

// The turn tap's touches began where a tap turns; should the panels have
// come meanwhile, the tap toggles them as any other.
void QVPDFViewController::handleTurnTapGesture(ui::TapGestureRecognizer* recognizer) {
  handleSingleTapGesture(recognizer);
}

void QVPDFViewController::handleSingleTapGesture(ui::TapGestureRecognizer* recognizer) {
  if (!recognizer) return;
  if (turnForTap(*recognizer)) return;
  for (const auto& panel : {topToolBarPanel_, bottomToolBar_, pageNumberPanel_}) {
    setToolBar_Hidden_animated(panel, panel->superview() != nullptr, false);
  }
  setStatusBarHidden(!areToolBarsShown());
  setNeedsStatusBarAppearanceUpdate();
  if (!brightnessToolBar_->superview()) {
    const uint32_t count = contentController_->pageCount();
    // A one-page book stands at its end.
    const double value =
        count > 1 ? double(contentController_->currentPageNumber()) * 100.0 / double(count - 1) : 100.0;
    readingProgressSlider_->setValue(value);
  } else {
    setToolBar_Hidden_animated(brightnessToolBar_, true, false);
  }
}

void QVPDFViewController::handleDoubleTapGesture(ui::TapGestureRecognizer* recognizer) {
  if (!recognizer || !book()) return;
  auto pageView = std::dynamic_pointer_cast<QVPageView>(
      contentController_->contentScrollView()->curContentPageView());
  if (!pageView || !pageView->contentImageView()->image()) return;
  const float stored =
      pf::UserDefaults::standardUserDefaults()->floatForKey(QVPageView::kLastZoomingScaleKey);
  const float scale = stored == 1.0f ? float(kDoubleTapScale) : 1.0f;
  const pf::Point p = recognizer->locationInView(pageView.get());
  pf::Weak<QVPageView> weakPage = pageView;
  contentController_->shouldZoomPageView_withNumber_atScale_animated(
      *pageView, book()->currentPageNo(), scale, [weakPage, p, scale] {
        auto pv = weakPage.lock();
        if (!pv) return;
        const pf::Size size = pv->bounds().size;
        // The tapped point comes to the middle of the screen.
        pv->scrollRectToVisible_animated(makeRect(p.x * scale - size.width / 2,
                                                  p.y * scale - size.height / 2, size.width,
                                                  size.height),
                                         false);
      });
}

// ---------------------------------------------------------------------------
// Buttons and sliders

void QVPDFViewController::onClick_backButton(ui::Button*) { close(); }

void QVPDFViewController::onClick_outlinesButton(ui::Button*) {
  if (!outlineController_) {
    outlineController_ = pf::make<QVPDFOutlinesViewController>(&QVPDFOutlinesViewController::init);
    outlineController_->setKernel(contentController_->kernel());
    outlineController_->setReadBook(book());
    pf::Weak<QVPDFViewController> weakSelf = self<QVPDFViewController>();
    pf::Weak<QVPDFOutlinesViewController> weakList = outlineController_;
    outlineController_->setShowBlock([weakSelf, weakList] {
      auto me = weakSelf.lock();
      auto list = weakList.lock();
      if (!me || !list) return;
      const pf::Size size = me->view()->bounds().size;
      list->view()->setFrame(makeRect(-size.width, 0, size.width, size.height));
      me->view()->addSubview(list->view());
      me->addChildViewController(list);
      ui::View::animateWithDuration_delay_options_animations_completion(
          kPanelDuration, 0, ui::ViewAnimationOptionAllowUserInteraction,
          [list, size] { list->view()->setFrame(makeRect(0, 0, size.width, size.height)); }, nullptr);
    });
    outlineController_->setHideBlock([weakSelf, weakList] {
      auto me = weakSelf.lock();
      auto list = weakList.lock();
      if (!me || !list) return;
      const pf::Size size = me->view()->bounds().size;
      ui::View::animateWithDuration_delay_options_animations_completion(
          kPanelDuration, 0, ui::ViewAnimationOptionAllowUserInteraction,
          [list, size] { list->view()->setFrame(makeRect(-size.width, 0, size.width, size.height)); },
          [weakList](bool) {
            auto l = weakList.lock();
            if (!l) return;
            l->view()->removeFromSuperview();
            l->removeFromParentViewController();
          });
    });
  }
  outlineController_->setSelectedIdx(book() ? book()->currentChapterNo() : QVKernel::kNotFound);
  outlineController_->setDelegate(pf::Weak<QVOutlineViewDelegate>(self<QVPDFViewController>()));
  outlineController_->show();
}

void QVPDFViewController::shouldOutlineViewController_gotoOutline(QVPDFOutlinesViewController& list,
                                                                  const Ref<QVOutline>& outline) {
  auto b = book();
  const uint32_t count = contentController_->pageCount();
  if (b && outline && count > 0) {
    const uint32_t page = std::min(outline->pageNumber(), count - 1);
    b->setCurrentPageNo(page);
    b->setReadProgress(float(double(page + 1) / double(count)));
    b->setCurrentChapterNo(outline->outlineIndex());
    contentController_->loadPageViews();
    contentController_->gotoPageNumber(pageForProgress(b->readProgress(), count));
  }
  hideAllToolBarAnimated(false);
  list.hide();
}

void QVPDFViewController::onClick_brightnessButton(ui::Button*) {
  setToolBar_Hidden_animated(brightnessToolBar_, brightnessToolBar_->superview() != nullptr, false);
}

void QVPDFViewController::handleBrightnessSlider(ui::Slider* slider) {
  if (!slider) return;
  const float value = float(slider->value());
  brightnessMaskView_->setAlpha(1.0 - value);
  QVGlobal::setReaderBrightness_nightMode(value == 0 ? 0.01f : value, false);
}

void QVPDFViewController::handleSlidingProgressSlider(ui::Slider* slider) {
  if (!slider || !(slider->maximumValue() > 0)) return;
  const uint32_t count = contentController_->pageCount();
  if (count == 0) return;
  const auto page = uint32_t(slider->value() * double(count - 1) / slider->maximumValue());
  currentPageNumberLabel_->setText(pf::format("%u", page + 1));
}

void QVPDFViewController::handleReadingProgressSlider(ui::Slider* slider) {
  if (!slider || !book() || !(slider->maximumValue() > 0)) return;
  const double progress = slider->value() / slider->maximumValue();
  book()->setReadProgress(float(progress));
  contentController_->gotoProgress(float(progress));
}

// ---------------------------------------------------------------------------
// The page controller's reports

void QVPDFViewController::didPageLoadingFinished(QVPageView&) { showProgressOfCurrentPage(); }

void QVPDFViewController::didScrollToPageView(const Ref<ui::View>&) {
  // A swipe settles after the pages beside the new one have loaded; only
  // the settled page is the reader's place.
  showProgressOfCurrentPage();
}

void QVPDFViewController::showProgressOfCurrentPage() {
  const uint32_t count = contentController_->pageCount();
  if (count == 0) return;
  const uint32_t current = contentController_->currentPageNumber();
  const double value = double(current + 1) * 100.0 / double(count);
  readingProgressSlider_->setValue(value);
  currentPageNumberLabel_->setText(pf::format("%u", current + 1));
  totalPageNumberLabel_->setText(pf::format("%u", count));
  if (book()) {
    book()->setReadProgress(float(value / readingProgressSlider_->maximumValue()));
    storeProgress();
  }
}

void QVPDFViewController::storeProgress() {
  auto b = book();
  if (!b || !fileIsReadable()) return;
  if (storedProgress_ && *storedProgress_ == b->readProgress()) return;
  // Written as the page settles, not only on closing: an application killed
  // in the background would otherwise lose the page.
  if (QVDatabaseManager::getUsingDBHelper()->update(*b)) {
    storedProgress_ = b->readProgress();
  } else {
    pf::logWarning(kLog, "the PDF book's reading progress could not be stored");
  }
}

void QVPDFViewController::didEnterBackground(const pf::Notification&) {
  storedProgress_.reset();
  storeProgress();
}

void QVPDFViewController::hasReachedFirst() { showMessage(kFirstPageText); }

void QVPDFViewController::hasReachedLast() { showMessage(kLastPageText); }

void QVPDFViewController::alertView_didDismissWithButtonIndex(ui::AlertView& alert, int64_t) {
  if (alert.tag() == kPasswordAlertTag) close();
}

// ---------------------------------------------------------------------------

void registerReaderPdfClasses() {
  registerScreensClasses();
  pf::ClassBuilder<QVBaseReaderViewController, QVBaseViewController>("QVBaseReaderViewController").commit();
  pf::ClassBuilder<QVPDFViewController, QVBaseReaderViewController>("QVPDFViewController").commit();
  QVNavigation::setReaderOpener(QVNavigation::ReaderKind::PDF,
                                std::make_shared<QVReaderScreenOpener<QVPDFViewController>>());
}

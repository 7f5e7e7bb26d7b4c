// The two tool bars of the reflowable screen, the bookmark button, the page
// slider with its chapter preview, and the first-use tips.
#include <algorithm>
#include <cmath>

#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "foundation/uicolor_ext.h"
#include "app/shell/qv_helper_view.h"
#include "platform/core/format.h"
#include "platform/ui/rect_ops.h"
#include "reader/screen/qv_reader_tip_view.h"
#include "reader/screen/qv_reader_view_controller.h"

using pf::Ref;
using pf::ui::Button;
using pf::ui::View;

namespace {

constexpr double kBuyButtonWidth = 60, kBuyButtonHeight = 27;
constexpr double kBarFontSize = 12;
constexpr double kStatusBarHeight = 20;
constexpr double kButtonRowWidth = 320;
constexpr double kFunctionButtonWidth = 40, kFunctionButtonHeight = 50;
constexpr double kPreviewHeight = 105;
constexpr double kPageLabelWidth = 80, kPageLabelHeight = 35;
constexpr double kDimmedAlpha = 0.7;

Ref<pf::gfx::Color> barColor() { return UIColor_Ext::colorWithAlpha_Red_green_blue(255, 36, 36, 36); }

Ref<pf::gfx::Color> dimmedBackground() { return pf::gfx::Color::colorWithWhite_alpha(0, kDimmedAlpha); }

Ref<pf::ui::BarButtonItem> itemWithButton(const Ref<Button>& button) {
  return pf::ui::BarButtonItem::itemWithCustomView(button);
}

// What the night button shows: the mode a tap switches to.
struct NightModeLook {
  const char* title;
  const char* image;
};
NightModeLook nightModeLook(bool night) {
  return night ? NightModeLook{"日间", "READER_BOTTOM_SUN"} : NightModeLook{"夜间", "READER_BOTTOM_MOON"};
}

// A picture across the middle of `host`, `lift` points above the centre,
// shown once per installation.
void showMiddleTipOnce(const Ref<View>& host, decltype(&QVGlobal::isAlreadyShowCategoryTip) shown,
                       decltype(&QVGlobal::setIsAlreadyShowCategoryTip) markShown, const char* picture,
                       double lift) {
  if (shown()) return;
  markShown(true);
  const pf::Rect b = host->bounds();
  auto tip = pf::make<QVHelperView>(&QVHelperView::initWithImages_frames_backgroundColor,
                                    std::vector<Ref<pf::gfx::Image>>{QVUtility::imageNamed(picture)},
                                    std::vector<pf::Rect>{pf::makeRect(0, (b.height() - 60) / 2 - lift, b.width(), 60)},
                                    pf::gfx::Color::clearColor());
  if (tip) tip->showInView(host);
}

int wholeNumber(double value) { return int(std::floor(value)); }

// The 0-based page a slider value (counted from 1) names.
uint32_t pageOfSliderValue(double value) { return uint32_t(std::max(0, wholeNumber(value) - 1)); }

// Takes the chapter preview (or its lone page label) off the screen and
// lets it go.
void removePreview(Ref<QVChapterPreviewController>& preview) {
  if (!preview) return;
  if (preview->chapters().empty()) {
    preview->curPageNumLabel()->removeFromSuperview();
  } else {
    preview->view()->removeFromSuperview();
  }
  preview = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Building the bars

void QVReaderViewController::initTopToolBar() {
  const double width = contentView_->bounds().width();
  topToolBar_ = pf::make<pf::ui::Toolbar>(&pf::ui::Toolbar::initWithFrame,
                                          pf::makeRect(0, kStatusBarHeight, width, kTopBarHeight));
  topToolBar_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  topToolBar_->setTranslucent(true);
  topToolBar_->setTintColor(pf::gfx::Color::whiteColor());
  topToolBar_->setBarTintColor(barColor());
  // The bar's colour also fills the status bar's strip above it.
  auto strip = pf::make<View>(&View::initWithFrame, pf::makeRect(0, -kStatusBarHeight, width, kStatusBarHeight));
  strip->setTag(kStatusBarStripTag);
  strip->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  strip->setBackgroundColor(topToolBar_->backgroundColor());
  topToolBar_->addSubview(strip);

  auto me = self<QVReaderViewController>();
  auto barButton = [&](const char* image, const pf::ui::Action& action) {
    auto button = Button::buttonWithType(pf::ui::ButtonType::Custom);
    button->setFrame(pf::makeRect(0, 0, kBarButtonSize, kBarButtonSize));
    button->setBackgroundColor(pf::gfx::Color::clearColor());
    button->setImage_forState(QVUtility::imageNamed(image), pf::ui::ControlStateNormal);
    button->addTarget_action_forControlEvents(me, action, pf::ui::ControlEventTouchUpInside);
    return itemWithButton(button);
  };

  std::vector<Ref<pf::ui::BarButtonItem>> items;
  items.push_back(barButton("READER_TOP_BACK", pf::ui::Action(&QVReaderViewController::goBackBtnClicked)));
  items.push_back(pf::make<pf::ui::BarButtonItem>(&pf::ui::BarButtonItem::initWithBarButtonSystemItem_target_action,
                                                  pf::ui::BarButtonSystemItem::FlexibleSpace, nullptr,
                                                  pf::ui::Action()));
  const bool txt = isTxtBook();
  if (!txt && sellsBook()) {
    auto buy = Button::buttonWithType(pf::ui::ButtonType::Custom);
    buy->setFrame(pf::makeRect(0, 0, kBuyButtonWidth, kBuyButtonHeight));
    buy->setBackgroundImage_forState(QVUtility::imageNamed("READER_TOP_PAY"), pf::ui::ControlStateNormal);
    buy->setTitle_forState(pf::String(kBuyTitle), pf::ui::ControlStateNormal);
    buy->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
    buy->titleLabel()->setFont(pf::gfx::Font::systemFontOfSize(kBarFontSize));
    buy->addTarget_action_forControlEvents(me, pf::ui::Action(&QVReaderViewController::payBtnClicked),
                                           pf::ui::ControlEventTouchUpInside);
    items.push_back(itemWithButton(buy));
  }
  items.push_back(barButton("READER_TOP_SHARE", pf::ui::Action(&QVReaderViewController::shareBtnClicked)));
  if (!txt) {
    items.push_back(barButton("READER_TOP_COMMENT", pf::ui::Action(&QVReaderViewController::commentBtnClicked)));
  }
  // Always the last item: curPageBookmarkStateChanged finds it there.
  items.push_back(barButton("READER_TOP_BOOKMARK", pf::ui::Action(&QVReaderViewController::bookmarkBtnClicked)));
  topToolBar_->setItems(items);
  // Hidden until a tap: what it holds is laid out when it comes up.
  topToolBar_->setUnseenLayout(View::UnseenLayout::None);
  contentView_->addSubview(topToolBar_);
}

Ref<Button> QVReaderViewController::bottomFunctionBtnWithFrame_image_title(const pf::Rect& frame,
                                                                          const Ref<pf::gfx::Image>& image,
                                                                          const pf::String& title) {
  auto button = Button::buttonWithType(pf::ui::ButtonType::Custom);
  button->setFrame(frame);
  button->setBackgroundColor(pf::gfx::Color::clearColor());
  button->setImage_forState(image, pf::ui::ControlStateNormal);
  button->setTitle_forState(title, pf::ui::ControlStateNormal);
  button->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
  button->setTitleColor_forState(pf::gfx::Color::colorWithWhite_alpha(2.0 / 3.0, 1), pf::ui::ControlStateHighlighted);
  button->titleLabel()->setFont(pf::gfx::Font::systemFontOfSize(kBarFontSize));
  button->setExclusiveTouch(true);
  // The picture above the title.
  const pf::Size imageSize = image ? image->size() : pf::Size{0, 0};
  button->setImageEdgeInsets({-15, (frame.width() - imageSize.width) / 2, 0, 0});
  button->setTitleEdgeInsets({imageSize.height + 9, -imageSize.width, 0, 0});
  return button;
}

void QVReaderViewController::initBottomView() {
  const pf::Rect content = contentView_->bounds();
  bottomView_ = pf::make<View>(&View::initWithFrame, pf::makeRect(0, content.height() - kBottomBarHeight,
                                                                  content.width(), kBottomBarHeight));
  bottomView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleTopMargin);
  bottomView_->setBackgroundColor(barColor());

  auto me = self<QVReaderViewController>();
  const double width = bottomView_->bounds().width();
  progressSlider_ = pf::make<QVSlider>(&QVSlider::initWithFrame, pf::makeRect(20, 15, width - 40, 20));
  progressSlider_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  progressSlider_->setMinimumValue(1);
  progressSlider_->setMaximumValue(100);
  progressSlider_->setValue(1);
  progressSlider_->setMinimumTrackImage_forState(QVUtility::imageNamed("READER_PROGRESS_FRONT"),
                                                 pf::ui::ControlStateNormal);
  progressSlider_->setMaximumTrackImage_forState(QVUtility::imageNamed("READER_PROGRESS_BG"),
                                                 pf::ui::ControlStateNormal);
  const auto ball = QVUtility::imageNamed("READER_PROGRESS_BALL");
  progressSlider_->setThumbImage_forState(ball, pf::ui::ControlStateNormal);
  progressSlider_->setThumbImage_forState(ball, pf::ui::ControlStateHighlighted);
  progressSlider_->setPreviosValueThumbImage(QVUtility::imageNamed("READER_PROGRESS_BACK_BALL"));
  progressSlider_->addActionForPreviosValueThumb_selector(
      me, pf::ui::Action(&QVReaderViewController::progressSliderValueDidChangedToPreviosValue));
  progressSlider_->setExclusiveTouch(true);
  // Off until the book's pages are counted.
  progressSlider_->setEnableActions(false);
  progressSlider_->addTarget_action_forControlEvents(
      me, pf::ui::Action(&QVReaderViewController::progressSliderTouchDown), pf::ui::ControlEventTouchDown);
  progressSlider_->addTarget_action_forControlEvents(
      me, pf::ui::Action(&QVReaderViewController::progressSliderValueDidChanged),
      pf::ui::ControlEventTouchUpInside | pf::ui::ControlEventTouchUpOutside | pf::ui::ControlEventTouchCancel);
  progressSlider_->addTarget_action_forControlEvents(
      me, pf::ui::Action(&QVReaderViewController::progressSliderTouchMoved), pf::ui::ControlEventValueChanged);
  bottomView_->addSubview(progressSlider_);

  auto row = pf::make<View>(&View::initWithFrame,
                            pf::makeRect((width - kButtonRowWidth) / 2, 0, kButtonRowWidth, kBottomBarHeight));
  row->setBackgroundColor(pf::gfx::Color::clearColor());
  row->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin | pf::ui::ViewAutoresizingFlexibleRightMargin);
  bottomView_->insertSubview_belowSubview(row, progressSlider_);

  struct Function {
    const char* title;
    const char* image;
    pf::ui::Action action;
  };
  // The night button is built with the picture of the current mode, as its
  // insets follow the picture it is made with.
  const NightModeLook night = nightModeLook(isNightMode_);
  const Function functions[] = {
      {"目录", "READER_BOTTOM_CATEGORY", pf::ui::Action(&QVReaderViewController::categoryBtnClicked)},
      {"足迹", "READER_BOTTOM_FOOT", pf::ui::Action(&QVReaderViewController::footPrintBtnClicked)},
      {"设置", "READER_BOTTOM_SETTING", pf::ui::Action(&QVReaderViewController::settingBtnClicked)},
      {night.title, night.image, pf::ui::Action(&QVReaderViewController::nightModeBtnClicked)},
  };
  const double y = progressSlider_->frame().maxY() + 25;
  for (size_t k = 0; k < std::size(functions); ++k) {
    auto button = bottomFunctionBtnWithFrame_image_title(
        pf::makeRect(20 + 80 * double(k), y, kFunctionButtonWidth, kFunctionButtonHeight),
        QVUtility::imageNamed(functions[k].image), pf::String(functions[k].title));
    button->addTarget_action_forControlEvents(me, functions[k].action, pf::ui::ControlEventTouchUpInside);
    row->addSubview(button);
    if (k == 2) settingBtn_ = button;
    if (k == 3) nightModeBtn_ = button;
  }
  // Hidden until a tap: its buttons measure their titles when it comes up.
  bottomView_->setUnseenLayout(View::UnseenLayout::None);
  contentView_->addSubview(bottomView_);
}

// ---------------------------------------------------------------------------
// Showing and hiding

void QVReaderViewController::setControlsHidden_animated(bool hidden, bool animated) {
  if (toolBarHidden_ == hidden) return;
  toolBarHidden_ = hidden;
  auto me = self<QVReaderViewController>();
  auto change = [me, hidden] {
    const double alpha = hidden ? 0 : 1;
    if (me->topToolBar_) me->topToolBar_->setAlpha(alpha);
    if (me->bottomView_) me->bottomView_->setAlpha(alpha);
    if (const auto& strip = me->downloadFontTipBtn()) strip->setAlpha(alpha);
    me->setNeedsStatusBarAppearanceUpdate();
  };
  if (animated) {
    View::animateWithDuration_animations(kControlsDuration, change);
  } else {
    View::performWithoutAnimation(change);
  }
  if (hidden) {
    if (progressSlider_) progressSlider_->resetPreviosValue();
  } else {
    showSettingTipIfNecessary();
  }
}

void QVReaderViewController::scrollViewWillBeginDragging() {
  setControlsHidden_animated(true, true);
}

// ---------------------------------------------------------------------------
// Bar actions

void QVReaderViewController::goBackBtnClicked(Button*) { close(); }

Ref<Button> QVReaderViewController::bookmarkBtn() const {
  if (!topToolBar_ || topToolBar_->items().empty()) return nullptr;
  return pf::cast<Button>(topToolBar_->items().back()->customView());
}

void QVReaderViewController::curPageBookmarkStateChanged(bool hasBookmark) {
  if (auto button = bookmarkBtn()) {
    button->setImage_forState(
        QVUtility::imageNamed(hasBookmark ? "READER_TOP_BOOKMARK_SELECTED" : "READER_TOP_BOOKMARK"),
        pf::ui::ControlStateNormal);
  }
}

void QVReaderViewController::bookmarkBtnClicked(Button* sender) {
  if (!contentViewController_) return;
  const bool had = contentViewController_->hasBookmarkForCurPage();
  const bool changed =
      had ? contentViewController_->removeBookmarkForCurPage() : contentViewController_->addBookmarkForCurPage();
  curPageBookmarkStateChanged(contentViewController_->hasBookmarkForCurPage());
  if (!changed) return;
  if (sender != nullptr) {
    addQVClickData(clickRecord(had ? "delLableInColumn" : "addLableInColumn"));
  } else {
    addQVClickData(clickRecord(had ? "delLableInReading" : "addLableInReading"));
  }
}

void QVReaderViewController::categoryBtnClicked(Button*) {
  showLeftView();
  addQVClickData(clickRecord("memuGetDirectory"));
}

// ---------------------------------------------------------------------------
// Page slider

void QVReaderViewController::progressSliderTouchDown(QVSlider* slider) {
  if (!slider || !contentViewController_) return;
  if (!chapterPreviewView_) {
    chapterPreviewView_ = pf::make<QVChapterPreviewController>();
    if (leftViewController_) chapterPreviewView_->setChapters(leftViewController_->categoryView()->outlines());
    const double screenWidth = view()->bounds().width();
    auto preview = chapterPreviewView_->view();
    preview->setFrame(pf::makeRect(0, bottomView_->frame().minY() - kPreviewHeight, screenWidth, kPreviewHeight));
    preview->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleTopMargin);
    if (!chapterPreviewView_->chapters().empty()) {
      contentView_->addSubview(preview);
    } else {
      // Without chapters only the page label shows, at the right above the bar.
      const auto& label = chapterPreviewView_->curPageNumLabel();
      label->setFrame(pf::makeRect(contentView_->bounds().width() - kPageLabelWidth,
                                   bottomView_->frame().minY() - kPageLabelHeight, kPageLabelWidth,
                                   kPageLabelHeight));
      label->setBackgroundColor(preview->backgroundColor());
      label->setTextAlignment(pf::gfx::TextAlignment::Center);
      contentView_->addSubview(label);
    }
  }
  auto entry = contentViewController_->chapterContainsPageNum(pageOfSliderValue(slider->value()));
  if (entry) chapterPreviewView_->setCurSelectedIndex(entry->chapterIndex());
  setChapterPreviewViewWithOutline(entry);
}

void QVReaderViewController::setChapterPreviewViewWithOutline(const Ref<QVOutline>& outline) {
  if (!chapterPreviewView_) return;
  if (outline) chapterPreviewView_->setCurSelectedIndex_animated(outline->chapterIndex(), true);
  chapterPreviewView_->curPageNumLabel()->setText(pf::String(
      pf::format("%d/%d", wholeNumber(progressSlider_->value()), wholeNumber(progressSlider_->maximumValue()))));
}

void QVReaderViewController::progressSliderTouchMoved(QVSlider* slider) {
  if (!slider || !contentViewController_) return;
  setChapterPreviewViewWithOutline(contentViewController_->chapterContainsPageNum(pageOfSliderValue(slider->value())));
}

void QVReaderViewController::progressSliderValueDidChanged(QVSlider* slider) {
  if (!slider || !contentViewController_) return;
  // Only a different whole page moves the book.
  if (wholeNumber(slider->value()) != wholeNumber(slider->valueBeforeTrackingTouch())) {
    contentViewController_->gotoPageNumber(pageOfSliderValue(slider->value()));
  }
  removePreview(chapterPreviewView_);
  addQVClickData(clickRecord("sliping"));
}

void QVReaderViewController::progressSliderValueDidChangedToPreviosValue() {
  if (!progressSlider_ || !contentViewController_) return;
  contentViewController_->gotoPageNumber(pageOfSliderValue(progressSlider_->value()));
  removePreview(chapterPreviewView_);
  addQVClickData(clickRecord("sliping"));
  addQVClickData(clickRecord("undoSliping"));
}

// ---------------------------------------------------------------------------
// First-use tips

void QVReaderViewController::showReaderTipIfNecessary() {
  if (QVGlobal::hasOpenNewReader()) return;
  QVGlobal::setHasOpenNewReader(true);
  auto tip = pf::make<QVReaderTipView>(&QVHelperView::initWithImages_frames_backgroundColor,
                                       std::vector<Ref<pf::gfx::Image>>{}, std::vector<pf::Rect>{},
                                       dimmedBackground());
  if (!tip) return;
  tip->setDismissAnimated(false);
  tip->showInView(view());
}

void QVReaderViewController::showCategoryTipIfNecessary() {
  showMiddleTipOnce(view(), &QVGlobal::isAlreadyShowCategoryTip, &QVGlobal::setIsAlreadyShowCategoryTip,
                    "READER_CATEGORY_TIP", 0);
}

void QVReaderViewController::showSettingTipIfNecessary() {
  if (QVGlobal::isAlreadyShowSettingTip() || !settingBtn_) return;
  QVGlobal::setIsAlreadyShowSettingTip(true);
  const pf::Point center = settingBtn_->superview()->convertPoint_toView(settingBtn_->center(), view().get());
  const pf::Rect circle = pf::makeRect(center.x - 20, center.y - 27, 40, 40);
  const pf::Rect text = pf::makeRect(circle.minX() + circle.width() / 2 - 130, circle.minY() - 115, 200, 110);
  auto tip = pf::make<QVHelperView>(&QVHelperView::initWithImages_frames_backgroundColor,
                                    std::vector<Ref<pf::gfx::Image>>{QVUtility::imageNamed("TIP_CIRCLE"),
                                                                     QVUtility::imageNamed("READER_SETTING_TIP")},
                                    std::vector<pf::Rect>{circle, text}, dimmedBackground());
  if (!tip) return;
  tip->setDismissRect(pf::ui::detail::unite(circle, text));
  tip->showInView(view());
}

void QVReaderViewController::showBightnessTipIfNecessary() {
  showMiddleTipOnce(view(), &QVGlobal::isAlreadyShowBrightnessTip, &QVGlobal::setIsAlreadyShowBrightnessTip,
                    "READER_BRIGHTNESS_TIP", 60);
}

void QVReaderViewController::resetNightModeBtnState() {
  if (!nightModeBtn_) return;
  const NightModeLook look = nightModeLook(isNightMode_);
  nightModeBtn_->setImage_forState(QVUtility::imageNamed(look.image), pf::ui::ControlStateNormal);
  nightModeBtn_->setTitle_forState(pf::String(look.title), pf::ui::ControlStateNormal);
}

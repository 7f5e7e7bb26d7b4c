// Brightness, night mode and the reader settings of the reflowable screen.
//
// The pages are dimmed by a black overlay rather than by the backlight: its
// own alpha is 1 - brightness over a background of black at 0.5, so full
// brightness leaves the pages alone and none halves them. Day and night
// keep a brightness and a background each.
#include <algorithm>
#include <cmath>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "app/frame/qv_navigation_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "platform/core/format.h"
#include "platform/ui/animation.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "reader/settings/qv_reader_font_manager.h"
#include "ui/qv_alert_view.h"

namespace {

// The overlay's own alpha multiplies this 0.5: at brightness 0.6 the view's alpha is 0.4, so the
// pages get black at 0.4 * 0.5 = 0.2.
pf::Ref<pf::gfx::Color> dimming() { return pf::gfx::Color::colorWithWhite_alpha(0, 0.5); }

}  // namespace

// ---------------------------------------------------------------------------
// Brightness

void QVReaderViewController::initBrightnessView() {
  brightnessView_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, view()->bounds());
  brightnessView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                       pf::ui::ViewAutoresizingFlexibleHeight);
  brightnessView_->setBackgroundColor(dimming());
  // Opens at the brightness stored for the mode in force, so isNightMode_ must be settled before
  // this runs.
  brightnessView_->setAlpha(1 - QVGlobal::getReaderBrightness(isNightMode_));
  // The overlay covers the whole screen, so it has to let touches through to the pages and bars
  // beneath it.
  brightnessView_->setUserInteractionEnabled(false);
  view()->addSubview(brightnessView_);
}

// Layout may run before initBrightnessView has made the overlay, hence the null check.
void QVReaderViewController::viewDidLayoutSubviews() {
  QVBaseReaderViewController::viewDidLayoutSubviews();
  // Whatever was added later stays under the dimming.
  if (brightnessView_) view()->bringSubviewToFront(brightnessView_);
}

// Read back from the overlay rather than from the settings, so the steps of a pan build on what is
// on screen although nothing is stored until the pan ends. Without an overlay the pages are
// undimmed, which counts as 1.
float QVReaderViewController::currentBrightness() const {
  return brightnessView_ ? float(1 - brightnessView_->alpha()) : 1.0f;
}

// Clamps to 0..1 and changes the overlay, but stores nothing: a caller that wants the value kept
// calls storeBrightness as well. 1.5 becomes 1 and leaves the overlay at alpha 0; -0.2 becomes 0
// and gives alpha 1.
void QVReaderViewController::changeBrightnessTo_showTips_animated(float value, bool withTips,
                                                                   bool animated) {
  if (!(value >= 0)) value = 0;  // NaN too
  value = std::min(value, 1.0f);
  if (brightnessView_) {
    // The closure holds its own reference to the view and does not use this, so it stays valid if
    // the screen goes away before an animation has run it.
    auto overlay = brightnessView_;
    auto apply = [overlay, value] { overlay->setAlpha(1 - double(value)); };
    if (animated) {
      pf::ui::View::animateWithDuration_delay_options_animations_completion(
          0, 0.5, pf::ui::ViewAnimationOptionCurveLinear, apply, nullptr);
    } else {
      apply();
    }
  }
  if (!withTips) return;
  // The clamping above makes both ends exact, so a value past an end also brings its tip, and the
  // two tips exclude each other.
  if (value >= 1) showTips(pf::String(kMaxBrightnessTip));
  if (value <= 0) showTips(pf::String(kMinBrightnessTip));
}

void QVReaderViewController::storeBrightness(float value) {
  QVGlobal::setReaderBrightness_nightMode(value <= 0 ? kStoredZeroBrightness : value, isNightMode_);
}

// Turns a vertical pan into brightness by events, not by distance: each Changed event moves one
// step in the direction of the velocity, so three downward events from 1 give 0.97. The setting is
// written when the pan ends, which spares a write for each step.
void QVReaderViewController::changeBrightnessWithGesture(pf::ui::PanGestureRecognizer* gesture) {
  if (!gesture) return;
  const float b = currentBrightness();
  // y grows downward, so a positive velocity means the fingers move down and the pages get darker.
  const double vy = gesture->velocityInView(view().get()).y;
  switch (gesture->state()) {
    case pf::ui::GestureRecognizerState::Began:
      // At an end the Changed branch does nothing and so shows no tip; a pan that starts there and
      // pushes further is answered here instead.
      if (vy < 0 && b >= 1) showTips(pf::String(kMaxBrightnessTip));
      if (vy > 0 && b <= 0) showTips(pf::String(kMinBrightnessTip));
      break;
    case pf::ui::GestureRecognizerState::Changed: {
      float next;
      // A step may pass the end, since changeBrightnessTo_showTips_animated clamps it: 0.005 -
      // 0.01 becomes 0 and brings the tip. A velocity of zero, or a push beyond an end, leaves
      // this case without a change.
      if (vy > 0 && b > 0) {
        next = b - kBrightnessGestureStep;
      } else if (vy < 0 && b < 1) {
        next = b + kBrightnessGestureStep;
      } else {
        break;
      }
      // Set after the checks above, so a pan that could not move the brightness does not count as
      // use of the gesture.
      QVGlobal::setIsBrightnessGestureHaveBeenUsed(true);
      changeBrightnessTo_showTips_animated(next, true, false);
      break;
    }
    // A cancelled pan is kept like a finished one, because the overlay already shows its result
    // and would otherwise differ from the setting.
    case pf::ui::GestureRecognizerState::Ended:
    case pf::ui::GestureRecognizerState::Cancelled: {
      // Steps of 0.01 in float land a hair off the ends; the ends count.
      float value = currentBrightness();
      // Half a step decides: 0.004 counts as 0 and 0.996 as 1, while 0.01 stays as it is.
      if (value < kBrightnessGestureStep / 2) value = 0;
      if (value > 1 - kBrightnessGestureStep / 2) value = 1;
      const float stored = QVGlobal::getReaderBrightness(isNightMode_);
      // Compared in the form it would be stored in; otherwise a pan that ends at zero again would
      // look like a change and be written anew.
      const float storedAs = value <= 0 ? kStoredZeroBrightness : value;
      if (std::fabs(stored - storedAs) > 1e-6f) storeBrightness(value);
      // Recorded for each pan that ends, even when the brightness did not change and nothing was
      // stored.
      auto record = clickRecord("gestureAdjustBrightness");
      record.set("brightNum", pf::String(pf::format("%.f", double(value))));
      addQVClickData(record);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Night mode and page colours

void QVReaderViewController::setIsNightMode(bool night) {
  // Asking for the current mode does nothing, so callers may set the mode they need without
  // checking first. Page colours are not touched here; callers follow up with
  // resetBackgroundColor.
  if (isNightMode_ == night) return;
  // Has to come before resetBrightNess, which looks up the stored brightness by this flag.
  isNightMode_ = night;
  resetNightModeBtnState();
  resetBrightNess();
  if (leftViewController_) leftViewController_->setIsNightMode(night);
  QVGlobal::setReaderNightModeState(night);
}

// Brings back the stored brightness of the mode in force, without tips even if that value lies at
// an end.
void QVReaderViewController::resetBrightNess() {
  changeBrightnessTo_showTips_animated(QVGlobal::getReaderBrightness(isNightMode_), false, true);
}

// Recolours the pages and the left view but stores nothing. The index does not say whether it is a
// day or a night one, so the mode has to be set before this call.
void QVReaderViewController::resetBackgroundColor(int64_t index) {
  const auto color = backgroundColorAt(index);
  if (contentViewController_) contentViewController_->setBackgroundColor_foregroundColor(color, textColor());
  if (leftViewController_) leftViewController_->view()->setBackgroundColor(color);
}

void QVReaderViewController::nightModeBtnClicked(pf::ui::Button*) {
  // The switch comes first, so that the next line reads the background index of the new mode.
  setIsNightMode(!isNightMode_);
  resetBackgroundColor(QVGlobal::getReaderBackgroundIndex(isNightMode_));
  auto record = clickRecord("nightModel");
  QVNavigation::saveQVClickDataDic(record);
}

// ---------------------------------------------------------------------------
// The quick settings panel

void QVReaderViewController::settingBtnClicked(pf::ui::Button*) {
  // The panel is made on first use and kept. Its frame, brightness and mode are therefore
  // refreshed at each opening, since a pan or the night button may have changed them in between.
  setControlsHidden_animated(true, true);
  if (!settingViewController_) {
    settingViewController_ =
        pf::make<QVReaderSettingViewController>(&QVReaderSettingViewController::init);
    settingViewController_->setDelegate(self<QVReaderViewController>());
    settingViewController_->view()->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                                        pf::ui::ViewAutoresizingFlexibleHeight);
  }
  settingViewController_->view()->setFrame(view()->bounds());
  settingViewController_->setBrightness(QVGlobal::getReaderBrightness(isNightMode_));
  settingViewController_->setIsNightMode(isNightMode_);
  view()->addSubview(settingViewController_->view());
}

// Shows and stores a value from the settings panel at once. A value equal to the one on screen is
// skipped, and so is NaN, whose comparison is false. The clamp is repeated for storing because the
// one inside the change call does not reach this variable.
void QVReaderViewController::brightNessChanged(float value) {
  if (std::fabs(value - currentBrightness()) > 1e-6f) {
    changeBrightnessTo_showTips_animated(value, true, false);
    storeBrightness(std::clamp(value, 0.0f, 1.0f));
  }
  showBightnessTipIfNecessary();
}

// A higher index means larger type and so fewer characters per line.
void QVReaderViewController::zoomFont() { stepFontScale(1); }

void QVReaderViewController::shrinkFont() { stepFontScale(-1); }

// Moves the font one step, relays the pages, stores the index and records the change. At index 4 a
// step up is refused while a step down still works.
void QVReaderViewController::stepFontScale(int64_t step) {
  const int64_t i = QVReaderSettingViewController::storedFontScaleIndex();
  // Only the end the step moves towards stops it.
  if (step > 0 ? i >= QVReaderSettingViewController::kMaxFontScaleIndex
               : i <= QVReaderSettingViewController::kMinFontScaleIndex) {
    return;
  }
  const int64_t next = i + step;
  // Subtracted as signed numbers before the cast, so a negative index adds characters: from 0 one
  // step down gives -1, and 14 characters per line become 15.
  const unsigned chars = unsigned(int64_t(kCharsPerLine) - next);
  if (contentViewController_) contentViewController_->setPerLineWordCount(chars);
  QVGlobal::setReaderFontScaleIndex(next);
  fontSizeChanged(chars);
}

// Records the change and no more; stepFontScale has already laid out the pages and stored the
// index.
void QVReaderViewController::fontSizeChanged(unsigned charsPerLine) {
  auto record = clickRecord("fontChange");
  record.set("fontSize", charsPerLine);
  addQVClickData(record);
}

void QVReaderViewController::backgroundChanged(unsigned index) {
  // Day mode has to be in force before the index is turned into a colour. By day already, this
  // call does nothing.
  setIsNightMode(false);
  resetBackgroundColor(index);
  QVGlobal::setReaderBackgroundIndex_nightMode(index, false);
}

// The further settings come up in a navigation controller of their own, with this screen as their
// delegate, and the quick panel is closed behind them.
void QVReaderViewController::showMoreSettingView() {
  auto more = pf::make<QVMoreSettingViewController>(&QVMoreSettingViewController::init);
  more->setDelegate(self<QVReaderViewController>());
  auto navigation = pf::make<QVNavigationViewController>(
      &QVNavigationViewController::initWithRootViewController, more);
  presentViewController_animated_completion(navigation, true, nullptr);
  if (settingViewController_) settingViewController_->dismiss();
  addQVClickData(clickRecord("otherSettingInRead"));
}

// ---------------------------------------------------------------------------
// The more-settings screen

void QVReaderViewController::fontChanged(unsigned index) {
  // Stored before the checks below, so the choice is kept even when no font can be applied now.
  QVGlobal::setReaderFontIndex(index);
  auto manager = QVReaderFontManager::sharedManager();
  // The index is checked against the manager's current list, because an index beyond it would read
  // outside the vector.
  if (!manager || index >= manager->fonts().size() || !contentViewController_) return;
  contentViewController_->setFont(manager->fonts()[index]->fontFilePath());
}

void QVReaderViewController::pageFlipAnimationChanged(int type) {
  // Types 0 to 2 reach the scroll view; the check also keeps a negative value from turning into a
  // huge unsigned one. Whatever the type, it is stored: 7 leaves the animation as it was but is
  // written to the settings.
  if (type >= 0 && type <= 2 && contentViewController_ && contentViewController_->contentScrollView()) {
    contentViewController_->contentScrollView()->setAnimationType(unsigned(type));
  }
  QVGlobal::setReaderPageFlipAnimationType(type);
}

void QVReaderViewController::nightModeBackgroundChanged(int index) {
  // The night counterpart of backgroundChanged, with the same order: mode, colours, then the night
  // index.
  setIsNightMode(true);
  resetBackgroundColor(index);
  QVGlobal::setReaderBackgroundIndex_nightMode(index, true);
}

// ---------------------------------------------------------------------------
// Fonts

void QVReaderViewController::showDownloadFontTip() {
  // The flag is set when the strip is tapped, not when it is shown, so an untapped strip comes
  // back with the next screen.
  if (QVGlobal::isAlreadyShowDownloadFontTip()) return;
  const double width = view()->bounds().size.width;
  downloadFontTipBtn_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  // Stands directly on the bottom bar; the flexible top margin keeps it there when the height of
  // the screen changes.
  downloadFontTipBtn_->setFrame({{0, bottomBarTop() - kFontTipHeight}, {width, kFontTipHeight}});
  downloadFontTipBtn_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleTopMargin |
                                           pf::ui::ViewAutoresizingFlexibleWidth);
  downloadFontTipBtn_->setBackgroundColor(QVColorFromHexString(std::string("#FFF595")));
  downloadFontTipBtn_->setTitle_forState(pf::String(kFontTipTitle), pf::ui::ControlStateNormal);
  downloadFontTipBtn_->setTitleColor_forState(pf::gfx::Color::blackColor(),
                                              pf::ui::ControlStateNormal);
  downloadFontTipBtn_->titleLabel()->setFont(QVFont::systemFontOfSize(13));
  downloadFontTipBtn_->setAlpha(toolBarHidden_ ? 0 : 1);
  // It comes and goes with the bars: its title is measured when it shows.
  downloadFontTipBtn_->setUnseenLayout(pf::ui::View::UnseenLayout::None);
  downloadFontTipBtn_->addTarget_action_forControlEvents(
      self<QVReaderViewController>(),
      pf::ui::Action(&QVReaderViewController::downloadFontTipBtnClicked),
      pf::ui::ControlEventTouchUpInside);
  view()->addSubview(downloadFontTipBtn_);
}

void QVReaderViewController::downloadFontTipBtnClicked(pf::ui::Button*) {
  // Marked before the alert is answered, so putting the download off also ends the strip.
  QVGlobal::setIsAlreadyShowDownloadFontTip(true);
  if (downloadFontTipBtn_) downloadFontTipBtn_->removeFromSuperview();
  downloadFontTipBtn_ = nullptr;
  UIAlertView_Extension::showWithTitle_message_delegate_tag_cancelButtonTitle_otherButtonTitles(
      pf::String("在WiFi环境下我们会自动下载"), pf::String(), self<QVReaderViewController>(),
      kDownloadFontAlertTag, pf::String("以后再说"), {pf::String("自动下载")});
}

// Index 0 is the cancel button, which puts the download off: it leads to a hint about downloading
// by hand and leaves the setting alone. Any other index accepts.
void QVReaderViewController::answerDownloadFontAlert(int64_t index) {
  if (index == 0) {
    UIAlertView_Extension::showWithTitle_message(
        pf::String("您可到“设置-其他更多设置-字体”页面下手动下载您喜欢的字体"), pf::String());
    return;
  }
  // Stored whether or not a font manager exists to start the task now.
  QVGlobal::setShouldAutoDownloadFont(true);
  UIAlertView_Extension::showWithTitle_message(
      pf::String("后台任务已添加"), pf::String("您可到“设置-其他更多设置-字体”页面更换您喜欢的字体"));
  if (auto manager = QVReaderFontManager::sharedManager()) manager->startAutoDownloadTask();
}

void QVReaderViewController::fontFinishedDownload(const pf::Notification& notification) {
  const pf::String name = notification.userInfo.get("fontName").stringValue();
  const pf::Rect bounds = view()->bounds();
  // Centred horizontally, 80 points above the bottom bar (or the bottom).
  const double bottom = toolBarHidden_ ? bounds.size.height : bottomBarTop();
  // The tip takes its offset from the middle of the screen. With a height of 800 and hidden bars
  // the centre lies at 720, so the offset is 720 - 400 = 320.
  const double centreY = bottom - 80;
  showTips_withOffset_hideAfterDelay(pf::String(pf::format("字体“%@”已下载完毕。", name)),
                                     {0, centreY - bounds.size.height / 2}, 1.5);
}

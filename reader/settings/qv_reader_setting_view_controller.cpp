/*
 * Lays out a fixed-height panel at the foot of a clear full-size root view, and turns taps and
 * drags on its controls into calls on a weakly held delegate. The layout is built once, when the
 * view loads, so setBrightness and setIsNightMode load the view before touching any control. After
 * a font tap the buttons are set again from the stored step, so the delegate has to store the new
 * step before it returns. Touches on the root view come back through backdropTouchBegan and
 * backdropTouchEnded, which share one flag and end in dismiss.
 */
#include "reader/settings/qv_reader_setting_view_controller.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "app/screens/qv_navigation.h"
#include "platform/core/format.h"
#include "platform/ui/image_view.h"

using pf::Ref;
using pf::makeRect;
namespace ui = pf::ui;

namespace {

// The panel's clear backdrop: a touch that begins on it, outside the panel,
// closes the panel when it ends, wherever that is.
class QVReaderSettingBackView : public ui::View {
 public:
  std::string className() const override { return "QVReaderSettingBackView"; }
  // Weak because the controller holds this view as its root; a strong reference back would keep
  // both alive.
  pf::Weak<QVReaderSettingViewController> owner;
  void touchesBegan_withEvent(const std::vector<ui::Touch>& touches, const ui::Event&) override {
    // The point is taken in this root view's coordinates, the same space as the panel's frame, so
    // the two can be compared directly. Only the first touch of the set counts.
    if (auto o = owner.lock(); o && !touches.empty()) o->backdropTouchBegan(touches.front().locationInView(this));
  }
  void touchesEnded_withEvent(const std::vector<ui::Touch>&, const ui::Event&) override {
    if (auto o = owner.lock()) o->backdropTouchEnded();
  }
  // Empty, so a cancelled touch leaves the panel open. The flag set when the touch began is
  // overwritten by the next one.
  void touchesCancelled_withEvent(const std::vector<ui::Touch>&, const ui::Event&) override {}
};

Ref<pf::gfx::Color> hex(const char* text) { return QVColorFromHexString(std::string(text)); }

Ref<ui::View> line(const pf::Rect& frame) {
  auto v = pf::make<ui::View>(&ui::View::initWithFrame, frame);
  v->setBackgroundColor(hex("#444444"));
  return v;
}

// Left and top edges count as inside, right and bottom edges do not: with a panel frame of (0,
// 318, 320, 250), y = 318 is inside and y = 568 is outside.
bool inside(pf::Point p, const pf::Rect& r) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

}  // namespace

void QVReaderSettingViewController::loadView() {
  // A starting size only: the mask below lets the view follow its superview, and the caller may
  // set the frame after loading.
  auto back = pf::make<QVReaderSettingBackView>(&ui::View::initWithFrame, makeRect(0, 0, 320, 568));
  back->owner = self<QVReaderSettingViewController>();
  back->setBackgroundColor(pf::gfx::Color::clearColor());
  back->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  setView(back);
}

void QVReaderSettingViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(pf::gfx::Color::clearColor());
  // Read once at load, where loadView gives 320; later size changes are left to the autoresizing
  // masks.
  const double W = v->bounds().width();
  settingView_ = pf::make<ui::View>(&ui::View::initWithFrame,
                                    makeRect(0, v->bounds().height() - kPanelHeight, W, kPanelHeight));
  settingView_->setBackgroundColor(hex("#242424"));
  // The flexible top margin keeps the panel at the bottom edge with its height unchanged when the
  // root view grows.
  settingView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
  v->addSubview(settingView_);
  const auto me = self<QVReaderSettingViewController>();

  auto sun = pf::make<ui::ImageView>(&ui::ImageView::initWithFrame, makeRect(15, 20, 30, 30));
  sun->setImage(QVUtility::getImage("READER_BOTTOM_SUN"));
  sun->setContentMode(ui::ContentMode::Center);
  settingView_->addSubview(sun);

  brightnessSlider_ = ui::Slider::sliderWithFrame(makeRect(50, 25, W - 60, 20));
  brightnessSlider_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  brightnessSlider_->setMinimumValue(0);
  brightnessSlider_->setMaximumValue(1);
  brightnessSlider_->setMinimumTrackImage_forState(QVUtility::getImage("READER_PROGRESS_FRONT"), ui::ControlStateNormal);
  brightnessSlider_->setMaximumTrackImage_forState(QVUtility::getImage("READER_PROGRESS_BG"), ui::ControlStateNormal);
  const auto ball = QVUtility::getImage("READER_PROGRESS_BALL");
  brightnessSlider_->setThumbImage_forState(ball, ui::ControlStateNormal);
  brightnessSlider_->setThumbImage_forState(ball, ui::ControlStateHighlighted);
  brightnessSlider_->setExclusiveTouch(true);
  // Value changes go to the delegate while the thumb moves; the click record waits for the end of
  // the touch, so one drag gives one record however many values it passes.
  brightnessSlider_->addTarget_action_forControlEvents(
      me, ui::Action(&QVReaderSettingViewController::brightnessChanged), ui::ControlEventValueChanged);
  brightnessSlider_->addTarget_action_forControlEvents(
      me, ui::Action(&QVReaderSettingViewController::brightnessReleased),
      ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside | ui::ControlEventTouchCancel);
  settingView_->addSubview(brightnessSlider_);

  settingView_->addSubview(line(makeRect(0, 64, W, 1)));
  shrinkFontBtn_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  shrinkFontBtn_->setFrame(makeRect(0, 65, W / 2, 50));
  shrinkFontBtn_->setImage_forState(QVUtility::getImage("READER_SETTING_SHRINK_FONT"), ui::ControlStateNormal);
  shrinkFontBtn_->addTarget_action_forControlEvents(
      me, ui::Action(&QVReaderSettingViewController::shrinkFontClicked), ui::ControlEventTouchUpInside);
  zoomFontBtn_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  zoomFontBtn_->setFrame(makeRect(W / 2, 65, W / 2, 50));
  zoomFontBtn_->setImage_forState(QVUtility::getImage("READER_SETTING_ZOOM_FONT"), ui::ControlStateNormal);
  zoomFontBtn_->addTarget_action_forControlEvents(
      me, ui::Action(&QVReaderSettingViewController::zoomFontClicked), ui::ControlEventTouchUpInside);
  for (const auto& b : {shrinkFontBtn_, zoomFontBtn_}) {
    b->setExclusiveTouch(true);
    settingView_->addSubview(b);
  }
  // Added after the two buttons so that it is drawn over the seam between them.
  settingView_->addSubview(line(makeRect(W / 2, 65, 1, 50)));
  settingView_->addSubview(line(makeRect(0, 115, W, 1)));

  for (int i = 0; i < kDayBackgroundCount; ++i) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // 240 is two side margins of 15 plus six buttons of 35; the rest is shared by five gaps. At W
    // = 320 a gap is 16 and the step 51, so the last button runs from 270 to 305, leaving 15 on
    // the right.
    b->setFrame(makeRect(15 + i * ((W - 240) / 5 + 35), 146, 35, 35));
    b->setImage_forState(QVUtility::getImage(pf::format("READER_SETTING_BG%d", i)), ui::ControlStateNormal);
    const auto selected = QVUtility::getImage(pf::format("READER_SETTING_BG%d_SELECTED", i));
    b->setImage_forState(selected, ui::ControlStateSelected);
    // The chosen background is marked by disabling its button, so the disabled state needs the
    // selected picture too.
    b->setImage_forState(selected, ui::ControlStateDisabled);
    // The tag is the background index: setIsNightMode compares it with the stored one and
    // backgroundClicked passes it on.
    b->setTag(i);
    b->setExclusiveTouch(true);
    b->addTarget_action_forControlEvents(me, ui::Action(&QVReaderSettingViewController::backgroundClicked),
                                         ui::ControlEventTouchUpInside);
    settingView_->addSubview(b);
    backgroundButtons_.push_back(b);
  }
  settingView_->addSubview(line(makeRect(0, 201, W, 1)));

  moreSettingBtn_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  moreSettingBtn_->setFrame(makeRect(0, 202, W, 48));
  moreSettingBtn_->setTitle_forState("其他更多设置(字体、翻页等)", ui::ControlStateNormal);
  moreSettingBtn_->setTitleColor_forState(pf::gfx::Color::whiteColor(), ui::ControlStateNormal);
  moreSettingBtn_->setTitleColor_forState(pf::gfx::Color::colorWithWhite_alpha(0.5, 1), ui::ControlStateHighlighted);
  moreSettingBtn_->titleLabel()->setFont(QVFont::systemFontOfSize(14));
  moreSettingBtn_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  moreSettingBtn_->addTarget_action_forControlEvents(
      me, ui::Action(&QVReaderSettingViewController::moreSettingClicked), ui::ControlEventTouchUpInside);
  settingView_->addSubview(moreSettingBtn_);
  resetFontBtnState();
}

void QVReaderSettingViewController::setBrightness(float value) {
  view();
  // NaN is caught first because std::clamp would hand it back unchanged. Otherwise 1.7 becomes 1
  // and -2 becomes 0.
  brightnessSlider_->setValue(std::isnan(value) ? 0.0 : std::clamp(double(value), 0.0, 1.0));
}

// Does not load the view; before loading there is no slider and the answer is 0.
float QVReaderSettingViewController::brightness() const {
  return brightnessSlider_ ? float(brightnessSlider_->value()) : 0.0f;
}

void QVReaderSettingViewController::setIsNightMode(bool night) {
  view();
  const int64_t stored = QVGlobal::getReaderBackgroundIndex(false);
  // By night the day backgrounds are all open to choice. By day the stored one is disabled, which
  // both marks it and stops a second tap.
  for (const auto& b : backgroundButtons_) b->setEnabled(night || b->tag() != stored);
}

int64_t QVReaderSettingViewController::storedFontScaleIndex() {
  return std::clamp(QVGlobal::getReaderFontScaleIndex(), kMinFontScaleIndex, kMaxFontScaleIndex);
}

// At step 4 only shrinking is possible, at -4 only enlarging. The null checks allow a call before
// the view has loaded.
void QVReaderSettingViewController::resetFontBtnState() {
  const int64_t index = storedFontScaleIndex();
  if (zoomFontBtn_) zoomFontBtn_->setEnabled(index < kMaxFontScaleIndex);
  if (shrinkFontBtn_) shrinkFontBtn_->setEnabled(index > kMinFontScaleIndex);
}

void QVReaderSettingViewController::dismiss() {
  auto v = view();
  // Both blocks hold the view itself, so the fade can finish even if the controller is released
  // meanwhile. Alpha goes back to 1 only after removal, so the panel does not flash and can be
  // shown again.
  ui::View::animateWithDuration_animations_completion(
      0.2, [v] { v->setAlpha(0); },
      [v](bool) {
        v->removeFromSuperview();
        v->setAlpha(1);
      });
}

void QVReaderSettingViewController::backdropTouchBegan(pf::Point p) {
  touchesBeginInBackView_ = !inside(p, settingView_->frame());
}

void QVReaderSettingViewController::backdropTouchEnded() {
  if (touchesBeginInBackView_) dismiss();
  // Cleared so that an end without a new beginning cannot start a second fade.
  touchesBeginInBackView_ = false;
}

void QVReaderSettingViewController::brightnessChanged(ui::Slider* slider) {
  if (auto d = delegate_.lock()) d->brightNessChanged(float(slider->value()));
}

// Writes the record directly, without the delegate: the time in whole seconds, the value with six
// decimals, such as "0.000000" at the left end.
void QVReaderSettingViewController::brightnessReleased(ui::Slider* slider) {
  QVNavigation::saveQVClickDataDic(pf::Dictionary{
      {"action", "brightButtonAdjustBrightness"},
      {"operateTime", pf::format("%ld", long(pf::Date::now().timeIntervalSince1970()))},
      {"brightValue", pf::format("%f", slider->value())}});
}

void QVReaderSettingViewController::shrinkFontClicked(ui::Button*) {
  if (auto d = delegate_.lock()) {
    // Must come before the reset, which reads the step the delegate has just stored.
    d->shrinkFont();
    resetFontBtnState();
  }
}

void QVReaderSettingViewController::zoomFontClicked(ui::Button*) {
  if (auto d = delegate_.lock()) {
    d->zoomFont();
    resetFontBtnState();
  }
}

void QVReaderSettingViewController::backgroundClicked(ui::Button* button) {
  // Marks the tapped button itself instead of reading the store, so the mark shows by night as
  // well and does not depend on when the delegate stores the index.
  for (const auto& b : backgroundButtons_) b->setEnabled(b.get() != button);
  if (auto d = delegate_.lock()) d->backgroundChanged(unsigned(button->tag()));
}

void QVReaderSettingViewController::moreSettingClicked(ui::Button*) {
  if (auto d = delegate_.lock()) d->showMoreSettingView();
}

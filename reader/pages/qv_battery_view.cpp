/*
 * Builds the gauge as an outline image with a plain bar view laid over it, then keeps the bar's
 * width in step with the device. Both initialisers run through initWithFrame_nightMode, which
 * takes the first reading itself because the notification reports only later changes.
 */
#include "reader/pages/qv_battery_view.h"

#include <cmath>

#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/gfx/color.h"
#include "platform/system/device.h"

bool QVBatteryView::initWithFrame(const pf::Rect& frame) {
  return initWithFrame_nightMode(frame, false);
}

bool QVBatteryView::initWithFrame_nightMode(const pf::Rect& frame, bool nightMode) {
  if (!View::initWithFrame(frame)) return false;
  nightMode_ = nightMode;
  setBackgroundColor(pf::gfx::Color::clearColor());
  // A 40 x 20 frame puts the outline at (9, 4).
  batteryBgView_ = pf::make<pf::ui::ImageView>(
      &pf::ui::View::initWithFrame,
      pf::makeRect((frame.width() - 22) / 2, (frame.height() - 12) / 2, 22, 12));
  // With all four margins flexible the outline keeps its size and stays centred when the gauge is
  // resized.
  batteryBgView_->setAutoresizingMask(
      pf::ui::ViewAutoresizingFlexibleLeftMargin | pf::ui::ViewAutoresizingFlexibleRightMargin |
      pf::ui::ViewAutoresizingFlexibleTopMargin | pf::ui::ViewAutoresizingFlexibleBottomMargin);
  batteryBgView_->setBackgroundColor(pf::gfx::Color::clearColor());
  batteryBgView_->setImage(
      QVUtility::getImageWithSystemCache(nightMode ? "BATTERY_BG_WHITE" : "BATTERY_BG_GRAY"));
  addSubview(batteryBgView_);
  // The bar is placed in the outline's coordinates, so it moves with the outline.
  batteryPercentView_ = pf::ui::View::viewWithFrame(pf::makeRect(2, 2, kBarWidth, 8));
  batteryPercentView_->setBackgroundColor(nightMode ? pf::gfx::Color::whiteColor()
                                                    : QVColorFromHexString("#8c8c8c"));
  batteryBgView_->addSubview(batteryPercentView_);

  auto device = pf::Device::currentDevice();
  // Monitoring is left on when the gauge goes away.
  if (!device->isBatteryMonitoringEnabled()) device->setBatteryMonitoringEnabled(true);
  pf::NotificationCenter::defaultCenter()->addObserver(
      self<QVBatteryView>(), &QVBatteryView::levelChanged,
      pf::Device::kBatteryLevelDidChangeNotification);
  updataBatteryPercent();
  return true;
}

QVBatteryView::~QVBatteryView() { pf::NotificationCenter::defaultCenter()->removeObserver(this); }

void QVBatteryView::updataBatteryPercent() {
  const double level = pf::Device::currentDevice()->batteryLevel();
  pf::Rect r = batteryPercentView_->frame();
  // A level of 0.25 gives a width of 4; the absolute value turns -1 into 16.
  r.size.width = kBarWidth * std::abs(level);
  batteryPercentView_->setFrame(r);
}

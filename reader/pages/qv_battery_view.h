// QVBatteryView: the small battery gauge of a page footer.
//
// A 22 x 12 point outline centred in the gauge with a 16 x 8 point charge bar
// inside it whose width follows the device's battery level; an unknown level
// (-1) shows a full bar. The gauge switches battery monitoring on and follows
// the level's change notification. The look (white at night, grey by day)
// is chosen when the gauge is made. Main thread only.
#pragma once

#include "platform/runtime/notification_center.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

class QVBatteryView : public pf::ui::View {
 public:
  static constexpr double kBarWidth = 16;

  std::string className() const override { return "QVBatteryView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  bool initWithFrame_nightMode(const pf::Rect& frame, bool nightMode);
  ~QVBatteryView() override;

  bool nightMode() const { return nightMode_; }
  // Read only when the gauge is made.
  void setNightMode(bool on) { nightMode_ = on; }
  const pf::Ref<pf::ui::ImageView>& batteryBgView() const { return batteryBgView_; }
  const pf::Ref<pf::ui::View>& batteryPercentView() const { return batteryPercentView_; }

  void updataBatteryPercent();

 private:
  void levelChanged(const pf::Notification& notification) { updataBatteryPercent(); }

  bool nightMode_ = false;
  pf::Ref<pf::ui::ImageView> batteryBgView_;
  pf::Ref<pf::ui::View> batteryPercentView_;
};

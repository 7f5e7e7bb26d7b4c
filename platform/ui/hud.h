// pf::ui::ProgressHUD: the loading box shown over a screen, a rounded dark
// square with an activity indicator, a picture or a view of the caller's,
// and a caption.
//
// The HUD is a view the caller adds (usually to a controller's view) and
// centres where it wants. show fades it in; showing or updating while it is
// up changes it in place, so a second caption replaces the first in the
// same box. hide fades it out over kFadeDuration and then tells the
// delegate, once, that it has disappeared; hideAfterDelay replaces any
// earlier delayed hide. Main thread only.
#pragma once

#include "platform/core/pf_string.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/image_view.h"
#include "platform/ui/indicators.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace pf::ui {

class ProgressHUD;

class ProgressHUDDelegate {
 public:
  virtual ~ProgressHUDDelegate() = default;
  virtual void hudDidDisappear(ProgressHUD& hud) {}
};

// Where the indicator, picture or custom view sits against the caption.
enum class HUDAccessoryPosition { Top, Left, Bottom, Right };

class ProgressHUD : public View {
 public:
  static constexpr double kFadeDuration = 0.2;
  static constexpr double kMargin = 20;
  static constexpr double kSpacing = 8;
  static constexpr double kMinimumSide = 100;
  static constexpr double kMaximumCaptionWidth = 240;

  std::string className() const override { return "ProgressHUD"; }
  bool initWithFrame(const Rect& frame) override;
  static Ref<ProgressHUD> hud() { return make<ProgressHUD>(&ProgressHUD::initWithFrame, Rect{}); }
  ~ProgressHUD() override;

  const String& caption() const { return caption_; }
  void setCaption(const String& caption);
  const Ref<gfx::Font>& captionFont() const { return captionLabel_->font(); }
  void setCaptionFont(const Ref<gfx::Font>& font);
  bool isActivityIndicatorOn() const { return activityOn_; }
  void setActivityIndicatorOn(bool on);
  ActivityIndicatorViewStyle indicatorStyle() const { return indicator_->activityIndicatorViewStyle(); }
  void setIndicatorStyle(ActivityIndicatorViewStyle style);
  HUDAccessoryPosition accessoryPosition() const { return position_; }
  void setAccessoryPosition(HUDAccessoryPosition position);
  // A picture shown when the indicator is off.
  const Ref<gfx::Image>& image() const { return imageView_->image(); }
  void setImage(const Ref<gfx::Image>& image);
  // Shown in place of the indicator and the picture.
  const Ref<View>& customView() const { return customView_; }
  void setCustomView(const Ref<View>& view);
  Weak<ProgressHUDDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<ProgressHUDDelegate>& delegate) { delegate_ = delegate; }

  // Shown or fading in; false once a hide began.
  bool isVisible() const { return visible_; }
  void show();
  // Lays the box out again for what changed, in place.
  void update();
  void hide();
  void hideAfterDelay(double seconds);

  const Ref<Label>& captionLabel() const { return captionLabel_; }
  const Ref<ActivityIndicatorView>& activityIndicator() const { return indicator_; }

  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;

 private:
  View* accessory() const;
  Size accessorySize() const;
  Size captionSize() const;
  void cancelDelayedHide();

  String caption_;
  bool activityOn_ = true;
  HUDAccessoryPosition position_ = HUDAccessoryPosition::Top;
  Ref<ActivityIndicatorView> indicator_;
  Ref<ImageView> imageView_;
  Ref<View> customView_;
  Ref<Label> captionLabel_;
  Weak<ProgressHUDDelegate> delegate_;
  bool visible_ = false;
  uint64_t generation_ = 0;  // a show after a hide makes the hide's end moot
  MainLoop::TaskId delayedHide_ = 0;
};

}  // namespace pf::ui

// QVReaderSettingViewController: the quick settings panel at the bottom of
// the reading screen (brightness, font size, day backgrounds and the way to
// the further settings). It shows the stored settings and reports the
// reader's choices to its delegate, the reading screen, which applies and
// stores them; the panel itself stores nothing but one click record.
// Main thread only.
#pragma once

#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/value_controls.h"

class QVReaderSettingDelegate {
 public:
  virtual ~QVReaderSettingDelegate() = default;
  virtual void brightNessChanged(float value) = 0;
  virtual void zoomFont() = 0;
  virtual void shrinkFont() = 0;
  virtual void backgroundChanged(unsigned index) = 0;
  virtual void showMoreSettingView() = 0;
};

class QVReaderSettingViewController : public QVBaseViewController {
 public:
  static constexpr double kPanelHeight = 250;
  static constexpr int kDayBackgroundCount = 6;
  static constexpr int64_t kMaxFontScaleIndex = 4;
  static constexpr int64_t kMinFontScaleIndex = -4;
  // The stored font step, held within its range: the user defaults are a
  // file anyone can edit, and a step far outside gives lines of a thousand
  // characters (or none).
  static int64_t storedFontScaleIndex();

  std::string className() const override { return "QVReaderSettingViewController"; }
  void loadView() override;
  void viewDidLoad() override;

  const pf::Ref<pf::ui::View>& settingView() const { return settingView_; }
  bool touchesBeginInBackView() const { return touchesBeginInBackView_; }
  const pf::Ref<pf::ui::Slider>& brightnessSlider() const { return brightnessSlider_; }
  const pf::Ref<pf::ui::Button>& shrinkFontBtn() const { return shrinkFontBtn_; }
  const pf::Ref<pf::ui::Button>& zoomFontBtn() const { return zoomFontBtn_; }
  const pf::Ref<pf::ui::Button>& moreSettingBtn() const { return moreSettingBtn_; }
  const std::vector<pf::Ref<pf::ui::Button>>& backgroundButtons() const { return backgroundButtons_; }
  pf::Weak<QVReaderSettingDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVReaderSettingDelegate>& delegate) { delegate_ = delegate; }

  void setBrightness(float value);
  float brightness() const;
  void setIsNightMode(bool night);
  void resetFontBtnState();
  // Fades the panel out, then takes it off the screen.
  void dismiss();

  // Touches on the panel's clear backdrop (its root view).
  void backdropTouchBegan(pf::Point inView);
  void backdropTouchEnded();

  void brightnessChanged(pf::ui::Slider* slider);
  void brightnessReleased(pf::ui::Slider* slider);
  void shrinkFontClicked(pf::ui::Button* button);
  void zoomFontClicked(pf::ui::Button* button);
  void backgroundClicked(pf::ui::Button* button);
  void moreSettingClicked(pf::ui::Button* button);

 private:
  pf::Ref<pf::ui::View> settingView_;
  bool touchesBeginInBackView_ = false;
  pf::Ref<pf::ui::Slider> brightnessSlider_;
  pf::Ref<pf::ui::Button> shrinkFontBtn_, zoomFontBtn_, moreSettingBtn_;
  std::vector<pf::Ref<pf::ui::Button>> backgroundButtons_;
  pf::Weak<QVReaderSettingDelegate> delegate_;
};

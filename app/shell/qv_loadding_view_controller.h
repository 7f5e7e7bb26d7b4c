// QVLoaddingViewController: a stand-in splash screen with one close button,
// for trying the launch hand-over by hand: the button slides the screen
// away and tells its delegate, or closes it the way it was shown.
// QVLoaddingView: an empty view with two picture slots for a launch screen.
#pragma once

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/image_view.h"

class QVLoaddingViewController : public QVBaseViewController {
 public:
  static constexpr const char* kCloseTitle = "测试Loadding页面关闭";
  // How long the screen takes to slide away.
  static constexpr double kSlideDuration = 0.3;

  std::string className() const override { return "QVLoaddingViewController"; }
  void viewDidLoad() override;
  bool prefersStatusBarHidden() override { return true; }

  pf::Weak<QVLoaddingDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVLoaddingDelegate>& delegate) { delegate_ = delegate; }
  const pf::Ref<pf::ui::Button>& closeButton() const { return closeButton_; }

  void finished();
  void inner_Finished(pf::ui::Button* sender) { finished(); }

 private:
  pf::Weak<QVLoaddingDelegate> delegate_;
  pf::Ref<pf::ui::Button> closeButton_;
};

class QVLoaddingView : public pf::ui::View {
 public:
  std::string className() const override { return "QVLoaddingView"; }
  const pf::Ref<pf::ui::ImageView>& ivBody() const { return ivBody_; }
  void setIvBody(const pf::Ref<pf::ui::ImageView>& v) { ivBody_ = v; }
  const pf::Ref<pf::ui::ImageView>& ivCircle() const { return ivCircle_; }
  void setIvCircle(const pf::Ref<pf::ui::ImageView>& v) { ivCircle_ = v; }

 private:
  pf::Ref<pf::ui::ImageView> ivBody_;
  pf::Ref<pf::ui::ImageView> ivCircle_;
};

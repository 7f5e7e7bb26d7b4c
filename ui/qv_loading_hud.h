// QVLoadingHUD: the application's loading box. A caption in its font over a
// large white activity indicator, or a picture, or a view of the caller's in
// place of both; shown, changed in place while it shows (a second tip over a
// first updates the same box), hidden at once or after a delay. When it has
// faded out its delegate hears hudWasHidden and then hudDidDisappear, once
// for each hide, and a HUD made to go with its hiding leaves its superview
// first.
//
//   auto hud = QVLoadingHUD::hudWithView(view);
//   view->addSubview(hud);
//   hud->setCaption("正在努力加载中...");
//   hud->show();
//   ...
//   hud->hideAfterDelay(1.5);
//
// Main thread only.
#pragma once

#include "platform/ui/hud.h"

class QVLoadingHUD;

class QVLoadingHUDDelegate {
 public:
  virtual ~QVLoadingHUDDelegate() = default;
  virtual void hudWasHidden(QVLoadingHUD& hud) {}
  virtual void hudDidDisappear(QVLoadingHUD& hud) {}
};

class QVLoadingHUD : public pf::ui::ProgressHUD, public pf::ui::ProgressHUDDelegate {
 public:
  static constexpr double kCaptionFontSize = 16;

  std::string className() const override { return "QVLoadingHUD"; }
  bool initWithFrame(const pf::Rect& frame) override;
  // Centred in `view`'s bounds, keeping there as the view resizes; the
  // caller adds it.
  bool initWithView(const pf::Ref<pf::ui::View>& view);
  static pf::Ref<QVLoadingHUD> hudWithView(const pf::Ref<pf::ui::View>& view) {
    return pf::make<QVLoadingHUD>(&QVLoadingHUD::initWithView, view);
  }
  static pf::Ref<QVLoadingHUD> hud() {
    return pf::make<QVLoadingHUD>(&QVLoadingHUD::initWithFrame, pf::Rect{});
  }

  pf::Weak<QVLoadingHUDDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVLoadingHUDDelegate>& delegate) { delegate_ = delegate; }
  // Taken out of its superview once it has faded out.
  bool removeFromSuperViewOnHide() const { return removeFromSuperViewOnHide_; }
  void setRemoveFromSuperViewOnHide(bool remove) { removeFromSuperViewOnHide_ = remove; }

  // The box's own end of a hide, passed on to the delegate.
  void hudDidDisappear(pf::ui::ProgressHUD& hud) override;

 private:
  pf::Weak<QVLoadingHUDDelegate> delegate_;
  bool removeFromSuperViewOnHide_ = false;
};

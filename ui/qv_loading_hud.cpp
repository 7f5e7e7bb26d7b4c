/*
 * Sets the loading box's look once at creation and makes the box its own base-class delegate, so
 * that the end of a fade comes back to it; there it may leave its superview and then tells its own
 * delegate twice.
 */
#include "ui/qv_loading_hud.h"

bool QVLoadingHUD::initWithFrame(const pf::Rect& frame) {
  if (!ProgressHUD::initWithFrame(frame)) return false;
  setCaptionFont(pf::gfx::Font::systemFontOfSize(kCaptionFontSize));
  setIndicatorStyle(pf::ui::ActivityIndicatorViewStyle::WhiteLarge);
  setAccessoryPosition(pf::ui::HUDAccessoryPosition::Top);
  // The box hears its own end and passes it on under both names.
  ProgressHUD::setDelegate(pf::Weak<pf::ui::ProgressHUDDelegate>(self<QVLoadingHUD>()));
  return true;
}

bool QVLoadingHUD::initWithView(const pf::Ref<pf::ui::View>& view) {
  if (!initWithFrame(pf::Rect{})) return false;
  if (view) {
    const pf::Rect b = view->bounds();
    setCenter(pf::Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2});
  }
  setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                      pf::ui::ViewAutoresizingFlexibleRightMargin |
                      pf::ui::ViewAutoresizingFlexibleTopMargin |
                      pf::ui::ViewAutoresizingFlexibleBottomMargin);
  return true;
}

void QVLoadingHUD::hudDidDisappear(pf::ui::ProgressHUD&) {
  // Leaving the superview, or either callback, may drop the last other reference; keep holds the
  // box until the method ends.
  pf::Ref<QVLoadingHUD> keep = self<QVLoadingHUD>();
  if (removeFromSuperViewOnHide_) removeFromSuperview();
  if (auto delegate = delegate_.lock()) delegate->hudWasHidden(*this);
  // Locked again because the first callback may have released or replaced the delegate.
  if (auto delegate = delegate_.lock()) delegate->hudDidDisappear(*this);
}

/*
 * Searches only a window's direct subviews for a cover, and has the status bar chosen again
 * whenever a cover's window changes.
 */
#include "app/frame/qv_status_bar_cover_view.h"

#include "platform/ui/view_controller.h"

std::optional<pf::ui::StatusBarStyle> QVStatusBarCoverView::styleOfCoverIn(
    const pf::ui::Window& window) {
  const auto& views = window.subviews();
  // From the end, since later subviews lie on top.
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    if (const auto* cover = dynamic_cast<const QVStatusBarCoverView*>(it->get())) {
      return cover->statusBarStyleOverCover();
    }
  }
  return std::nullopt;
}

void QVStatusBarCoverView::didMoveToWindow() {
  View::didMoveToWindow();
  if (auto top = pf::ui::topController()) top->setNeedsStatusBarAppearanceUpdate();
}

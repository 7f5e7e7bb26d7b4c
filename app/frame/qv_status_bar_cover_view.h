// QVStatusBarCoverView: a view of the application's own laid over the whole
// window, above the tabs and their screens (the first-start guide). While it
// is in the window the status bar's text is chosen for its pages, whatever
// the screens under it ask for; as it enters or leaves the window, however
// it is added or taken away, the status bar is chosen again. The main tab bar
// controller asks the window for it each time the status bar is decided
// (QVMainTabBarController::statusBarStyleOfCover). Main thread only.
#pragma once

#include <optional>

#include "platform/ui/view.h"
#include "platform/ui/window.h"

class QVStatusBarCoverView : public pf::ui::View {
 public:
  // The text over its pages: dark, for light pages.
  virtual pf::ui::StatusBarStyle statusBarStyleOverCover() const {
    return pf::ui::StatusBarStyle::Default;
  }

  // What the topmost cover in `window` asks for; nothing when none is there.
  static std::optional<pf::ui::StatusBarStyle> styleOfCoverIn(const pf::ui::Window& window);

  void didMoveToWindow() override;
};

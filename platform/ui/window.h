// pf::ui::Window: the root of a view tree shown on the screen.
//
// Windows are stacked by level (normal under status bar under alert; equal
// levels in the order they became visible). The key window receives the
// keyboard; makeKeyAndVisible shows a window and makes it key. A window
// holds its root controller, whose view fills the window.
//
// The window keeps the damage of its tree: every rectangle, in window
// coordinates, whose look changed since the host last took it, so the host
// redraws only those (takeDamage). Nearby rectangles are merged; past a
// handful they become one rectangle around them all.
//
// The application's windows, key window and status bar style live here too
// (the application object of platform/system knows nothing of views). As on
// the phone at system version 7.1, the status bar is 20 points drawn over
// the top of the content, not beside it. Main thread only.
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/ui/view.h"

namespace pf::ui {

using WindowLevel = double;
inline constexpr WindowLevel WindowLevelNormal = 0;
inline constexpr WindowLevel WindowLevelStatusBar = 1000;
inline constexpr WindowLevel WindowLevelAlert = 2000;

// What a window's root controller gives it: the view that fills it. View
// controllers derive from this; it is a responder so that it can sit in the
// chain between its view and the view's superview.
class RootController : public Responder {
 public:
  virtual Ref<View> view() = 0;
};

class Window : public View {
 public:
  std::string className() const override { return "Window"; }
  bool initWithFrame(const Rect& frame) override;
  static Ref<Window> windowWithFrame(const Rect& frame) {
    return make<Window>(&Window::initWithFrame, frame);
  }
  ~Window() override;

  WindowLevel windowLevel() const { return level_; }
  void setWindowLevel(WindowLevel level);
  // Shows the window (not hidden) and makes it the key window.
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;

  const Ref<RootController>& rootViewController() const { return root_; }
  // The controller's view replaces the previous root view and fills the
  // window, resizing with it.
  void setRootViewController(const Ref<RootController>& controller);

  // Hit-tests the touches that begin and sends each touch to the view it
  // began on (touchesBegan/Moved/Ended/Cancelled by phase). Touches of one
  // phase that share a view go in one call.
  // Recognizers on the view and its ancestors see each touch first; a
  // recognizer that recognizes with cancelsTouchesInView cancels the view's
  // touches, which then get no further calls.
  void sendEvent(const Event& event);

  // -- The first responder of this window.
  Ref<Responder> firstResponder() const { return firstResponder_.lock(); }
  // Internal (Responder): no resign or become calls.
  void setFirstResponder(const Ref<Responder>& responder) { firstResponder_ = responder; }
  Responder* nextResponder() const override;

  // -- Damage, in window coordinates.
  void addDamage(const Rect& rect);
  const std::vector<Rect>& damage() const { return damage_; }
  // The damage, which is then cleared.
  std::vector<Rect> takeDamage();
  // One rectangle around all damage (empty when none).
  Rect damageBounds() const;

  static constexpr size_t kMaxDamageRects = 16;

 private:
  WindowLevel level_ = WindowLevelNormal;
  Ref<RootController> root_;
  Ref<View> rootView_;
  std::vector<Rect> damage_;
  Weak<Responder> firstResponder_;
  uint64_t order_ = 0;  // when it was last shown or raised, for equal levels
  friend std::vector<Ref<Window>> windows();
  friend void noteWindowShown(Window& window);
};

// The application's visible windows from the bottom of the screen to the top.
std::vector<Ref<Window>> windows();
// Null when no window is key.
Ref<Window> keyWindow();

enum class StatusBarStyle { Default, LightContent };
StatusBarStyle statusBarStyle();
void setStatusBarStyle(StatusBarStyle style);

// Forgets every window and the status bar style (tests).
void resetWindows();

}  // namespace pf::ui

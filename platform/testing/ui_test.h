// pf::testing::UiTest: the fixture of every test that builds views.
//
// On top of the platform fixture's known world it resets the view layer
// (windows, key window, status bar style, the per-turn update pass), gives
// each test a key window filling the screen, and offers what view tests
// look at:
//   dumpTree(view)        one stable line per view: class, frame, alpha,
//                         tag, hidden, and the text or picture it shows;
//   findView / findLabel  a view of the key window by predicate or by text;
//   saveSnapshot          a PNG for a person, under snapshots/<suite>/<test>/
//                         in the build folder;
//   matchesGolden         a picture against a stored PNG within a tolerance
//                         (QV_UPDATE_GOLDEN=1 rewrites the stored one; a
//                         mismatch writes the actual picture beside it);
//   matchesTextGolden     the same for a text such as a dump.
// Touches are driven with tap, doubleTap, longPress, pan, pinch and swipe on
// the key window (touches.h has fingers for finer steps). Text goes in
// through the keyboard stand-in (typeText, pressReturn); the edit menu is
// read with menuItems and used with tapMenuItem, a real tap on the item.
// Text is measured with fixed metrics; UiPangoTest sets text with Pango and
// the installed fonts, for pictures of real text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gfx/image.h"
#include "platform/system/pasteboard.h"
#include "platform/testing/platform_test.h"
#include "platform/testing/touches.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace pf::testing {

// How far a picture may stray from its golden: pixels with a channel that
// differs by more than `channel` (0...255) are counted, and more than
// `fraction` of all pixels counted fails.
struct ImageTolerance {
  int channel = 48;
  double fraction = 0.01;
};

// One line per view, depth-first, indented two spaces a level.
std::string dumpTree(const ui::View& view);

// The first view (depth-first, `root` included) that `match` accepts.
Ref<ui::View> findView(const Ref<ui::View>& root, const std::function<bool(const ui::View&)>& match);

// Where saveSnapshot puts pictures: snapshots/<suite>/<test>/ in the build folder.
std::string snapshotFolder();

// Compares with the PNG at `path` (tests pass QV_TESTDATA "/name.png").
::testing::AssertionResult matchesGolden(const Ref<gfx::Image>& image, const std::string& path,
                                         ImageTolerance tolerance = {});
::testing::AssertionResult matchesTextGolden(const std::string& text, const std::string& path);

// An alert or action sheet as the harness reads it.
struct AlertInfo {
  String title;
  String message;
  std::vector<String> buttons;  // by index
  bool shown = false;           // on screen rather than waiting
};

enum class BarSide { Left, Right };

class UiTest : public PlatformTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The key window, 320 x 568 points, white, visible.
  const Ref<ui::Window>& window() const { return window_; }

  Ref<ui::View> findView(const std::function<bool(const ui::View&)>& match) const;
  Ref<ui::Label> findLabel(const String& text) const;
  // The first visible button of any window (top window first) showing `title`.
  Ref<ui::Button> findButton(const String& title) const;
  // The view's snapshot written as <name>.png; answers the file's path
  // (empty when it could not be written, which fails the test).
  std::string saveSnapshot(ui::View& view, const std::string& name);

  // Touch drivers (touches.h) on the key window.
  void tap(Point p) { testing::tap(*window_, p); }
  void doubleTap(Point p) { testing::doubleTap(*window_, p); }
  void longPress(Point p, double seconds = 1.0) { testing::longPress(*window_, p, seconds); }
  void pan(Point from, Point to, double seconds = 0.25, int steps = 10) {
    testing::pan(*window_, from, to, seconds, steps);
  }
  void pinch(Point center, double fromDistance, double toDistance, double seconds = 0.25) {
    testing::pinch(*window_, center, fromDistance, toDistance, seconds);
  }
  void swipe(Point from, Point to) { testing::swipe(*window_, from, to); }

  // -- Keyboard and edit menu. Typing goes to the input being edited, one
  // character at a time; it fails the test when no input is being edited.
  void typeText(const String& text);
  void pressReturn();
  // An input method's composition: the marked text so far (empty takes it
  // away), then its commit as it stands. Both fail the test without an input.
  void composeText(const String& text);
  void commitComposition();
  Ref<ui::Keyboard> keyboard() const { return ui::Keyboard::sharedKeyboard(); }
  // The titles of the edit menu's items while it shows (empty otherwise).
  std::vector<String> menuItems() const;
  // Taps the shown item with `title`; false (and a test failure) without one.
  bool tapMenuItem(const String& title);
  Ref<Pasteboard> pasteboard() const { return Pasteboard::generalPasteboard(); }
  // The loading HUD shown in any window (top window first), or null.
  Ref<ui::ProgressHUD> hud() const;

  // -- Controllers of the key window: the one on top (through presented
  // controllers, navigation stacks and tabs) and the root with what is
  // presented over it, bottom first.
  Ref<ui::ViewController> topController() const { return ui::topController(); }
  std::vector<Ref<ui::ViewController>> presentedChain() const { return ui::presentedChain(); }
  // Turns a presented controller as the system does when the device turns
  // under it (ViewController::autorotateToInterfaceOrientation) and lets the
  // turn's duration pass; false when the controller refused. The device's
  // own orientation is the test's to set (Device::setOrientation).
  bool turnPresented(const Ref<ui::ViewController>& controller, InterfaceOrientation orientation,
                     double duration = 0.4);

  // -- Alerts and action sheets: the one shown first, then those waiting.
  std::vector<AlertInfo> alerts() const;
  // Taps the shown prompt's button (a real tap) by title or by index; false
  // (and a test failure) without one. The dismissal still takes its time.
  bool tapAlertButton(const String& title);
  bool tapAlertButton(int64_t index);
  // Taps a button of the top controller's navigation bar: `index` counts
  // the views the bar shows on that side (the back button first on the
  // left when it shows; spaces do not count). False (and a failure) without one.
  bool tapBarButton(BarSide side, size_t index);

 private:
  Ref<ui::Window> window_;
};

// Real text: Pango with the installed fonts instead of fixed metrics.
class UiPangoTest : public UiTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace pf::testing

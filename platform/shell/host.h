// pf::shell::Host: what the desktop does around the application, with no
// window system in it, so the SDL window and the headless run share it.
//
// It turns mouse, wheel, text and key input into what the phone would send:
// touches to the window under the finger (the topmost visible window that
// takes the touch; the gesture stays with that window until it ends),
// wheel notches into scrolling of the innermost scroll view under the
// pointer, typed text and editing keys to the input being edited, the
// clipboard keys into the general pasteboard and back, and the keys for
// what happens around the app:
//   F1   home: resign active and enter the background; again: enter the
//        foreground and become active
//   F2   memory warning
//   F3   reads a URL from the host's input and hands it to the application
//   F4   shakes the phone: posts kShakeNotification, which the application
//        turns into its accelerometer's samples
//   F11  writes the screen as PNG (snapshot-N.png in the snapshot folder)
//   F12  prints the key window's view tree
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/geometry.h"
#include "platform/ui/window.h"
#include "platform/shell/touch_mapper.h"

namespace pf::shell {

enum class Key { F1, F2, F3, F4, F11, F12, Return, Backspace, Left, Right, Copy, Paste };

// Posted on the default notification centre by F4; no object.
inline constexpr const char* kShakeNotification = "ShellShakeNotification";

// "F1" ... "F4", "F11", "F12", "Return", "Backspace", "Left", "Right", "Ctrl+C", "Ctrl+V".
std::optional<Key> keyNamed(std::string_view name);

// The desktop's clipboard: text in, text out.
struct Clipboard {
  std::function<std::optional<std::string>()> text;
  std::function<void(const std::string&)> setText;
};

// Points a notch of the wheel scrolls.
inline constexpr double kWheelStep = 40;

class Host {
 public:
  // `window`: the host window's size in mouse coordinates (the screen's
  // points when there is no window). `in` and `out`: where F3 reads its URL
  // and where F3, F11 and F12 print.
  Host(Size points, Size window, std::istream& in, std::ostream& out);

  TouchMapper& touchMapper() { return mapper_; }
  void setClipboard(Clipboard clipboard) { clipboard_ = std::move(clipboard); }
  void setSnapshotFolder(const std::string& folder) { snapshotFolder_ = folder; }

  // -- Mouse, in the host window's coordinates; `time` on the main loop's clock.
  void mouseDown(Point mouse, bool alt, double time);
  void mouseMove(Point mouse, bool alt, double time);
  void mouseUp(Point mouse, double time);
  void mouseLost(double time);
  // Notches: positive y away from the user (content moves down, as a
  // desktop scrolls), positive x to the right. True when content moved.
  bool wheel(Point mouse, double notchesX, double notchesY);

  // -- Text to the input being edited; false when none is.
  bool insertText(const std::string& utf8);
  // An input method's composition in progress (empty: none): the keyboard
  // shows its candidate bar while there is one, and the input its marked
  // text.
  void composition(const std::string& utf8);
  bool hasTextInput() const;

  // -- Keys. False when the key had nothing to act on.
  bool pressKey(Key key);

  // Where the text input under way sits on the screen (points), for an
  // input method's window; empty without one.
  Rect textInputRect() const;
  // The screen as PNG; false when it could not be written.
  bool writeSnapshot(const std::string& path) const;
  // The key window's tree (empty without one).
  std::string tree() const;

 private:
  void dispatch(const std::vector<ui::Touch>& touches);
  bool moveCaret(int direction);

  TouchMapper mapper_;
  Size points_;
  std::istream& in_;
  std::ostream& out_;
  Clipboard clipboard_;
  std::string snapshotFolder_ = ".";
  int snapshots_ = 0;
  Ref<ui::Window> touchWindow_;
};

// The topmost visible window that takes a touch at `p` (screen points),
// else the key window; null without windows.
Ref<ui::Window> windowAt(Point p);

}  // namespace pf::shell

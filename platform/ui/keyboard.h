// Text input and the on-screen keyboard.
//
// A view that takes typed text implements TextInput. When one becomes its
// window's first responder, the keyboard slides up from the bottom of the
// screen in a window of its own: kHeight points (kHeight +
// kCandidateBarHeight while the Chinese candidate bar shows) over
// kAnimationDuration seconds. Around the move it posts, with `Keyboard` as
// the object, will-show and will-change-frame, then did-show and
// did-change-frame when the slide ends; hiding posts the hide pair the same
// way. Each carries the frames (screen coordinates) before and after the
// move, the duration and the curve (keyboardFrameFromUserInfo reads a
// frame back). An input that resigns lets the keyboard go only at the end
// of the main-loop turn, so moving the focus from one input to the next
// keeps it up and posts nothing.
//
// Keys are simulated (typeText, pressReturn, deleteBackward) and go to the
// input being edited, one character at a time, as a person would type
// them. An input method's composition reaches the input as marked text
// (setMarkedText, unmarkText): it stands in the input's text, underlined in
// spirit, until the input method commits it. Main thread only.
#pragma once

#include <optional>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/core/pf_string.h"
#include "platform/core/value.h"
#include "platform/gfx/attributed_string.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/window.h"

namespace pf::ui {

enum class KeyboardType {
  Default,
  ASCIICapable,
  NumbersAndPunctuation,
  URL,
  NumberPad,
  PhonePad,
  NamePhonePad,
  EmailAddress,
  DecimalPad,
  WebSearch,
};

enum class ReturnKeyType { Default, Go, Join, Next, Route, Search, Send, Done };

enum class KeyboardAppearance { Default, Dark, Light };

struct TextInputTraits {
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  KeyboardAppearance keyboardAppearance = KeyboardAppearance::Default;
  bool secureTextEntry = false;
};

// What the keyboard talks to.
class TextInput {
 public:
  virtual ~TextInput() = default;
  virtual bool hasText() const = 0;
  virtual void insertText(const String& text) = 0;
  virtual void deleteBackward() = 0;
  // The return key: a line break in a text view, the end of a field's entry.
  virtual void returnKeyPressed() = 0;
  virtual const TextInputTraits& textInputTraits() const = 0;

  // -- An input method's composition. Marked text takes the place of the
  // marked text before it (or of the selection when there was none); an
  // empty one takes the composition away. insertText replaces marked text
  // and ends the composition; unmarkText keeps it as typed. Inputs that do
  // not compose leave these alone.
  virtual void setMarkedText_selectedRange(const String& text, gfx::TextRange selected) {}
  virtual void unmarkText() {}
  // The marked text's range in the text; nullopt while nothing is composed.
  virtual std::optional<gfx::TextRange> markedTextRange() const { return std::nullopt; }
};

// A rectangle boxed for a notification's user info.
class RectValue : public Object {
 public:
  explicit RectValue(Rect rect) : rect_(rect) {}
  std::string className() const override { return "RectValue"; }
  std::string description() const override { return describe(rect_); }
  Rect rect() const { return rect_; }

 private:
  Rect rect_;
};

inline constexpr const char* KeyboardWillShowNotification = "KeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "KeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHideNotification = "KeyboardDidHideNotification";
inline constexpr const char* KeyboardWillChangeFrameNotification =
    "KeyboardWillChangeFrameNotification";
inline constexpr const char* KeyboardDidChangeFrameNotification =
    "KeyboardDidChangeFrameNotification";
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey =
    "KeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "KeyboardAnimationCurveUserInfoKey";

// The frame stored under `key`; empty when there is none.
Rect keyboardFrameFromUserInfo(const Dictionary& userInfo, std::string_view key);

class Keyboard : public Object {
 public:
  static constexpr double kHeight = 216;
  static constexpr double kCandidateBarHeight = 36;
  static constexpr double kAnimationDuration = 0.25;
  // The curve the phone reports for its keyboard (shifted left by 16 it
  // makes animation options).
  static constexpr int kAnimationCurve = 7;
  static constexpr WindowLevel kWindowLevel = WindowLevelNormal + 10;

  static Ref<Keyboard> sharedKeyboard();
  std::string className() const override { return "Keyboard"; }
  ~Keyboard() override;

  // Up (or going up); false while down or going down.
  bool isVisible() const { return visible_; }
  // Where it ends up, in screen coordinates (below the screen while hidden).
  Rect frame() const;
  double height() const;
  // The Chinese input method shows a candidate bar above the keys.
  bool showsCandidateBar() const { return candidateBar_; }
  void setShowsCandidateBar(bool shows);
  // The window the keys are drawn in (null until first shown).
  const Ref<Window>& window() const { return window_; }
  // The input being typed into, or null.
  Ref<Responder> currentInput() const { return current_.lock(); }

  // -- Keys, sent to the current input (nothing without one).
  void typeText(const String& text);
  void pressReturn();
  void deleteBackward();
  // The input method's composition so far (the caret at its end); empty
  // takes it away.
  void setMarkedText(const String& text);
  // The input method commits its composition as it stands.
  void unmarkText();

  // Called by inputs as they become and stop being first responder.
  void inputDidBegin(Responder& input);
  void inputDidEnd(Responder& input);

 private:
  void show();
  void hide();
  void showReturnKey();
  void moveTo(Rect end, bool showing);
  TextInput* input() const;
  Rect screenBounds() const;

  bool visible_ = false;
  bool candidateBar_ = false;
  Weak<Responder> current_;
  Ref<Window> window_;
  MainLoop::TaskId pendingHide_ = 0;
  MainLoop::TaskId pendingDid_ = 0;
};

}  // namespace pf::ui

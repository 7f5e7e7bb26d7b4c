// pf::ui::TextField: one line of editable text.
//
// A tap makes the field first responder (when the delegate lets it begin),
// which brings the keyboard up; typing, deleting, pasting and cutting each
// ask the delegate's shouldChangeCharacters first and, when the text
// changed, send EditingChanged and post TextFieldTextDidChangeNotification.
// Secure entry shows one dot per character; the text itself never reaches
// a label, a description or the log. The clear button (19 points, 5 from
// the right edge) empties the field when the delegate's shouldClear lets
// it. Main thread only.
#pragma once

#include <optional>

#include "platform/core/pf_string.h"
#include "platform/gfx/font.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/text_editing.h"

namespace pf::ui {

// Declared ahead because the delegate's methods take a TextField& while the field in turn holds a
// Weak to its delegate.
class TextField;

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
// Used for the clear button and for both side views. Each of them keeps its own mode, and all
// start at Never, so a side view that was only set waits for its mode.
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

inline constexpr const char* TextFieldTextDidBeginEditingNotification =
    "TextFieldTextDidBeginEditingNotification";
inline constexpr const char* TextFieldTextDidChangeNotification =
    "TextFieldTextDidChangeNotification";
inline constexpr const char* TextFieldTextDidEndEditingNotification =
    "TextFieldTextDidEndEditingNotification";

// Every call is optional; nullopt means "no answer" (yes).
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual std::optional<bool> textFieldShouldBeginEditing(TextField& field) { return std::nullopt; }
  virtual void textFieldDidBeginEditing(TextField& field) {}
  virtual std::optional<bool> textFieldShouldEndEditing(TextField& field) { return std::nullopt; }
  virtual void textFieldDidEndEditing(TextField& field) {}
  // Asked before the edit, so `range` counts in the old text and the new length is length -
  // range.length + replacement.length. With 10 units and one typed at the end that is 10 - 0 + 1 =
  // 11. Lengths are in string units, and an emoji can take two.
  virtual std::optional<bool> textField_shouldChangeCharactersInRange_replacementString(
      TextField& field, TextRange range, const String& replacement) {
    return std::nullopt;
  }
  virtual std::optional<bool> textFieldShouldClear(TextField& field) { return std::nullopt; }
  virtual std::optional<bool> textFieldShouldReturn(TextField& field) { return std::nullopt; }
};

// The keyboard speaks to the TextInput side and touches come in through Control. Text and
// selection live in editor_, and the labels only show what displayedText() makes of it, so an edit
// has to go to the editor first and the views after it.
class TextField : public Control, public TextInput {
 public:
  static constexpr double kClearButtonSize = 19;
  static constexpr double kClearButtonMargin = 5;

  std::string className() const override { return "TextField"; }
  bool initWithFrame(const Rect& frame) override;
  static Ref<TextField> textFieldWithFrame(const Rect& frame) {
    return make<TextField>(&TextField::initWithFrame, frame);
  }

  const String& text() const { return editor_.text(); }
  // Set by code: no delegate question, no change event or notification.
  void setText(const String& text);
  const String& placeholder() const { return placeholder_; }
  void setPlaceholder(const String& placeholder);
  const Ref<gfx::Font>& font() const { return font_; }
  void setFont(const Ref<gfx::Font>& font);
  const Ref<gfx::Color>& textColor() const { return textColor_; }
  void setTextColor(const Ref<gfx::Color>& color);
  gfx::TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(gfx::TextAlignment alignment);
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle style);
  bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
  void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
  TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(TextFieldViewMode mode);
  const Ref<View>& leftView() const { return leftView_; }
  void setLeftView(const Ref<View>& view);
  TextFieldViewMode leftViewMode() const { return leftViewMode_; }
  void setLeftViewMode(TextFieldViewMode mode);
  const Ref<View>& rightView() const { return rightView_; }
  void setRightView(const Ref<View>& view);
  TextFieldViewMode rightViewMode() const { return rightViewMode_; }
  void setRightViewMode(TextFieldViewMode mode);

  bool isSecureTextEntry() const { return traits_.secureTextEntry; }
  void setSecureTextEntry(bool secure);
  KeyboardType keyboardType() const { return traits_.keyboardType; }
  // Only stores the trait. Nothing here tells a keyboard that is already up; the value counts when
  // textInputTraits() is next read.
  void setKeyboardType(KeyboardType type) { traits_.keyboardType = type; }
  ReturnKeyType returnKeyType() const { return traits_.returnKeyType; }
  void setReturnKeyType(ReturnKeyType type) { traits_.returnKeyType = type; }

  // Held weakly: the field does not keep its delegate alive, so whoever sets it must own it
  // elsewhere.
  Weak<TextFieldDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<TextFieldDelegate>& delegate) { delegate_ = delegate; }
  bool isEditing() const { return editing_; }
  // A range is a start and a length: {3, 0} is the caret after three units, {0, 2} selects the
  // first two.
  TextRange selectedRange() const { return editor_.selectedRange(); }
  void setSelectedRange(TextRange range) { editor_.setSelectedRange(range); }

  // What the field shows for its text: the text, or dots for secure entry.
  String displayedText() const;
  // The views inside (for tests and pictures).
  const Ref<Label>& textLabel() const { return textLabel_; }
  const Ref<Button>& clearButton() const { return clearButton_; }

  // -- Geometry.
  Rect borderRectForBounds(const Rect& bounds) const { return bounds; }
  // Typing and the placeholder share this rectangle, so both begin at the same place. It gives way
  // to the clear button: in a field 300 wide with the button showing, it ends at 276.
  Rect textRectForBounds(const Rect& bounds) const;
  Rect editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
  Rect placeholderRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
  // Measured from the right edge and centred in height: bounds of 300 by 31 give x = 300 - 5 - 19
  // = 276 and y = (31 - 19) / 2 = 6.
  Rect clearButtonRectForBounds(const Rect& bounds) const;
  Rect leftViewRectForBounds(const Rect& bounds) const;
  Rect rightViewRectForBounds(const Rect& bounds) const;
  void layoutSubviews() override;

  // -- Responder and keys.
  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  // A composition still open ends here too: its letters stay in the text, the mark goes, and no
  // change notification is posted.
  bool resignFirstResponder() override;
  // The edit menu offers what this allows. Copy is refused for secure text, and paste while the
  // pasteboard holds no string.
  bool canPerformAction_withSender(const Action& action, Object* sender) const override;
  // True means the action was handled, not that the text changed: a paste from an empty pasteboard
  // returns true and leaves the text alone.
  bool performAction_withSender(const Action& action, Object* sender) override;
  void endTrackingWithTouch_withEvent(const Touch& touch, const Event* event) override;

  bool hasText() const override { return !editor_.text().isEmpty(); }
  void insertText(const String& text) override;
  void deleteBackward() override;
  void returnKeyPressed() override;
  const TextInputTraits& textInputTraits() const override { return traits_; }
  // Replaces the letters composed so far, or starts a composition at the caret. The delegate is
  // asked as for typing, and a refused start leaves no mark. Empty text takes the composition out
  // again.
  void setMarkedText_selectedRange(const String& text, TextRange selected) override;
  // Keeps the composed letters as ordinary text and reports one more change; with nothing marked
  // it does nothing.
  void unmarkText() override;
  std::optional<TextRange> markedTextRange() const override { return marked_; }

 private:
  bool shouldChange(TextRange range, const String& replacement);
  void textDidChange();
  void refresh();
  // Takes the slot itself by reference, so the same body can serve leftView_ and rightView_.
  void replaceSideView(Ref<View>& slot, const Ref<View>& view);
  void clearTapped(Button* sender);
  // The answer depends on editing_ as well as the mode, so beginning or ending editing can change
  // which inner views show and how wide the text is.
  bool shows(TextFieldViewMode mode) const;
  double padding() const;

  TextEditor editor_;
  // Also the home of the secure flag, so the field and the keyboard read the same value.
  TextInputTraits traits_;
  String placeholder_;
  Ref<gfx::Font> font_;
  Ref<gfx::Color> textColor_;
  gfx::TextAlignment alignment_ = gfx::TextAlignment::Natural;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  bool clearsOnBeginEditing_ = false;
  TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
  TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
  TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
  Ref<View> leftView_, rightView_;
  Ref<Label> textLabel_, placeholderLabel_;
  Ref<Button> clearButton_;
  Ref<View> caret_;
  Weak<TextFieldDelegate> delegate_;
  bool editing_ = false;
  // Empty when nothing is being composed. The range counts in the editor's text, so it must be
  // moved or dropped whenever that text is replaced.
  std::optional<TextRange> marked_;
};

}  // namespace pf::ui

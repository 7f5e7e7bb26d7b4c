// pf::ui::TextView: scrolling, optionally editable, attributed text.
//
// The text is set in the width of the view less textContainerInset and
// scrolls when it is taller than the view. Editing works as in a text
// field (text_field.h): a tap on an editable view makes it first responder
// and brings the keyboard up; every change, typed, deleted, pasted or cut,
// is offered to the delegate's shouldChangeText first, and a change made
// tells textViewDidChange and posts TextViewTextDidChangeNotification.
// The return key types a line break. Typed text takes the attributes of the
// character before it (the view's font and colour at the start).
//
// The layout delegate's line-spacing answer is asked for the first glyph
// each time the text is set out, and is applied after every line (the
// answer is one number for the whole text, as its callers give it).
// Main thread only.
#pragma once

#include <optional>

#include "platform/gfx/attributed_string.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_editing.h"

namespace pf::ui {

class TextView;

inline constexpr const char* TextViewTextDidBeginEditingNotification =
    "TextViewTextDidBeginEditingNotification";
inline constexpr const char* TextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";
inline constexpr const char* TextViewTextDidEndEditingNotification =
    "TextViewTextDidEndEditingNotification";

// Every call is optional; nullopt means "no answer" (yes).
class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual std::optional<bool> textViewShouldBeginEditing(TextView& view) { return std::nullopt; }
  virtual void textViewDidBeginEditing(TextView& view) {}
  virtual std::optional<bool> textViewShouldEndEditing(TextView& view) { return std::nullopt; }
  virtual void textViewDidEndEditing(TextView& view) {}
  virtual std::optional<bool> textView_shouldChangeTextInRange_replacementText(
      TextView& view, TextRange range, const String& replacement) {
    return std::nullopt;
  }
  virtual void textViewDidChange(TextView& view) {}
  virtual void textViewDidChangeSelection(TextView& view) {}
};

// Stands in for the layout manager's delegate: extra space after a line.
class TextViewLayoutDelegate {
 public:
  virtual ~TextViewLayoutDelegate() = default;
  virtual std::optional<double> lineSpacingAfterGlyphAtIndex_withProposedLineFragmentRect(
      TextView& view, size_t glyphIndex, const Rect& proposedRect) {
    return std::nullopt;
  }
};

class TextView : public ScrollView, public TextInput {
 public:
  std::string className() const override { return "TextView"; }
  bool initWithFrame(const Rect& frame) override;
  static Ref<TextView> textViewWithFrame(const Rect& frame) {
    return make<TextView>(&TextView::initWithFrame, frame);
  }

  const String& text() const { return editor_.text(); }
  // Set by code: the view's font and colour, nobody asked or told.
  void setText(const String& text);
  Ref<gfx::AttributedString> attributedText() const { return attributed_->copy(); }
  void setAttributedText(const Ref<gfx::AttributedString>& text);
  const Ref<gfx::Font>& font() const { return font_; }
  void setFont(const Ref<gfx::Font>& font);
  const Ref<gfx::Color>& textColor() const { return textColor_; }
  void setTextColor(const Ref<gfx::Color>& color);
  gfx::TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(gfx::TextAlignment alignment);
  EdgeInsets textContainerInset() const { return containerInset_; }
  void setTextContainerInset(const EdgeInsets& inset);

  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  TextRange selectedRange() const { return editor_.selectedRange(); }
  void setSelectedRange(TextRange range);
  bool isEditing() const { return editing_; }
  KeyboardType keyboardType() const { return traits_.keyboardType; }
  void setKeyboardType(KeyboardType type) { traits_.keyboardType = type; }
  ReturnKeyType returnKeyType() const { return traits_.returnKeyType; }
  void setReturnKeyType(ReturnKeyType type) { traits_.returnKeyType = type; }

  Weak<TextViewDelegate> delegate() const { return textDelegate_; }
  void setDelegate(const Weak<TextViewDelegate>& delegate) { textDelegate_ = delegate; }
  Weak<TextViewLayoutDelegate> layoutDelegate() const { return layoutDelegate_; }
  void setLayoutDelegate(const Weak<TextViewLayoutDelegate>& delegate);

  // The layout shown (null for empty text) and the view that draws it.
  Ref<gfx::TextLayout> textLayout() const { return layout_; }
  const Ref<View>& textContentView() const { return content_; }

  void layoutSubviews() override;

  // -- Responder and keys.
  bool canBecomeFirstResponder() const override { return editable_ || selectable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool canPerformAction_withSender(const Action& action, Object* sender) const override;
  bool performAction_withSender(const Action& action, Object* sender) override;
  void touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event) override;

  bool hasText() const override { return !editor_.text().isEmpty(); }
  void insertText(const String& text) override;
  void deleteBackward() override;
  void returnKeyPressed() override { insertText("\n"); }
  const TextInputTraits& textInputTraits() const override { return traits_; }

 private:
  gfx::TextAttributes typingAttributes() const;
  Ref<gfx::AttributedString> displayedText() const;
  bool shouldChange(TextRange range, const String& replacement);
  TextEditor::ShouldChange changeFollower();
  bool edit(TextRange range, const String& replacement);
  void textDidChange();
  void relayout();

  TextEditor editor_;
  Ref<gfx::AttributedString> attributed_;
  TextInputTraits traits_;
  Ref<gfx::Font> font_;
  Ref<gfx::Color> textColor_;
  gfx::TextAlignment alignment_ = gfx::TextAlignment::Natural;
  EdgeInsets containerInset_{8, 5, 8, 5};
  bool editable_ = true;
  bool selectable_ = true;
  bool editing_ = false;
  Weak<TextViewDelegate> textDelegate_;
  Weak<TextViewLayoutDelegate> layoutDelegate_;
  Ref<gfx::TextLayout> layout_;
  Ref<View> content_;
};

}  // namespace pf::ui

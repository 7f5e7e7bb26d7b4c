/*
 * Implements a one-line text input drawn with a label, a placeholder label, a clear button and a
 * caret view. Typing, composition and the edit actions pass through the shared editor, which asks
 * the delegate via `shouldChange`; an accepted change ends in `textDidChange`, which redraws and
 * then tells listeners. `setText` skips both steps. Keyboard input counts only while `editing_` is
 * set, between gaining and losing first responder. `marked_` is the range still being composed and
 * must match the editor's text. Layout derives from `textRectForBounds`, which makes room for the
 * side views and the clear button.
 */
#include "platform/ui/text_field.h"

#include <algorithm>

#include "platform/gfx/bezier_path.h"
#include "platform/runtime/notification_center.h"

namespace pf::ui {

namespace {

// A grey disc with a white cross, drawn once per field.
Ref<gfx::Image> clearButtonImage() {
  const double side = TextField::kClearButtonSize;
  auto context = gfx::ImageContext::imageContextWithSize_opaque_scale(Size{side, side}, false, 2);
  if (!context) return nullptr;
  context->setFillColor(gfx::Color::colorWithWhite_alpha(0.7, 1));
  context->fillEllipseInRect(makeRect(0, 0, side, side));
  auto cross = gfx::BezierPath::bezierPath();
  cross->setLineWidth(1.5);
  cross->moveToPoint(Point{6, 6});
  cross->addLineToPoint(Point{side - 6, side - 6});
  cross->moveToPoint(Point{side - 6, 6});
  cross->addLineToPoint(Point{6, side - 6});
  context->setStrokeColor(gfx::Color::whiteColor());
  context->strokePath(*cross);
  return context->image();
}

String dots(const String& text) {
  // One dot per character: a surrogate pair is one character.
  std::string out;
  const std::u16string units = text.utf16();
  for (size_t i = 0; i < units.size(); ++i) {
    // The second half of a pair adds no dot, so a letter followed by one pair gives two dots for
    // three units. A low half in first place has no partner before it and still gets one.
    if (units[i] >= 0xDC00 && units[i] < 0xE000 && i > 0) continue;
    out += "\xE2\x80\xA2";
  }
  return String(out);
}

}  // namespace

bool TextField::initWithFrame(const Rect& frame) {
  if (!Control::initWithFrame(frame)) return false;
  font_ = gfx::Font::systemFontOfSize(17);
  textColor_ = gfx::Color::blackColor();
  textLabel_ = Label::labelWithFrame(Rect{});
  placeholderLabel_ = Label::labelWithFrame(Rect{});
  placeholderLabel_->setTextColor(gfx::Color::colorWithWhite_alpha(0.7, 1));
  // The placeholder is added first, so it lies beneath the text; the button and the caret follow
  // and lie above both.
  for (const auto& label : {placeholderLabel_, textLabel_}) {
    label->setFont(font_);
    addSubview(label);
  }
  textLabel_->setTextColor(textColor_);
  clearButton_ = Button::buttonWithType(ButtonType::Custom);
  clearButton_->setImage_forState(clearButtonImage(), ControlStateNormal);
  clearButton_->addTarget_action_forControlEvents(self(), Action(&TextField::clearTapped),
                                                  ControlEventTouchUpInside);
  addSubview(clearButton_);
  caret_ = View::viewWithFrame(Rect{});
  caret_->setBackgroundColor(gfx::Color::colorWithRed_green_blue_alpha(0, 122 / 255.0, 1, 1));
  // Touches on the caret must reach the field, not stop at this view.
  caret_->setUserInteractionEnabled(false);
  addSubview(caret_);
  // Needs both labels to exist, so it comes after they are created.
  refresh();
  return true;
}

// A change made by the program: neither the delegate, the targets nor the observers hear of it.
// The composition is dropped because its range refers to the old text.
void TextField::setText(const String& text) {
  marked_.reset();
  editor_.setText(text);
  refresh();
}

void TextField::setPlaceholder(const String& placeholder) {
  placeholder_ = placeholder;
  refresh();
}

void TextField::setFont(const Ref<gfx::Font>& font) {
  font_ = font ? font : gfx::Font::systemFontOfSize(17);
  textLabel_->setFont(font_);
  placeholderLabel_->setFont(font_);
  // The caret's height and position are computed from the font during layout.
  setNeedsLayout();
}

void TextField::setTextColor(const Ref<gfx::Color>& color) {
  textColor_ = color ? color : gfx::Color::blackColor();
  textLabel_->setTextColor(textColor_);
}

void TextField::setTextAlignment(gfx::TextAlignment alignment) {
  alignment_ = alignment;
  textLabel_->setTextAlignment(alignment);
  placeholderLabel_->setTextAlignment(alignment);
}

void TextField::setBorderStyle(TextBorderStyle style) {
  borderStyle_ = style;
  auto* l = layer().get();
  switch (style) {
    case TextBorderStyle::None:
      l->setBorderWidth(0);
      l->setCornerRadius(0);
      break;
    case TextBorderStyle::Line:
      l->setBorderWidth(1);
      l->setBorderColor(gfx::Color::blackColor());
      l->setCornerRadius(0);
      break;
    case TextBorderStyle::Bezel:
      l->setBorderWidth(1);
      l->setBorderColor(gfx::Color::colorWithWhite_alpha(0.5, 1));
      l->setCornerRadius(0);
      break;
    case TextBorderStyle::RoundedRect:
      l->setBorderWidth(0.5);
      l->setBorderColor(gfx::Color::colorWithWhite_alpha(0.8, 1));
      l->setCornerRadius(5);
      setBackgroundColor(gfx::Color::whiteColor());
      break;
  }
  // The style also decides `padding()`, so the text rectangle moves with it.
  setNeedsLayout();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
  clearButtonMode_ = mode;
  setNeedsLayout();
}

// Swaps the view held in `slot`, a reference to the left or right member. The old view leaves the
// hierarchy before the slot is overwritten; null just empties the slot.
void TextField::replaceSideView(Ref<View>& slot, const Ref<View>& view) {
  if (slot) slot->removeFromSuperview();
  slot = view;
  if (view) addSubview(view);
  setNeedsLayout();
}

void TextField::setLeftView(const Ref<View>& view) { replaceSideView(leftView_, view); }

void TextField::setLeftViewMode(TextFieldViewMode mode) {
  leftViewMode_ = mode;
  setNeedsLayout();
}

void TextField::setRightView(const Ref<View>& view) { replaceSideView(rightView_, view); }

void TextField::setRightViewMode(TextFieldViewMode mode) {
  rightViewMode_ = mode;
  setNeedsLayout();
}

void TextField::setSecureTextEntry(bool secure) {
  traits_.secureTextEntry = secure;
  refresh();
}

String TextField::displayedText() const {
  return traits_.secureTextEntry ? dots(editor_.text()) : editor_.text();
}

bool TextField::shows(TextFieldViewMode mode) const {
  switch (mode) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
    case TextFieldViewMode::Always: return true;
  }
  return false;
}

double TextField::padding() const {
  switch (borderStyle_) {
    case TextBorderStyle::None: return 0;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel: return 2;
    case TextBorderStyle::RoundedRect: return 7;
  }
  return 0;
}

Rect TextField::clearButtonRectForBounds(const Rect& b) const {
  const double s = kClearButtonSize;
  return makeRect(b.maxX() - kClearButtonMargin - s, b.minY() + (b.height() - s) / 2, s, s);
}

Rect TextField::leftViewRectForBounds(const Rect& b) const {
  if (!leftView_) return Rect{};
  // Only the size of the view's own frame is used, and layout writes the same size back, so
  // repeated layouts give the same result.
  const Size s = leftView_->frame().size;
  return makeRect(b.minX(), b.minY() + (b.height() - s.height) / 2, s.width, s.height);
}

Rect TextField::rightViewRectForBounds(const Rect& b) const {
  if (!rightView_) return Rect{};
  const Size s = rightView_->frame().size;
  return makeRect(b.maxX() - s.width, b.minY() + (b.height() - s.height) / 2, s.width, s.height);
}

// Finds the room left for text. The clear button takes precedence over the right view, so the two
// never share the edge. The padding and a side view overlap rather than add up: with bounds 200
// wide, a padding of 7 and a visible left view 30 wide, the text runs from 30 to 193.
Rect TextField::textRectForBounds(const Rect& b) const {
  double left = b.minX() + padding(), right = b.maxX() - padding();
  if (leftView_ && shows(leftViewMode_)) left = std::max(left, leftViewRectForBounds(b).maxX());
  const bool clear = shows(clearButtonMode_) && hasText();
  if (rightView_ && shows(rightViewMode_) && !clear) {
    right = std::min(right, rightViewRectForBounds(b).minX());
  } else if (clear) {
    right = std::min(right, clearButtonRectForBounds(b).minX());
  }
  // In a field too narrow for its side views the edges can cross; the width then stops at zero
  // instead of going negative.
  return makeRect(left, b.minY(), std::max(0.0, right - left), b.height());
}

// Brings both labels in line with the editor's text and the secure setting. Call it after changing
// either; frames and the caret follow at the next layout.
void TextField::refresh() {
  textLabel_->setText(displayedText());
  placeholderLabel_->setText(placeholder_);
  placeholderLabel_->setHidden(hasText() || placeholder_.isEmpty());
  setNeedsLayout();
}

void TextField::layoutSubviews() {
  const Rect b = bounds();
  const Rect text = textRectForBounds(b);
  textLabel_->setFrame(text);
  placeholderLabel_->setFrame(placeholderRectForBounds(b));
  // The same test as in `textRectForBounds`, so the button is visible exactly when the text makes
  // room for it.
  const bool clear = shows(clearButtonMode_) && hasText();
  clearButton_->setHidden(!clear);
  clearButton_->setFrame(clearButtonRectForBounds(b));
  if (leftView_) {
    leftView_->setHidden(!shows(leftViewMode_));
    leftView_->setFrame(leftViewRectForBounds(b));
  }
  if (rightView_) {
    rightView_->setHidden(!shows(rightViewMode_) || clear);
    rightView_->setFrame(rightViewRectForBounds(b));
  }
  // The caret sits after the text (the text is one line).
  const double width = std::min(textLabel_->sizeThatFits(Size{}).width, text.width());
  const double lineHeight = font_->lineHeight();
  double x = text.minX() + width;
  // Centred text ends half the spare room before the right edge. With a rectangle from 10 to 110
  // and text 40 wide, x is 10 + (100 + 40) / 2 = 80.
  if (alignment_ == gfx::TextAlignment::Center) x = text.minX() + (text.width() + width) / 2;
  if (alignment_ == gfx::TextAlignment::Right) x = text.maxX();
  caret_->setFrame(makeRect(x, text.minY() + (text.height() - lineHeight) / 2, 2, lineHeight));
  caret_->setHidden(!editing_);
}

// Starts editing. The delegate is asked before anything changes, so a refusal leaves the field
// untouched; a delegate that gives no answer counts as agreeing. Calling it on the current first
// responder succeeds without repeating the events.
bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !responderWindow()) return false;
  const auto delegate = delegate_.lock();
  if (delegate && !delegate->textFieldShouldBeginEditing(*this).value_or(true)) return false;
  if (!Control::becomeFirstResponder()) return false;
  // The callbacks below may drop the last outside reference to the field; this one keeps it alive
  // until the method returns.
  const Ref<Object> keep = self();
  // Set before `refresh()` and the callbacks, since the caret, the side views and the input
  // methods all depend on it.
  editing_ = true;
  // Clearing here bypasses `shouldChange` and sends no change event.
  if (clearsOnBeginEditing_) editor_.setText(String());
  editor_.setSelectedRange(TextRange{editor_.text().length(), 0});
  refresh();
  if (delegate) delegate->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidBegin);
  NotificationCenter::defaultCenter()->postNotificationName(
      TextFieldTextDidBeginEditingNotification, self());
  Keyboard::sharedKeyboard()->inputDidBegin(*this);
  return true;
}

// Mirror of `becomeFirstResponder`: the delegate may refuse first, then the state changes, and
// listeners hear of it afterwards.
bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  const auto delegate = delegate_.lock();
  if (delegate && !delegate->textFieldShouldEndEditing(*this).value_or(true)) return false;
  if (!Control::resignFirstResponder()) return false;
  const Ref<Object> keep = self();
  editing_ = false;
  // Ends the composition but keeps its characters as ordinary text.
  marked_.reset();
  refresh();
  if (delegate) delegate->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidEnd);
  NotificationCenter::defaultCenter()->postNotificationName(
      TextFieldTextDidEndEditingNotification, self());
  Keyboard::sharedKeyboard()->inputDidEnd(*this);
  return true;
}

void TextField::endTrackingWithTouch_withEvent(const Touch&, const Event*) {
  if (isTouchInside() && !isFirstResponder()) becomeFirstResponder();
}

// Used as the editor's callback for each replacement. Without a delegate, or without an answer
// from it, the change is allowed.
bool TextField::shouldChange(TextRange range, const String& replacement) {
  const auto delegate = delegate_.lock();
  return !delegate ||
         delegate->textField_shouldChangeCharactersInRange_replacementString(*this, range, replacement)
             .value_or(true);
}

// Common end of every accepted edit. The labels are updated first, so targets and observers that
// read the field see the new state.
void TextField::textDidChange() {
  refresh();
  sendActionsForControlEvents(ControlEventEditingChanged);
  NotificationCenter::defaultCenter()->postNotificationName(TextFieldTextDidChangeNotification,
                                                            self());
}

void TextField::insertText(const String& text) {
  if (!editing_) return;
  const Ref<Object> keep = self();
  // A key typed while composing commits it: the text replaces the marked text.
  const TextRange range = marked_.value_or(editor_.selectedRange());
  // If the change is refused, the composition stays marked and can go on.
  if (editor_.replace(range, text, [this](TextRange r, const String& s) { return shouldChange(r, s); })) {
    marked_.reset();
    textDidChange();
  }
}

// Puts the input method's current composition into the text. The first call replaces the
// selection, later ones the previous composition, so the text never holds two versions. `selected`
// is relative to `text`, not to the whole field.
void TextField::setMarkedText_selectedRange(const String& text, TextRange selected) {
  // Empty text with no composition under way would otherwise delete the user's selection.
  if (!editing_ || (!marked_ && text.isEmpty())) return;
  const Ref<Object> keep = self();
  const TextRange range = marked_.value_or(editor_.selectedRange());
  const bool changed =
      editor_.replace(range, text, [this](TextRange r, const String& s) { return shouldChange(r, s); });
  if (!changed) return;  // refused: as it was
  if (text.isEmpty()) {
    marked_.reset();
  } else {
    // For "ka" placed at 5 with `selected` {1, 5}, the marked range is {5, 2} and the selection is
    // clamped to {6, 1}.
    marked_ = TextRange{range.location, text.length()};
    const size_t caret = std::min(selected.location, text.length());
    editor_.setSelectedRange(
        TextRange{range.location + caret, std::min(selected.length, text.length() - caret)});
  }
  textDidChange();
}

// Accepts the composition as it stands. The characters don't change, so the delegate isn't asked,
// but listeners are still told.
void TextField::unmarkText() {
  if (!marked_) return;
  const Ref<Object> keep = self();
  marked_.reset();
  textDidChange();
}

void TextField::deleteBackward() {
  if (!editing_) return;
  const Ref<Object> keep = self();
  if (marked_) {
    // The input method takes the last character of its composition back.
    String rest = editor_.text().substring(marked_->location, marked_->length);
    const std::u16string units = rest.utf16();
    size_t keepUnits = units.empty() ? 0 : units.size() - 1;
    // Removes a whole surrogate pair: units of one letter plus one pair give `keepUnits` 2, then
    // 1, leaving the letter.
    if (keepUnits > 0 && units[keepUnits] >= 0xDC00 && units[keepUnits] < 0xE000) --keepUnits;
    // Goes back through the marked text path, so the shorter composition stays marked; when
    // nothing is left, the empty text ends it.
    setMarkedText_selectedRange(rest.substringToIndex(keepUnits), TextRange{keepUnits, 0});
    return;
  }
  // With the caret at the start and nothing selected, the range is empty and the editor returns
  // false before asking the delegate.
  if (editor_.replace(editor_.deletionRange(), String(),
                      [this](TextRange r, const String& s) { return shouldChange(r, s); })) {
    textDidChange();
  }
}

// Only reports the key. Editing goes on unless the delegate or a target makes the field resign.
void TextField::returnKeyPressed() {
  const Ref<Object> keep = self();
  if (auto delegate = delegate_.lock()) delegate->textFieldShouldReturn(*this);
  sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

void TextField::clearTapped(Button*) {
  const Ref<Object> keep = self();
  if (auto delegate = delegate_.lock()) {
    // Clearing has its own question to the delegate and doesn't go through `shouldChange`.
    if (!delegate->textFieldShouldClear(*this).value_or(true)) return;
  }
  // Checked after the delegate's answer, so a field that is empty by then sends no change event.
  if (!hasText()) return;
  editor_.setText(String());
  textDidChange();
}

// The editor answers only for actions given by name, and only during editing; anything it declines
// is left to the base class.
bool TextField::canPerformAction_withSender(const Action& action, Object* sender) const {
  if (!action.hasMethod() && editing_ &&
      editor_.canPerform(action.name(), traits_.secureTextEntry, true)) {
    return true;
  }
  return Control::canPerformAction_withSender(action, sender);
}

bool TextField::performAction_withSender(const Action& action, Object* sender) {
  if (!editing_) return Control::performAction_withSender(action, sender);
  const Ref<Object> keep = self();
  const auto result = editor_.perform(action.name(), traits_.secureTextEntry, true,
                                      [this](TextRange r, const String& s) { return shouldChange(r, s); });
  // Unknown names go on to the base class. A standard action that doesn't apply, such as copying
  // secure text, ends here with true and has no effect.
  if (result == TextEditor::EditResult::NotHandled) {
    return Control::performAction_withSender(action, sender);
  }
  // Copying and selecting leave the text alone, so only an accepted cut or paste notifies
  // listeners.
  if (result == TextEditor::EditResult::Changed) textDidChange();
  return true;
}

}  // namespace pf::ui

/*
 * Keeps an editable text in two forms that must hold the same characters: the plain string with
 * its selection in editor_, and the styled string in attributed_. Keys, deletions and edit actions
 * go to editor_, which asks the callback from changeFollower; a yes from the delegate rewrites
 * attributed_ just before the editor changes its own string. textDidChange then marks the view for
 * layout and tells the delegate and the notification centre. layoutSubviews turns attributed_ into
 * layout_, which a child view draws, so layout_ lags behind the text until the next layout pass.
 * Setters that replace the text from code ask no delegate.
 */
#include "platform/ui/text_view.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/runtime/notification_center.h"
#include "platform/system/pasteboard.h"

namespace pf::ui {

namespace {

// Draws the text view's layout at the container inset.
class TextContentView : public View {
 public:
  std::string className() const override { return "TextContentView"; }
  // The layout is null for an empty text and the owner may already be gone; in both cases nothing
  // is drawn.
  void drawRect(const Rect&) override {
    auto context = gfx::getCurrentContext();
    auto owner = textView.lock();
    if (!context || !owner) return;
    if (auto layout = owner->textLayout()) {
      const EdgeInsets inset = owner->textContainerInset();
      layout->drawAtPoint(*context, Point{inset.left, inset.top});
    }
  }
  // Weak because the text view holds this view in content_; a strong reference back would keep
  // both alive for good.
  Weak<TextView> textView;
};

// The same attributes, object for object. Typed text takes the attributes
// of the character before it, so this holds for a run and the keys typed
// after it.
bool sameAttributes(const gfx::TextAttributes& a, const gfx::TextAttributes& b) {
  // Both present or both absent is settled first, so b.shadow is read only when it exists.
  const bool sameShadow = a.shadow.has_value() == b.shadow.has_value() &&
                          (!a.shadow || (a.shadow->offset == b.shadow->offset &&
                                         a.shadow->blurRadius == b.shadow->blurRadius &&
                                         a.shadow->color == b.shadow->color));
  return sameShadow && a.font == b.font && a.foregroundColor == b.foregroundColor &&
         a.backgroundColor == b.backgroundColor && a.paragraphStyle == b.paragraphStyle &&
         a.underlineStyle == b.underlineStyle && a.underlineColor == b.underlineColor &&
         a.strikethroughStyle == b.strikethroughStyle && a.strikethroughColor == b.strikethroughColor;
}

// `text` with `range` replaced by `replacement` set in `attributes`.
// Neighbouring pieces with the same attributes become one run: a run a key
// would have cost every later key a pass over the whole text for each run,
// so a long note typed key by key took time of the cube of its length.
Ref<gfx::AttributedString> replaced(const gfx::AttributedString& text, TextRange range,
                                    const String& replacement,
                                    const gfx::TextAttributes& attributes) {
  // The pointers lead to attributes in the runs of `text` and to the `attributes` argument, so
  // both must stay alive until `out` is filled.
  std::vector<std::pair<String, const gfx::TextAttributes*>> pieces;
  auto add = [&](const String& piece, const gfx::TextAttributes& pieceAttributes) {
    // Dropping empty pieces lets a deletion bring its two neighbours together, where the next test
    // can merge them.
    if (piece.isEmpty()) return;
    if (!pieces.empty() && sameAttributes(*pieces.back().second, pieceAttributes)) {
      pieces.back().first = pieces.back().first + piece;
    } else {
      pieces.emplace_back(piece, &pieceAttributes);
    }
  };
  // Adds the characters of [from, to), clipping each run to that span. With red at 0-2 and blue at
  // 2-4, a red X put in at 2 goes as follows: keep(0, 2) adds "ab", X joins it as "abX", and
  // keep(2, 4) adds "cd", which makes two runs and not three.
  auto keep = [&](size_t from, size_t to) {
    // Runs alike that touch are cut out of the text as one.
    size_t start = 0, end = 0;
    const gfx::TextAttributes* alike = nullptr;
    for (const auto& run : text.runs()) {
      const size_t a = std::max(from, run.range.location), b = std::min(to, run.range.end());
      if (a >= b) continue;
      if (alike && end == a && sameAttributes(*alike, run.attributes)) {
        end = b;
        continue;
      }
      if (alike) add(text.string().substring(start, end - start), *alike);
      start = a, end = b, alike = &run.attributes;
    }
    // The loop flushes a stretch only when a different one starts, so the last one is still open
    // here.
    if (alike) add(text.string().substring(start, end - start), *alike);
  };
  keep(0, range.location);
  add(replacement, attributes);
  keep(range.end(), text.length());
  auto out = gfx::AttributedString::attributedStringWithString_attributes(String());
  for (const auto& [piece, pieceAttributes] : pieces) out->appendString_attributes(piece, *pieceAttributes);
  return out;
}

}  // namespace

// relayout uses content_ without a null test, so the setters that end in it may run only after
// this has succeeded.
bool TextView::initWithFrame(const Rect& frame) {
  if (!ScrollView::initWithFrame(frame)) return false;
  font_ = gfx::Font::systemFontOfSize(12);
  textColor_ = gfx::Color::blackColor();
  attributed_ = gfx::AttributedString::attributedStringWithString_attributes(String());
  auto content = make<TextContentView>(&View::initWithFrame, Rect{});
  content->textView = self<TextView>();
  // Touches are meant for the text view itself, whose touchesEnded_withEvent starts the editing.
  content->setUserInteractionEnabled(false);
  content->setContentMode(ContentMode::Redraw);
  content_ = content;
  addSubview(content_);
  setBackgroundColor(gfx::Color::whiteColor());
  setAlwaysBounceVertical(true);
  return true;
}

// Reads the character before the start of the selection. With {2, 2} selected that is character 1;
// at 0, or past the end of attributed_, the view's own font, colour and alignment are used.
gfx::TextAttributes TextView::typingAttributes() const {
  const size_t at = editor_.selectedRange().location;
  if (at > 0 && at <= attributed_->length()) return attributed_->attributesAtIndex(at - 1);
  gfx::TextAttributes attributes;
  attributes.font = font_;
  attributes.foregroundColor = textColor_;
  attributes.paragraphStyle = gfx::ParagraphStyle::defaultParagraphStyle();
  attributes.paragraphStyle->alignment = alignment_;
  return attributes;
}

void TextView::setText(const String& text) {
  editor_.setText(text);
  // attributed_ still holds the old text here. A caret at 0 makes typingAttributes answer with the
  // view's own settings instead of those of an old character; the caret goes to the end only once
  // the new string is made.
  editor_.setSelectedRange(TextRange{0, 0});
  attributed_ = gfx::AttributedString::attributedStringWithString_attributes(text, typingAttributes());
  editor_.setSelectedRange(TextRange{text.length(), 0});
  relayout();
}

void TextView::setAttributedText(const Ref<gfx::AttributedString>& text) {
  // A copy, so that later edits here and later changes by the caller stay apart. Null counts as an
  // empty text.
  attributed_ = text ? text->copy()
                     : gfx::AttributedString::attributedStringWithString_attributes(String());
  editor_.setText(attributed_->string());
  relayout();
}

// Setting the text again gives the whole of it one set of attributes, so styles from
// setAttributedText are lost and the caret moves to the end. The colour and alignment setters work
// the same way.
void TextView::setFont(const Ref<gfx::Font>& font) {
  font_ = font ? font : gfx::Font::systemFontOfSize(12);
  setText(editor_.text());
}

void TextView::setTextColor(const Ref<gfx::Color>& color) {
  textColor_ = color ? color : gfx::Color::blackColor();
  setText(editor_.text());
}

void TextView::setTextAlignment(gfx::TextAlignment alignment) {
  alignment_ = alignment;
  setText(editor_.text());
}

void TextView::setTextContainerInset(const EdgeInsets& inset) {
  containerInset_ = inset;
  relayout();
}

void TextView::setEditable(bool editable) {
  editable_ = editable;
  // Ending the edit also asks to give up first responder, so a text that stays selectable has to
  // become it again before its edit actions apply.
  if (!editable && editing_) resignFirstResponder();
}

// The delegate is told even when the range is the one already set.
void TextView::setSelectedRange(TextRange range) {
  editor_.setSelectedRange(range);
  if (auto delegate = textDelegate_.lock()) delegate->textViewDidChangeSelection(*this);
}

void TextView::setLayoutDelegate(const Weak<TextViewLayoutDelegate>& delegate) {
  layoutDelegate_ = delegate;
  relayout();
}

// Returns attributed_ itself when there is no spacing to apply, otherwise a new string with the
// spacing in it. The spacing therefore shows on screen but never in attributedText().
Ref<gfx::AttributedString> TextView::displayedText() const {
  auto delegate = layoutDelegate_.lock();
  if (!delegate || attributed_->length() == 0) return attributed_;
  auto* self = const_cast<TextView*>(this);
  const double width = std::max(0.0, bounds().width() - containerInset_.left - containerInset_.right);
  const double lineHeight = attributed_->attributesAtIndex(0).font
                                ? attributed_->attributesAtIndex(0).font->lineHeight()
                                : font_->lineHeight();
  const auto spacing = delegate->lineSpacingAfterGlyphAtIndex_withProposedLineFragmentRect(
      *self, 0, makeRect(0, 0, width, lineHeight));
  if (!spacing) return attributed_;
  auto out = gfx::AttributedString::attributedStringWithString_attributes(String());
  for (const auto& run : attributed_->runs()) {
    gfx::TextAttributes attributes = run.attributes;
    // The style object is shared with attributed_, so it is copied before it is written to;
    // otherwise the delegate's spacing would stay in the stored text.
    attributes.paragraphStyle = attributes.paragraphStyle ? attributes.paragraphStyle->copy()
                                                          : gfx::ParagraphStyle::defaultParagraphStyle();
    // A negative answer counts as no extra space.
    attributes.paragraphStyle->lineSpacing = std::max(0.0, *spacing);
    out->appendString_attributes(attributed_->string().substring(run.range.location, run.range.length),
                                 attributes);
  }
  return out;
}

void TextView::relayout() {
  setNeedsLayout();
  content_->setNeedsDisplay();
}

void TextView::layoutSubviews() {
  const double width = std::max(0.0, bounds().width() - containerInset_.left - containerInset_.right);
  layout_ = attributed_->length() == 0
                ? nullptr
                : gfx::TextLayout::layoutWithAttributedString_size_maximumLines(displayedText(),
                                                                               Size{width, 0}, 0);
  // Rounded up so that a fractional last line still fits: 71.2 becomes 72, and the default insets
  // of 8 and 8 make the content 88 high.
  const double textHeight = layout_ ? std::ceil(layout_->usedSize().height) : 0;
  const Size size{bounds().width(), textHeight + containerInset_.top + containerInset_.bottom};
  // The drawing view fills at least the visible height, while the content size stays the true
  // height of the text, so a short text gets no extra scrolling range.
  content_->setFrame(makeRect(0, 0, size.width, std::max(size.height, bounds().height())));
  content_->setNeedsDisplay();
  setContentSize(size);
  // Comes last so that the scroll view lays out with the new content size.
  ScrollView::layoutSubviews();
}

// The delegate is asked only when the view is editable, and before anything changes, so a refusal
// leaves no trace. Returning true does not mean that editing began: a view that is only selectable
// stops before the keyboard.
bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !responderWindow()) return false;
  const auto delegate = textDelegate_.lock();
  if (editable_ && delegate && !delegate->textViewShouldBeginEditing(*this).value_or(true)) {
    return false;
  }
  if (!ScrollView::becomeFirstResponder()) return false;
  if (!editable_) return true;  // selectable only: no keyboard
  // The delegate or an observer may drop the last outside reference to the view, which is still
  // used after those calls.
  const Ref<Object> keep = self();
  // Set before the callbacks, so that isEditing() is already true inside them.
  editing_ = true;
  if (delegate) delegate->textViewDidBeginEditing(*this);
  NotificationCenter::defaultCenter()->postNotificationName(TextViewTextDidBeginEditingNotification,
                                                            self());
  Keyboard::sharedKeyboard()->inputDidBegin(*this);
  return true;
}

// Mirrors becomeFirstResponder: the delegate may refuse, but only while editing, and editing_ is
// cleared before anyone is told, so insertText called from those callbacks does nothing.
bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  const auto delegate = textDelegate_.lock();
  if (editing_ && delegate && !delegate->textViewShouldEndEditing(*this).value_or(true)) return false;
  if (!ScrollView::resignFirstResponder()) return false;
  if (!editing_) return true;
  const Ref<Object> keep = self();
  editing_ = false;
  if (delegate) delegate->textViewDidEndEditing(*this);
  NotificationCenter::defaultCenter()->postNotificationName(TextViewTextDidEndEditingNotification,
                                                            self());
  Keyboard::sharedKeyboard()->inputDidEnd(*this);
  return true;
}

void TextView::touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event) {
  // A refusal is not an error here; the scroll view still gets the touch.
  if (!isFirstResponder()) becomeFirstResponder();
  ScrollView::touchesEnded_withEvent(touches, event);
}

bool TextView::shouldChange(TextRange range, const String& replacement) {
  const auto delegate = textDelegate_.lock();
  return !delegate ||
         delegate->textView_shouldChangeTextInRange_replacementText(*this, range, replacement)
             .value_or(true);
}

// The callback holds a bare `this`, so it must not outlive the editor call it is passed to.
TextEditor::ShouldChange TextView::changeFollower() {
  // The editor changes its text right after a yes, so the attributed text
  // follows there, with the attributes typed text takes at the caret.
  return [this](TextRange range, const String& replacement) {
    // A refusal has to leave before attributed_ is touched, or the two forms of the text would
    // differ.
    if (!shouldChange(range, replacement)) return false;
    // The old string is released only after the new one is complete, which keeps the pointers
    // inside `replaced` valid.
    attributed_ = replaced(*attributed_, range, replacement, typingAttributes());
    return true;
  };
}

bool TextView::edit(TextRange range, const String& replacement) {
  return editor_.replace(range, replacement, changeFollower());
}

// Run once for each edit that went through, with the caller holding a reference to the view.
// Layout is marked first, so a delegate that forces layout gets the new text.
void TextView::textDidChange() {
  relayout();
  if (auto delegate = textDelegate_.lock()) delegate->textViewDidChange(*this);
  NotificationCenter::defaultCenter()->postNotificationName(TextViewTextDidChangeNotification, self());
}

void TextView::insertText(const String& text) {
  // A read-only view can be first responder too, so this flag, not the responder state, decides
  // whether keys count.
  if (!editing_) return;
  const Ref<Object> keep = self();
  if (edit(editor_.selectedRange(), text)) textDidChange();
}

void TextView::deleteBackward() {
  if (!editing_) return;
  const Ref<Object> keep = self();
  if (edit(editor_.deletionRange(), String())) textDidChange();
}

bool TextView::canPerformAction_withSender(const Action& action, Object* sender) const {
  // Only actions without a method of their own are taken as edit commands; editable_ is passed on
  // so that cut and paste are held back from a read-only text.
  if (!action.hasMethod() && isFirstResponder() &&
      editor_.canPerform(action.name(), false, editable_)) {
    return true;
  }
  return ScrollView::canPerformAction_withSender(action, sender);
}

// The editor's result picks the path: unhandled goes to the scroll view, a changed text runs
// textDidChange, and anything else, such as select all, is reported as a selection change.
bool TextView::performAction_withSender(const Action& action, Object* sender) {
  if (!isFirstResponder()) return ScrollView::performAction_withSender(action, sender);
  const Ref<Object> keep = self();
  const auto result = editor_.perform(action.name(), false, editable_, changeFollower());
  if (result == TextEditor::EditResult::NotHandled) {
    return ScrollView::performAction_withSender(action, sender);
  }
  if (result == TextEditor::EditResult::Changed) {
    textDidChange();
  } else if (auto delegate = textDelegate_.lock()) {
    delegate->textViewDidChangeSelection(*this);
  }
  return true;
}

}  // namespace pf::ui

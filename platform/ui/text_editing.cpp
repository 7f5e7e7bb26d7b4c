/*
 * Holds the edit logic behind a text input: a string and one selection, a caret being a selection
 * of length zero. Text edits meet in `replace`, which clamps the range, asks the owner, splices
 * the string and moves the caret; cut and paste in `perform` go through it too. `perform` first
 * consults `canPerform`, so callers may send an action without checking it. `setText` alone swaps
 * the string without asking.
 */
#include "platform/ui/text_editing.h"

#include <algorithm>

#include "platform/system/pasteboard.h"

namespace pf::ui {

namespace {

bool isSpace(char16_t c) { return c == ' ' || c == '\n' || c == '\t' || c == 0x3000; }

bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

void TextEditor::setText(const String& text) {
  text_ = text;
  selection_ = TextRange{text_.length(), 0};
}

void TextEditor::setSelectedRange(TextRange range) {
  const size_t location = std::min(range.location, text_.length());
  // The length is cut to what remains after the location rather than by adding the two, so a huge
  // length can't overflow. With 5 units of text, {3, 10} becomes {3, 2}.
  selection_ = TextRange{location, std::min(range.length, text_.length() - location)};
}

bool TextEditor::replace(TextRange range, const String& replacement,
                         const ShouldChange& shouldChange) {
  const size_t location = std::min(range.location, text_.length());
  range = TextRange{location, std::min(range.length, text_.length() - location)};
  // Nothing removed and nothing added: the owner isn't asked, and the caller sees no change.
  if (range.length == 0 && replacement.isEmpty()) return false;
  if (shouldChange && !shouldChange(range, replacement)) return false;
  text_ = text_.substringToIndex(range.location) + replacement +
          text_.substringFromIndex(range.end());
  selection_ = TextRange{range.location + replacement.length(), 0};
  return true;
}

TextRange TextEditor::deletionRange() const {
  if (selection_.length > 0) return selection_;
  if (selection_.location == 0) return TextRange{0, 0};
  size_t from = selection_.location - 1;
  // Steps over both halves of a surrogate pair, which would otherwise be split. With one plain
  // letter and one pair (3 units) and the caret at 3, `from` goes 2, then 1, giving {1, 2}.
  if (from > 0 && isLowSurrogate(text_.characterAtIndex(from))) --from;
  return TextRange{from, selection_.location - from};
}

bool TextEditor::canPerform(const std::string& action, bool secure, bool editable) const {
  const bool selected = selection_.length > 0;
  if (action == kCutAction) return selected && editable && !secure;
  if (action == kCopyAction) return selected && !secure;
  if (action == kPasteAction) {
    return editable && Pasteboard::generalPasteboard()->containsStrings();
  }
  if (action == kSelectAction) return !selected && !text_.isEmpty();
  if (action == kSelectAllAction) return selection_.length < text_.length();
  return false;
}

TextEditor::EditResult TextEditor::perform(const std::string& action, bool secure, bool editable,
                                           const ShouldChange& shouldChange) {
  if (!canPerform(action, secure, editable)) {
    const bool known = action == kCutAction || action == kCopyAction || action == kPasteAction ||
                       action == kSelectAction || action == kSelectAllAction;
    // A standard action that doesn't apply now still counts as handled, so the caller won't pass
    // it on; only unknown names come back as NotHandled.
    return known ? EditResult::Done : EditResult::NotHandled;
  }
  auto board = Pasteboard::generalPasteboard();
  if (action == kCopyAction) {
    board->setString(selectedText().utf8());
    return EditResult::Done;
  }
  if (action == kCutAction) {
    const String cut = selectedText();
    // The pasteboard is written only after the owner agrees, so a refused cut keeps its old
    // contents.
    if (!replace(selection_, String(), shouldChange)) return EditResult::Done;
    board->setString(cut.utf8());
    return EditResult::Changed;
  }
  if (action == kPasteAction) {
    const auto text = board->string();
    if (!text || text->empty()) return EditResult::Done;
    return replace(selection_, String(*text), shouldChange) ? EditResult::Changed
                                                            : EditResult::Done;
  }
  if (action == kSelectAllAction) {
    selection_ = TextRange{0, text_.length()};
    return EditResult::Done;
  }
  // Select: the word at (or just before) the caret.
  size_t from = std::min(selection_.location, text_.length());
  // In a gap or at the end, the caret first moves back over spaces to the preceding word. In "ab
  // cd" with the caret at 3, `from` becomes 2 and the selection ends up {0, 2}.
  if (from == text_.length() || isSpace(text_.characterAtIndex(from))) {
    while (from > 0 && isSpace(text_.characterAtIndex(from - 1))) --from;
  }
  size_t to = from;
  while (from > 0 && !isSpace(text_.characterAtIndex(from - 1))) --from;
  while (to < text_.length() && !isSpace(text_.characterAtIndex(to))) ++to;
  selection_ = TextRange{from, to - from};
  return EditResult::Done;
}

}  // namespace pf::ui

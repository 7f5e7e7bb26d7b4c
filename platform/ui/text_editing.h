// The text of an input, its selection and the standard edit actions, shared
// by text fields and text views.
//
// Ranges are in UTF-16 units and always kept inside the text. Every change
// goes through the owner's `shouldChange` answer first; a refused change
// leaves text and selection as they were. A cut or copy of secure text is
// refused (it would put the hidden text on the pasteboard), and a paste
// with nothing on the pasteboard changes nothing. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/core/pf_string.h"
#include "platform/gfx/attributed_string.h"

namespace pf::ui {

class Action;

inline constexpr const char* kCutAction = "cut:";
inline constexpr const char* kCopyAction = "copy:";
inline constexpr const char* kPasteAction = "paste:";
inline constexpr const char* kSelectAction = "select:";
inline constexpr const char* kSelectAllAction = "selectAll:";

using gfx::TextRange;

class TextEditor {
 public:
  // Answers whether `range` may become `replacement`.
  using ShouldChange = std::function<bool(TextRange range, const String& replacement)>;

  const String& text() const { return text_; }
  // Replaces the text without asking; the caret goes to its end.
  void setText(const String& text);
  TextRange selectedRange() const { return selection_; }
  // Clamped to the text.
  void setSelectedRange(TextRange range);
  String selectedText() const { return text_.substring(selection_.location, selection_.length); }

  // Replaces `range` (clamped) with `replacement` when allowed; the caret
  // follows the replacement. True when the text changed.
  bool replace(TextRange range, const String& replacement, const ShouldChange& shouldChange);
  // What the delete key removes: the selection, else the character (a
  // surrogate pair counts as one) before the caret.
  TextRange deletionRange() const;

  enum class EditResult { NotHandled, Done, Changed };
  // Whether the named action applies now (`editable`: may the text change).
  bool canPerform(const std::string& action, bool secure, bool editable) const;
  // Performs the named edit action when it applies.
  EditResult perform(const std::string& action, bool secure, bool editable,
                     const ShouldChange& shouldChange);

 private:
  String text_;
  TextRange selection_;
};

}  // namespace pf::ui

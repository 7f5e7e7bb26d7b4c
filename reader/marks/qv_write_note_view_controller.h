// QVWriteNoteViewController: the editor in which the reader writes the note
// of a selected passage, or edits the note of a stored mark; QVNoteTextView,
// its framed text box with a placeholder.
//
// The page controller presents the editor inside a navigation controller
// (nib "WriteNoteViewController") and is its delegate. Leaving by either bar
// button stores the note as one BookMarks row: a note (type 2) with text, an
// underline (type 3) without. The page controller also uses the editor
// without ever showing it, to store underlines: such an editor has no text
// box and stores the note text it was given ("" for a new mark).
//
// Storing keeps what the sync relies on. A row is keyed by (bookId,
// chapterIndex, elementStartIndex, elementEndIndex): chapterIndex is the
// index of the selection's first page's entry in the kernel's outlines, the
// element indexes are the kernel's. A new mark whose key is already held is
// not allowed to replace that row blindly: a stored note or underline is
// edited instead (an underline changes nothing), a row waiting for its
// deletion to reach the server comes back as an edit, and a bookmark's row
// is never overwritten (the store fails). An edit of a mark that reached the
// server (cloudModifyTime > 0) marks it changed (statusForSync 2).
//
// The note is stored however the editor is left: by either bar button, by a
// dismissal of someone else's, and when the application goes to the
// background with the editor showing (a process in the background may be
// ended without another word). Once stored, the editor edits that row: a
// later store changes it, never adds another.
//
// When the database refuses the store, the editor stays open with the text
// and a tip: save tries again, back then leaves without storing.
//
// Notes are limited to 1000 UTF-16 units, cut between characters, never
// inside a surrogate pair. Main thread only; the database calls are
// synchronous.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "model/qv_book_mark.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/text_view.h"
#include "reader/selection/qv_selection_handler.h"

class QVWriteNoteDelegate {
 public:
  virtual ~QVWriteNoteDelegate() = default;
  // The mark stored (for a new mark whose place was already marked: the
  // row that holds it now).
  virtual void didSaveNote(const pf::Ref<QVBookMark>& mark) = 0;
};

class QVNoteTextView : public pf::ui::TextView {
 public:
  std::string className() const override { return "QVNoteTextView"; }

  const pf::String& placeholder() const { return placeholder_; }
  void setPlaceholder(const pf::String& text);
  const pf::Ref<pf::gfx::Color>& placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(const pf::Ref<pf::gfx::Color>& color);
  // Built on first use.
  const pf::Ref<pf::ui::Label>& placeHolderLabel();

  // Shows the placeholder while the text is empty.
  void updatePlaceHolder();

  void layoutSubviews() override;
  void drawRect(const pf::Rect& rect) override;

 private:
  pf::String placeholder_;
  pf::Ref<pf::gfx::Color> placeholderColor_;
  pf::Ref<pf::ui::Label> placeHolderLabel_;
};

class QVWriteNoteViewController : public QVBaseViewController, public pf::ui::TextViewDelegate {
 public:
  static constexpr const char* kNibName = "WriteNoteViewController";
  // The most UTF-16 units a note or a stored passage holds.
  static constexpr size_t kMaxLength = 1000;

  std::string className() const override { return "QVWriteNoteViewController"; }
  ~QVWriteNoteViewController() override;
  // A new editor inside a new navigation controller (handed back through
  // `navigation`), as the page controller presents it.
  static pf::Ref<QVWriteNoteViewController> writerWithNavigationController(
      pf::Ref<pf::ui::NavigationController>* navigation);
  // Registers the nib's builder (again after a registry reset).
  static void registerNib();

  // -- What the caller sets.
  const pf::Ref<QVBookMark>& editNote() const { return editNote_; }
  void setEditNote(pf::Ref<QVBookMark> mark) { editNote_ = std::move(mark); }
  const pf::String& content() const { return content_; }
  void setContent(const pf::String& text) { content_ = text; }
  const pf::String& note() const { return note_; }
  void setNote(const pf::String& text) { note_ = text; }
  const std::vector<pf::Ref<QVSelectionHandler>>& selectedHandles() const { return selectedHandles_; }
  void setSelectedHandles(std::vector<pf::Ref<QVSelectionHandler>> handles) {
    selectedHandles_ = std::move(handles);
  }
  const pf::String& bookId() const { return bookId_; }
  void setBookId(const pf::String& bookId) { bookId_ = bookId; }
  pf::Weak<QVWriteNoteDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVWriteNoteDelegate>& d) { delegate_ = d; }

  // -- Views (the nib makes the three labels).
  const pf::Ref<pf::ui::Label>& contentView() const { return contentView_; }
  void setContentView(pf::Ref<pf::ui::Label> v) { contentView_ = std::move(v); }
  const pf::Ref<QVNoteTextView>& noteView() const { return noteView_; }
  const pf::Ref<pf::ui::Label>& autoSaveLabel() const { return autoSaveLabel_; }
  void setAutoSaveLabel(pf::Ref<pf::ui::Label> v) { autoSaveLabel_ = std::move(v); }
  const pf::Ref<pf::ui::Label>& leftWordsLabel() const { return leftWordsLabel_; }
  void setLeftWordsLabel(pf::Ref<pf::ui::Label> v) { leftWordsLabel_ = std::move(v); }
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }
  const pf::Ref<pf::ui::BarButtonItem>& buttonItemBack() const { return buttonItemBack_; }
  const pf::Ref<pf::ui::BarButtonItem>& buttonItemSave() const { return buttonItemSave_; }
  // Black, as wide as the screen and 44 points high; made on first use.
  const pf::Ref<pf::gfx::Image>& navigationBarImage();

  // 1000 less the length of the typed text, not below 0.
  int leftWordsNumber() const;
  // Stores the note; true when the store succeeded (the delegate was told).
  bool saveNote();
  // Whether a store was refused since the editor opened.
  bool saveFailed() const { return saveFailed_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  bool prefersStatusBarHidden() override { return true; }
  // A touch outside the text box ends the editing.
  void touchesBegan_withEvent(const std::vector<pf::ui::Touch>& touches,
                              const pf::ui::Event& event) override;

  // -- The text box.
  void textViewDidChange(pf::ui::TextView& view) override;
  std::optional<bool> textView_shouldChangeTextInRange_replacementText(
      pf::ui::TextView& view, pf::ui::TextRange range, const pf::String& replacement) override;
  void textViewDidEndEditing(pf::ui::TextView& view) override;

  void _handleButtonItemBack(pf::Object* sender);
  void _handleButtonItemSave(pf::Object* sender);

 private:
  void _initSubviews();
  void _updateLeftWordsLabel();
  // The text to store: the box's, or the note given when it was never made.
  pf::String noteTextToStore() const;
  pf::Ref<QVBookMark> storeEdit(const pf::String& noteText);
  pf::Ref<QVBookMark> storeNew(const pf::String& noteText);
  void leave();
  void applicationDidEnterBackground(const pf::Notification& notification);

  pf::Ref<QVBookMark> editNote_;
  pf::String content_;
  pf::String note_;
  std::vector<pf::Ref<QVSelectionHandler>> selectedHandles_;
  pf::String bookId_;
  pf::Weak<QVWriteNoteDelegate> delegate_;
  pf::Ref<pf::ui::Label> contentView_;
  pf::Ref<QVNoteTextView> noteView_;
  pf::Ref<pf::ui::Label> autoSaveLabel_;
  pf::Ref<pf::ui::Label> leftWordsLabel_;
  pf::Ref<pf::ui::Label> titleLabel_;
  pf::Ref<pf::ui::BarButtonItem> buttonItemBack_;
  pf::Ref<pf::ui::BarButtonItem> buttonItemSave_;
  pf::Ref<pf::gfx::Image> navigationBarImage_;
  bool saveFailed_ = false;
  bool left_ = false;  // by a bar button: stored already, or given up
  // The text last stored: a store of the same text again changes nothing.
  std::optional<pf::String> lastStored_;
};

// The first `limit` UTF-16 units of `text`, one less when the cut would
// split a surrogate pair.
pf::String QVNoteCutToLength(const pf::String& text, size_t limit);

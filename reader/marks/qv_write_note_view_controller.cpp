/*
 * Runs the screen on which a reader writes or edits the note on a marked passage, and the text box
 * in it with its border and placeholder. The note goes into the box when the view loads and comes
 * out through saveNote, which the two bar buttons, a move to the background and a disappearance
 * not caused by the buttons lead to. saveNote skips text it has already stored, changes an
 * existing mark or makes a new one, and tells the delegate. Both ways look up the row and write it
 * under one database lock.
 */
#include "reader/marks/qv_write_note_view_controller.h"

#include <algorithm>

#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "app/frame/frame_classes.h"
#include "app/frame/qv_navigation_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "model/qv_mark_writer.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/gfx/context.h"
#include "platform/system/application.h"
#include "platform/system/screen.h"
#include "platform/ui/layer.h"
#include "platform/ui/navigation_controller.h"

using pf::Rect;
using pf::Ref;

namespace {

constexpr const char* kLog = "marks";
constexpr double kMargin = 15;
constexpr double kNoteBoxHeight = 220;
constexpr double kBarHeight = pf::ui::NavigationBar::kHeight;

// Colours of the editor.
Ref<pf::gfx::Color> hex(uint32_t rgb) { return pf::gfx::Color::colorWithHex(rgb); }
constexpr uint32_t kBackground = 0xF6F5F1;
constexpr uint32_t kBoxBackground = 0xF2EEE3;
// The box's tan edge and shadow; typed text in the same tan was barely legible on the
// cream box (2.1:1), so the text takes a deep brown of that hue (5.3:1), and
// the passage a grey a little darker than before (5.3:1 on the page).
constexpr uint32_t kBoxShadow = 0xBAA288;
constexpr uint32_t kBoxText = 0x735E47;
constexpr uint32_t kPassageText = 0x666563;

const char* const kAutoSave = "您的笔记会自动保存";
const char* const kPlaceholder = "请输入笔记内容";
const char* const kTitle = "笔记";
const char* const kSaveFailed = "笔记保存失败，请重试";
const char* const kCut = "笔记最多1000字";

double now() { return pf::Date::now().timeIntervalSince1970(); }

// Carries over the fields an edit changes and leaves the rest, so the mark keeps its place and
// book. storeEdit calls it after the write has succeeded.
void copyInto(QVBookMark& to, const QVBookMark& from) {
  to.setNoteText(from.noteText());
  to.setType(from.type());
  to.setStatusForSync(from.statusForSync());
  to.setModifyTime(from.modifyTime());
}

// The edit of a stored note or underline: its note text, its type from the
// text, and, once it reached the server, the changed state for the sync.
void applyEdit(QVBookMark& mark, const pf::String& noteText) {
  mark.setNoteText(noteText);
  // The text decides the type: clearing a note leaves a plain underline, and typing into an
  // underline makes it a note.
  mark.setType(noteText.isEmpty() ? QVBookMark::kTypeUnderline : QVBookMark::kTypeNote);
  // A cloud time above 0 means that the server has this mark, so the edit is noted as a change for
  // the sync. Otherwise just the local time moves and the sync status stays as it was.
  if (mark.cloudModifyTime() > 0) {
    mark.noteLocalChange(QVBookMark::kSyncChanged);
  } else {
    mark.setModifyTime(now());
  }
}

bool isNoteOrUnderline(int32_t type) {
  return type == QVBookMark::kTypeNote || type == QVBookMark::kTypeUnderline;
}

}  // namespace

// Lengths are UTF-16 units, not visible characters, and the result can be one unit shorter than
// the limit. Three letters and an emoji take 5 units; with a limit of 4 the fourth unit is the
// first half of the emoji, so the three letters remain.
pf::String QVNoteCutToLength(const pf::String& text, size_t limit) {
  if (text.length() <= limit) return text;
  size_t cut = limit;
  // A high surrogate as the last unit kept would be cut from its partner.
  const char16_t last = cut > 0 ? text.characterAtIndex(cut - 1) : 0;
  // 0xD800 to 0xDBFF are the high surrogates. A pair that ends exactly at the cut has its low
  // surrogate last and is kept whole.
  if (last >= 0xD800 && last <= 0xDBFF) --cut;
  return text.substringToIndex(cut);
}

// ---------------------------------------------------------------------------
// QVNoteTextView

void QVNoteTextView::setPlaceholder(const pf::String& text) {
  placeholder_ = text;
  updatePlaceHolder();
}

void QVNoteTextView::setPlaceholderColor(const Ref<pf::gfx::Color>& color) {
  placeholderColor_ = color;
  updatePlaceHolder();
}

const Ref<pf::ui::Label>& QVNoteTextView::placeHolderLabel() {
  if (!placeHolderLabel_) {
    placeHolderLabel_ = pf::ui::Label::labelWithFrame(pf::makeRect(7, 0, bounds().width(), 30));
    placeHolderLabel_->setFont(QVFont::systemFontOfSize(13));
    placeHolderLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  }
  return placeHolderLabel_;
}

// Shows the placeholder while the box is empty. It has to run after the text changes, typed or set
// in code; the layout pass runs it too, and repeating it changes nothing.
void QVNoteTextView::updatePlaceHolder() {
  const auto& label = placeHolderLabel();
  if (text().isEmpty()) {
    label->setText(placeholder_);
    label->setTextColor(placeholderColor_);
    if (label->superview() != this) addSubview(label);
  } else {
    label->removeFromSuperview();
  }
}

void QVNoteTextView::layoutSubviews() {
  TextView::layoutSubviews();
  updatePlaceHolder();
}

void QVNoteTextView::drawRect(const Rect&) {
  // The text itself is drawn by the content view above this one.
  auto context = pf::gfx::getCurrentContext();
  if (!context) return;
  auto screen = pf::Screen::mainScreen();
  context->setStrokeColor(hex(kBoxShadow));
  // The stroke is centred on the edge of the bounds, so half of its width falls inside: at a
  // screen scale of 2 that is 1 point.
  context->setLineWidth(screen ? screen->scale() : 1);
  context->strokeRect(bounds());
}

// ---------------------------------------------------------------------------
// The editor: building

void QVWriteNoteViewController::registerNib() {
  if (pf::ui::NibRegistry::hasNib(kNibName)) return;
  pf::ui::NibRegistry::registerNib(kNibName, [](pf::ui::ViewController& owner) -> Ref<pf::ui::View> {
    auto view = pf::ui::View::viewWithFrame(pf::Screen::mainScreen()
                                                ? pf::Screen::mainScreen()->bounds()
                                                : pf::makeRect(0, 0, 320, 568));
    view->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                              pf::ui::ViewAutoresizingFlexibleHeight);
    auto* writer = dynamic_cast<QVWriteNoteViewController*>(&owner);
    if (!writer) return view;
    const double width = view->bounds().width() - 2 * kMargin;
    auto passage = pf::ui::Label::labelWithFrame(pf::makeRect(kMargin, 20, width, 50));
    passage->setNumberOfLines(0);
    writer->setContentView(passage);
    // The two small labels split one row, 145 points each on a screen 320 wide. Their y of 300 is
    // a starting value; viewDidLayoutSubviews moves them to the lower edge of the box.
    auto autoSave = pf::ui::Label::labelWithFrame(pf::makeRect(kMargin, 300, width / 2, 24));
    autoSave->setTextColor(hex(kPassageText));
    writer->setAutoSaveLabel(autoSave);
    auto left = pf::ui::Label::labelWithFrame(pf::makeRect(kMargin + width / 2, 300, width / 2, 24));
    left->setTextAlignment(pf::gfx::TextAlignment::Right);
    left->setTextColor(hex(kPassageText));
    writer->setLeftWordsLabel(left);
    view->addSubview(passage);
    view->addSubview(autoSave);
    view->addSubview(left);
    return view;
  });
}

Ref<QVWriteNoteViewController> QVWriteNoteViewController::writerWithNavigationController(
    Ref<pf::ui::NavigationController>* navigation) {
  // Both registrations come before the initialisation below, which relies on the nib's name and
  // the navigation controller's class name.
  registerNib();
  // The navigation controller is made by class name.
  registerFrameClasses();
  auto writer = std::make_shared<QVWriteNoteViewController>();
  if (!UIViewController_Helper::initWithNavigationController_withNibName_bundle(writer, navigation,
                                                                               kNibName, nullptr)) {
    return nullptr;
  }
  return writer;
}

void QVWriteNoteViewController::loadView() {
  registerNib();
  QVBaseViewController::loadView();
}

void QVWriteNoteViewController::_initSubviews() {
  auto v = view();
  const double width = v->bounds().width() - 2 * kMargin;
  // Views are made just where none is present, so the passage label set by the nib is kept, and
  // the styling below applies either way.
  if (!noteView_) noteView_ = pf::make<QVNoteTextView>(&QVNoteTextView::initWithFrame, Rect{});
  if (!titleLabel_) {
    titleLabel_ = pf::ui::Label::labelWithFrame(Rect{});
    titleLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  }
  noteView_->setDelegate(self<QVWriteNoteViewController>());
  noteView_->setPlaceholderColor(pf::gfx::Color::colorWithWhite_alpha(2.0 / 3.0, 1));
  if (!contentView_) contentView_ = pf::ui::Label::labelWithFrame(Rect{});
  contentView_->setTextColor(hex(kPassageText));
  contentView_->setFrame(pf::makeRect(kMargin, 20, width, 50));
  contentView_->setBackgroundColor(hex(kBackground));
  contentView_->setTextAlignment(pf::gfx::TextAlignment::Left);
  contentView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleBottomMargin);
  contentView_->setFont(QVFont::systemFontOfSize(14));
  // Placed from the passage's frame, so that one has to be set first: 20 + 50 + 15 puts the box at
  // 85 until the layout pass.
  noteView_->setFrame(pf::makeRect(kMargin, contentView_->frame().maxY() + 15, width, kNoteBoxHeight));
  noteView_->setBackgroundColor(hex(kBoxBackground));
  noteView_->setTextColor(hex(kBoxText));
  noteView_->setFont(QVFont::systemFontOfSize(14));
  noteView_->layer()->setShadowColor(hex(kBoxShadow));
  noteView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleBottomMargin);

  auto barButton = [&](const char* title, pf::ui::Action action, bool background,
                       const char* image) {
    auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    button->setFrame(pf::makeRect(0, 0, 60, 27));
    if (background) {
      button->setBackgroundImage_forState(QVUtility::imageNamed(image), pf::ui::ControlStateNormal);
      button->titleLabel()->setFont(QVFont::systemFontOfSize(14));
    } else {
      button->setImage_forState(QVUtility::imageNamed(image), pf::ui::ControlStateNormal);
    }
    button->setTitle_forState(title, pf::ui::ControlStateNormal);
    button->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
    button->addTarget_action_forControlEvents(self(), action, pf::ui::ControlEventTouchUpInside);
    return pf::make<pf::ui::BarButtonItem>(&pf::ui::BarButtonItem::initWithCustomView, button);
  };
  if (!buttonItemBack_) {
    buttonItemBack_ = barButton("返回", pf::ui::Action(&QVWriteNoteViewController::_handleButtonItemBack),
                                false, "READER_TOP_BACK");
  }
  if (!buttonItemSave_) {
    buttonItemSave_ = barButton("保存", pf::ui::Action(&QVWriteNoteViewController::_handleButtonItemSave),
                                true, "IPHONE_TOP_PAY");
  }
}

void QVWriteNoteViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  _initSubviews();
  auto v = view();
  v->setBackgroundColor(hex(kBackground));
  navigationItem()->setLeftBarButtonItem(buttonItemBack_);
  navigationItem()->setRightBarButtonItem(buttonItemSave_);
  v->addSubview(contentView_);
  v->addSubview(noteView_);
  // The nib has supplied both labels and added them to the view. They are made here for a view
  // that came without them, and the superview check avoids adding them twice.
  if (!autoSaveLabel_) autoSaveLabel_ = pf::ui::Label::labelWithFrame(Rect{});
  if (!leftWordsLabel_) leftWordsLabel_ = pf::ui::Label::labelWithFrame(Rect{});
  if (!autoSaveLabel_->superview()) v->addSubview(autoSaveLabel_);
  if (!leftWordsLabel_->superview()) v->addSubview(leftWordsLabel_);
  autoSaveLabel_->setFont(QVFont::systemFontOfSize(13));
  leftWordsLabel_->setFont(QVFont::systemFontOfSize(13));
  contentView_->setText(content_);
  // The note goes into the box once: a later layout pass (a turn, the bars
  // changing) must not put it back over what the reader typed since.
  noteView_->setText(note_);
  pf::NotificationCenter::defaultCenter()->addObserver(
      self<QVWriteNoteViewController>(), &QVWriteNoteViewController::applicationDidEnterBackground,
      pf::Application::kDidEnterBackgroundNotification);
}

const Ref<pf::gfx::Image>& QVWriteNoteViewController::navigationBarImage() {
  if (!navigationBarImage_) {
    auto screen = pf::Screen::mainScreen();
    const double width = screen ? screen->bounds().width() : view()->bounds().width();
    navigationBarImage_ = pf::gfx::Image::imageWithColor_size(pf::gfx::Color::blackColor(),
                                                              pf::Size{width, kBarHeight});
  }
  return navigationBarImage_;
}

void QVWriteNoteViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) {
    nav->navigationBar()->setBackgroundImage_forBarMetrics(navigationBarImage(),
                                                           pf::ui::BarMetrics::Default);
  }
  if (auto app = pf::Application::sharedApplication()) app->setStatusBarHidden(true);
}

void QVWriteNoteViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  // The keyboard opens at once.
  noteView_->becomeFirstResponder();
}

// leave() has set left_ by the time its dismissal gets here, so a note stored by a button is not
// stored again, and one the reader gave up after a failure is not tried once more.
void QVWriteNoteViewController::viewWillDisappear(bool animated) {
  QVBaseViewController::viewWillDisappear(animated);
  // Closed by anything but its own buttons (the reader going away under it):
  // what was typed is stored all the same.
  if (!left_) saveNote();
  if (auto app = pf::Application::sharedApplication()) app->setStatusBarHidden(lastStatusBarHidden());
}

QVWriteNoteViewController::~QVWriteNoteViewController() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

void QVWriteNoteViewController::applicationDidEnterBackground(const pf::Notification&) {
  // The system may end an app in the background without further notice, so the text is stored now.
  // lastStored_ keeps a later leave with the same text from writing again.
  if (!left_ && isViewLoaded() && view()->window()) saveNote();
}

void QVWriteNoteViewController::viewDidLayoutSubviews() {
  QVBaseViewController::viewDidLayoutSubviews();
  auto v = view();
  double top = UIViewController_Helper::isInterectedWithNavigationBar(*this) ? kBarHeight : 0;
  auto app = pf::Application::sharedApplication();
  if (UIViewController_Helper::isInterectedWithStatusBar(*this) && app && !app->isStatusBarHidden()) {
    top += kStatusBarHeight;
  }
  const double width = v->bounds().width() - 2 * kMargin;
  // The text has to be in the label before it is measured. A height of 1e6 sets no practical
  // bound, so the passage gets room for all its wrapped lines.
  contentView_->setText(content_);
  const pf::Size fitted = contentView_->sizeThatFits(pf::Size{width, 1e6});
  Rect passage = contentView_->frame();
  passage.origin.y = top + 20;
  passage.size.height = fitted.height;
  contentView_->setFrame(passage);
  Rect box = noteView_->frame();
  // The views are stacked from the top down. With no bars and a passage 34 high, the passage is at
  // 20, the box at 20 + 34 + 20 = 74 and, the box being 220 high, the two labels at 294.
  box.origin.y = passage.maxY() + 20;
  noteView_->setFrame(box);
  autoSaveLabel_->setText(kAutoSave);
  for (const auto& label : {autoSaveLabel_, leftWordsLabel_}) {
    Rect r = label->frame();
    r.origin.y = box.maxY();
    label->setFrame(r);
  }
  _updateLeftWordsLabel();
  noteView_->setPlaceholder(kPlaceholder);
  titleLabel_->setText(kTitle);
  titleLabel_->setFont(QVFont::systemFontOfSize(17));
  titleLabel_->setTextColor(pf::gfx::Color::whiteColor());
  titleLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  titleLabel_->setFrame(pf::makeRect(0, 0, v->bounds().width(), kBarHeight));
  navigationItem()->setTitleView(titleLabel_);
}

void QVWriteNoteViewController::touchesBegan_withEvent(const std::vector<pf::ui::Touch>& touches,
                                                       const pf::ui::Event& event) {
  if (noteView_ && noteView_->isFirstResponder()) noteView_->resignFirstResponder();
  QVBaseViewController::touchesBegan_withEvent(touches, event);
}

// ---------------------------------------------------------------------------
// The text box

int QVWriteNoteViewController::leftWordsNumber() const {
  const size_t length = noteView_ ? noteView_->text().length() : 0;
  // Lengths are unsigned, so the comparison comes before the subtraction: three units over the
  // limit gives 0, not a huge wrapped number.
  return length >= kMaxLength ? 0 : static_cast<int>(kMaxLength - length);
}

void QVWriteNoteViewController::_updateLeftWordsLabel() {
  if (leftWordsLabel_) leftWordsLabel_->setText(pf::format("剩余%d字", leftWordsNumber()));
  if (noteView_) noteView_->updatePlaceHolder();
}

void QVWriteNoteViewController::textViewDidChange(pf::ui::TextView&) { _updateLeftWordsLabel(); }

std::optional<bool> QVWriteNoteViewController::textView_shouldChangeTextInRange_replacementText(
    pf::ui::TextView&, pf::ui::TextRange range, const pf::String& replacement) {
  if (replacement.isEmpty()) return true;
  // Tests where the replaced range ends, not how long the replacement is. With a limit of 1000, an
  // insertion at 1001 passes and one at 1002 is refused. A paste can therefore exceed the limit
  // for a while; the text is cut when editing ends and again when it is stored.
  return range.location + range.length <= kMaxLength + 1;
}

void QVWriteNoteViewController::textViewDidEndEditing(pf::ui::TextView& view) {
  if (view.text().length() <= kMaxLength) return;
  view.setText(QVNoteCutToLength(view.text(), kMaxLength));
  _updateLeftWordsLabel();
  showTips(kCut);
}

// ---------------------------------------------------------------------------
// Leaving and storing

void QVWriteNoteViewController::leave() {
  // Set before the dismissal, which leads to viewWillDisappear; that would otherwise call saveNote
  // again.
  left_ = true;
  if (auto nav = navigationController()) {
    nav->dismissViewControllerAnimated_completion(true, nullptr);
  } else {
    dismissViewControllerAnimated_completion(true, nullptr);
  }
}

// Going back stores the note as well. If the store is refused, the first press stays on the screen
// with the tip, and the next one leaves without another try.
void QVWriteNoteViewController::_handleButtonItemBack(pf::Object*) {
  // After a refused store the reader may give the note up.
  if (saveFailed_ || saveNote()) leave();
}

void QVWriteNoteViewController::_handleButtonItemSave(pf::Object*) {
  if (saveNote()) leave();
}

pf::String QVWriteNoteViewController::noteTextToStore() const {
  // Before the view loads the text is still in note_. The cut is needed here too, because a store
  // can come while the reader is typing, before the end of editing has shortened the text.
  return QVNoteCutToLength(isViewLoaded() && noteView_ ? noteView_->text() : note_, kMaxLength);
}

bool QVWriteNoteViewController::saveNote() {
  const pf::String noteText = noteTextToStore();
  // The same text again neither writes nor tells the delegate, for example when the app went to
  // the background just before Save.
  if (lastStored_ && *lastStored_ == noteText) return true;
  // A new note stored on the way to the background and then finished by the reader takes the
  // second path first and the first one afterwards, so it stays one mark.
  Ref<QVBookMark> stored = editNote_ ? storeEdit(noteText) : storeNew(noteText);
  if (!stored) {
    pf::logWarning(kLog, "the note of book %@ was not stored: %@", bookId_,
                   QVDatabaseManager::getUsingDBHelper()->lastError());
    saveFailed_ = true;
    if (isViewLoaded() && view()->window()) showTips(kSaveFailed);
    return false;
  }
  lastStored_ = noteText;
  // From now on the row is this editor's to change.
  if (!editNote_) editNote_ = stored;
  if (auto d = delegate_.lock()) d->didSaveNote(stored);
  return true;
}

Ref<QVBookMark> QVWriteNoteViewController::storeEdit(const pf::String& noteText) {
  // The edit is made on a copy: when the store is refused the mark keeps
  // the values its row still has, so that a retry finds the row again.
  auto edited = editNote_->copy();
  // Read before applyEdit, which may turn a note into an underline or back, while the row still
  // has the old type.
  const int32_t oldType = edited->type();
  applyEdit(*edited, noteText);
  auto helper = QVDatabaseManager::getUsingDBHelper();
  // The check and the write share one lock, so no other user of that lock can change the row
  // between them. A row that is gone or has another type by now refuses the edit.
  const bool ok = helper->withLock([&] {
    auto row = QVBookMarkDatabaseManager::markAtKeyOf(*edited);
    if (!row || row->type() != oldType) return false;
    return QVMarkWriter::write({QVMarkWriter::Change::save(*edited)});
  });
  QVNavigation::saveClickAction("editNote");
  if (!ok) return nullptr;
  // editNote_ takes the new values now that the row has them. It is still the same object, so
  // whoever holds it sees the edit.
  copyInto(*editNote_, *edited);
  return editNote_;
}

Ref<QVBookMark> QVWriteNoteViewController::storeNew(const pf::String& noteText) {
  // Without a usable selection there is no place to mark: null makes saveNote report a failure,
  // and no row has been touched.
  if (selectedHandles_.empty()) return nullptr;
  const auto& first = selectedHandles_.front();
  const auto& last = selectedHandles_.back();
  if (!first || !last || !first->location() || !last->location()) return nullptr;
  // The chapter comes from the page of the first handle, also when the selection ends on another
  // page.
  const auto& page = first->location()->page();
  const auto outline = page ? page->outline() : nullptr;
  if (!outline) return nullptr;

  auto mark = pf::make<QVBookMark>();
  // The range runs from the start of the first handle to the end of the last: handles covering 10
  // to 12 and 18 to 20 give 10 to 20. A single handle serves as both.
  mark->setElementStartIndex(static_cast<int32_t>(first->location()->startIndex()));
  mark->setElementEndIndex(static_cast<int32_t>(last->location()->endIndex()));
  mark->setBookId(bookId_);
  mark->setChapterIndex(static_cast<int32_t>(outline->outlineIndex()));
  mark->setChapterName(outline->text());
  mark->setNoteText(noteText);
  mark->setType(noteText.isEmpty() ? QVBookMark::kTypeUnderline : QVBookMark::kTypeNote);
  mark->setText(QVNoteCutToLength(content_, kMaxLength));
  mark->setAddTime(now());
  mark->setModifyTime(mark->addTime());

  auto helper = QVDatabaseManager::getUsingDBHelper();
  return helper->withLock([&]() -> Ref<QVBookMark> {
    auto row = QVBookMarkDatabaseManager::markAtKeyOf(*mark);
    if (!row) return QVMarkWriter::write({QVMarkWriter::Change::save(*mark)}) ? mark : nullptr;
    // The place is marked already: never replace a bookmark's row, and keep
    // the identity of a note or underline the server may know.
    if (!isNoteOrUnderline(row->type())) return nullptr;
    const bool waitingForDeletion = row->statusForSync() == QVBookMark::kSyncDeleted;
    // Asking for a plain underline where a live note or underline stands writes nothing and
    // returns that row, so an empty text does not wipe the note in it.
    if (!waitingForDeletion && noteText.isEmpty()) return row;
    // A row waiting for deletion is brought back. If the server knows it, it has to be sent as
    // changed; if not, the 0 clears the deletion, which applyEdit would leave in place for such a
    // row.
    if (waitingForDeletion) {
      row->setStatusForSync(row->cloudModifyTime() > 0 ? QVBookMark::kSyncChanged : 0);
    }
    // The row that was found gets the edit and is written, not the mark built above, so its own
    // passage, chapter and add time stay.
    applyEdit(*row, noteText);
    return QVMarkWriter::write({QVMarkWriter::Change::save(*row)}) ? row : nullptr;
  });
}

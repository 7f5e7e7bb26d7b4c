/*
 * Fills a side-panel table with one book's marks, either its bookmarks or its notes, and lets the
 * user jump to, share or delete them. When the view is about to appear the marks are read from the
 * database, given a chapter name and page number by the delegate and cut into sections, from which
 * the table callbacks then answer. A long press stores the row's path and opens the edit menu,
 * whose actions find their mark through that path. The same marks stand in bookmarks_ and in the
 * groups, so both must change together, before the table is told. Book, list kind and delegate
 * belong set before the first load; without a delegate the rows still show, but jumping, sharing
 * and deleting do nothing.
 */
#include "reader/marks/qv_bookmark_view_controller.h"

#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "model/qv_mark_writer.h"
#include "platform/core/logger.h"
#include "platform/net/image_cache.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/ui/menu_controller.h"
#include "reader/marks/qv_bookmark_cell.h"
#include "reader/marks/qv_panel_table_view.h"

using pf::gfx::Color;
using pf::ui::IndexPath;
using pf::ui::Label;
using pf::ui::MenuController;
using pf::ui::View;

namespace {

constexpr const char* kLog = "QVBookmarkViewController";

// White 2/3 is about 170 of 255 in each channel; used for the hint text in night mode.
pf::Ref<Color> lightGrayColor() { return Color::colorWithWhite_alpha(2.0 / 3.0, 1); }

// Keeps a looked-up chapter name in the mark's row. Only that column is
// written: the sync manager may have changed the row since the list read it
// (upload time, sync state), and writing the list's whole copy back would
// undo that. A row that is gone by now stays gone.
bool saveChapterNameOfMark(const QVBookMark& mark) {
  return QVMarkWriter::write({QVMarkWriter::Change::setChapterName(mark)});
}

}  // namespace

// -- Section header.

bool QVBookmarkSectionHeaderView::initWithFrame(const pf::Rect& frame) {
  if (!View::initWithFrame(frame)) return false;
  setBackgroundColor(Color::clearColor());
  // The parts are laid out from the initial bounds and follow later resizing through their masks.
  // At 270 by 50 the title gets x 20, width 250 and height 49, and the line takes the last point
  // at y 49.
  const pf::Rect b = bounds();
  backgroundView_ = View::viewWithFrame(b);
  backgroundView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                       pf::ui::ViewAutoresizingFlexibleHeight);
  // Added first, so it lies beneath the title and the line.
  addSubview(backgroundView_);
  titleLabel_ = Label::labelWithFrame(pf::makeRect(20, 0, b.width() - 20, b.height() - 1));
  titleLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                   pf::ui::ViewAutoresizingFlexibleHeight);
  titleLabel_->setBackgroundColor(Color::clearColor());
  titleLabel_->setFont(QVFont::systemFontOfSize(18));
  titleLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  addSubview(titleLabel_);
  // The flexible top margin keeps the line one point high and at the bottom edge when the header's
  // height changes.
  bottomLine_ = View::viewWithFrame(pf::makeRect(0, b.height() - 1, b.width(), 1));
  bottomLine_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                   pf::ui::ViewAutoresizingFlexibleTopMargin);
  addSubview(bottomLine_);
  return true;
}

// -- The list.

QVBookmarkViewController::~QVBookmarkViewController() {
  // Drops whatever registration is left, for a controller destroyed without a viewWillDisappear
  // before it.
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

void QVBookmarkViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  auto v = view();
  QVPreparePanelPageView(*v);
  const pf::Rect b = v->bounds();
  auto me = self<QVBookmarkViewController>();
  // Leaves 25 points free on each side: a view 320 wide gets a table 270 wide. The table receives
  // this controller only as weak references, so it does not keep its owner alive.
  tableView_ = QVMakePanelTableView(pf::makeRect(25, 0, b.width() - 50, b.height()),
                                    pf::Weak<pf::ui::TableViewDataSource>(me),
                                    pf::Weak<pf::ui::TableViewDelegate>(me),
                                    pf::Weak<pf::ui::GestureRecognizerDelegate>(me));
  tableView_->setDelaysContentTouches(false);
  // Must precede the first reload, since tableView_cellForRowAtIndexPath dequeues by this
  // identifier and makes no cell itself.
  tableView_->registerCellClass<QVBookmarkCell>(kCellIdentifier);
  v->addSubview(tableView_);

  longPress_ = pf::ui::makeRecognizer<pf::ui::LongPressGestureRecognizer>(
      me, pf::ui::Action(&QVBookmarkViewController::longPressDetected));
  longPress_->setDelegate(pf::Weak<pf::ui::GestureRecognizerDelegate>(me));
  // The recognizer sits on the controller's view and not on the table, which is why
  // longPressDetected converts between the two coordinate systems.
  v->addGestureRecognizer(longPress_);
  // Scrolling waits until the long press has failed, so a finger held on a row opens the menu
  // instead of dragging the list.
  tableView_->panGestureRecognizer()->requireGestureRecognizerToFail(longPress_);
}

// Reloads on each appearance, so marks added or removed while the list was off screen are picked
// up.
void QVBookmarkViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  reloadData();
  auto center = pf::NotificationCenter::defaultCenter();
  // Removing before adding keeps a single registration even if the view appears twice with no
  // disappearance between; a double one would run menuControllerDidHide twice per hide.
  center->removeObserver(this, pf::ui::MenuControllerDidHideMenuNotification);
  center->addObserver(self<QVBookmarkViewController>(),
                      &QVBookmarkViewController::menuControllerDidHide,
                      pf::ui::MenuControllerDidHideMenuNotification);
}

void QVBookmarkViewController::viewWillDisappear(bool animated) {
  QVBaseViewController::viewWillDisappear(animated);
  pf::NotificationCenter::defaultCenter()->removeObserver(
      this, pf::ui::MenuControllerDidHideMenuNotification);
}

// The headers' bottom lines take this colour too, by way of the table's separatorColor.
pf::Ref<Color> QVBookmarkViewController::separatorColor() const {
  return Color::colorWithHex(isNightMode_ ? 0x797979 : 0xe5e4e2);
}

// The order matters: loadDatas must finish before the table reloads, because the table callbacks
// read bookmarkGroups_, and the separator colour must be set before then because headers copy it
// when they are built.
void QVBookmarkViewController::reloadData() {
  view();  // the table and the empty view live in it
  // The path indexes groups that are about to be rebuilt; kept, it could name a different mark.
  selectedIndexPath_.reset();
  if (isMenuControllerVisible_) MenuController::sharedMenuController()->setMenuVisible_animated(false, true);
  loadDatas();
  tableView_->setSeparatorColor(separatorColor());
  tableView_->reloadData();
  checkIfDatasEmpty();
}

// Rebuilds both lists from the database without touching the table, so a caller must reload the
// table afterwards, as reloadData does. The query is synchronous and blocks the main thread while
// it runs.
void QVBookmarkViewController::loadDatas() {
  bookmarkGroups_.clear();
  const std::string bookId = book_ ? book_->bookId().utf8() : std::string();
  const auto list =
      isNoteList_ ? QVBookMarkDatabaseManager::notesForBook_orderBy_includeDeleted(
                        bookId, QVBookMarkDatabaseManager::kOrderPosition, false)
                  : QVBookMarkDatabaseManager::bookmarksForBook_orderBy_includeDeleted(
                        bookId, QVBookMarkDatabaseManager::kOrderPosition, false);
  if (!list) pf::logWarning(kLog, "marks of book %@ could not be read", bookId);
  // A failed read ends up as an empty list, so the user sees the empty view; only the warning
  // tells the two apart.
  bookmarks_ = list.value_or(std::vector<pf::Ref<QVBookMark>>{});

  // Locked once, so the delegate stays alive for the whole loop and all marks get their answers
  // from the same one.
  auto delegate = bookmarkOperationDelegate_.lock();
  for (const auto& mark : bookmarks_) {
    // Only a mark without a name is looked up, and a name found is saved so that later loads skip
    // the look-up. An empty answer is not saved and is asked for again next time.
    if (delegate && mark->chapterName().isEmpty()) {
      const pf::String name = delegate->chapterNameForBookMark(mark).value_or(pf::String());
      mark->setChapterName(name);
      // A failed save is harmless to this list, which uses the name already set on the mark.
      if (!name.isEmpty() && !saveChapterNameOfMark(*mark)) {
        pf::logWarning(kLog, "chapter name of a mark could not be kept");
      }
    }
    const int32_t page = delegate ? delegate->pageNumForBookMark(mark) : 0;
    // Zero and negative answers both become 0; a plain cast would turn -1 into 4294967295.
    mark->setPageNum(page > 0 ? static_cast<uint32_t>(page) : 0);
    const bool listed =
        !delegate || delegate->isChapterShowInCategoryList(mark->chapterIndex()).value_or(true);

    // Compares with the last group only, so sections come out right only while the query returns
    // marks in chapter order. With marks in chapters 3, 3, 4, 5 and chapter 4 not listed, the
    // result is a section for 3 with three marks and one for 5 with one. A group keeps the index
    // and name of its first mark, and an unlisted chapter opens its own section when nothing
    // stands before it.
    if (!bookmarkGroups_.empty() &&
        (bookmarkGroups_.back()->chapterIndex() == mark->chapterIndex() || !listed)) {
      bookmarkGroups_.back()->bookMarks().push_back(mark);
    } else {
      auto group = pf::make<QVBookMarkGroup>();
      group->setChapterIndex(mark->chapterIndex());
      group->setChapterName(mark->chapterName());
      group->bookMarks().push_back(mark);
      bookmarkGroups_.push_back(group);
    }
  }
}

// Judges by the flat list, so menuActionDelete has to erase the mark there as well as in its
// group. Table and empty view are shown in turn, never both.
void QVBookmarkViewController::checkIfDatasEmpty() {
  const bool empty = bookmarks_.empty();
  if (tableView_) tableView_->setHidden(empty);
  setEmptyTipViewVisible(empty);
}

// The view is built when it is first to be shown; hiding one that was never made does nothing.
// Picture and texts are chosen from isNoteList_ at that moment and not changed later, whereas the
// colours are set again on each call that gets past the build, so night mode is followed.
void QVBookmarkViewController::setEmptyTipViewVisible(bool visible) {
  if (!emptyTipView_) {
    if (!visible) return;
    auto v = view();
    const double width = v->bounds().width();
    emptyTipView_ = View::viewWithFrame(pf::makeRect(0, 85, width, 200));
    emptyTipView_->setBackgroundColor(Color::clearColor());
    emptyTipView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);

    emptyImageView_ = pf::ui::ImageView::imageViewWithImage(
        QVUtility::getImage(isNoteList_ ? "READER_NOTES_EMPTY" : "READER_BOOKMARK_EMPTY"));
    // Centred at the present width, for example x 95 in a view 320 wide; the two flexible side
    // margins keep it centred afterwards.
    emptyImageView_->setFrame(pf::makeRect((width - 130) / 2, 0, 130, 130));
    emptyImageView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                                         pf::ui::ViewAutoresizingFlexibleRightMargin);
    emptyImageView_->setContentMode(pf::ui::ContentMode::Center);
    emptyTipView_->addSubview(emptyImageView_);

    auto makeLabel = [&](double y, double fontSize, const char* text) {
      auto label = Label::labelWithFrame(pf::makeRect(0, y, width, 20));
      label->setBackgroundColor(Color::clearColor());
      label->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
      label->setFont(QVFont::systemFontOfSize(fontSize));
      label->setTextAlignment(pf::gfx::TextAlignment::Center);
      label->setText(pf::String(text));
      emptyTipView_->addSubview(label);
      return label;
    };
    // Stacks the parts by their frames: the picture ends at 130, the title runs from 145 to 165
    // and the hint from 175 to 195, within the container's height of 200. A larger gap or font box
    // needs a taller container.
    emptyTitleLabel_ = makeLabel(emptyImageView_->frame().maxY() + 15, 18,
                                 isNoteList_ ? kNotesEmptyTitle : kBookmarksEmptyTitle);
    emptyHintLabel_ = makeLabel(emptyTitleLabel_->frame().maxY() + 10, 16,
                                isNoteList_ ? kNotesEmptyHint : kBookmarksEmptyHint);
    v->addSubview(emptyTipView_);
  }
  emptyTitleLabel_->setTextColor(isNightMode_ ? Color::whiteColor() : Color::blackColor());
  emptyHintLabel_->setTextColor(isNightMode_ ? lightGrayColor() : Color::colorWithHex(0x696864));
  emptyTipView_->setHidden(!visible);
}

pf::Ref<QVBookMarkGroup> QVBookmarkViewController::bookmarkGroupForSection(int64_t section) const {
  // The size is cast to a signed type so that the comparison stays signed; a negative section
  // would otherwise be converted to a huge unsigned number.
  if (section < 0 || section >= static_cast<int64_t>(bookmarkGroups_.size())) return nullptr;
  return bookmarkGroups_[static_cast<size_t>(section)];
}

// Null when either the section or the row is out of range. A stale path that is still in range
// returns whichever mark now stands there, so paths must not outlive a change to the groups.
pf::Ref<QVBookMark> QVBookmarkViewController::bookmarkForIndexPath(const IndexPath& path) const {
  auto group = bookmarkGroupForSection(path.section);
  if (!group || path.row < 0 || path.row >= static_cast<int64_t>(group->bookMarks().size())) {
    return nullptr;
  }
  return group->bookMarks()[static_cast<size_t>(path.row)];
}

// -- Table.

std::optional<int64_t> QVBookmarkViewController::numberOfSectionsInTableView(pf::ui::TableView&) {
  return static_cast<int64_t>(bookmarkGroups_.size());
}

int64_t QVBookmarkViewController::tableView_numberOfRowsInSection(pf::ui::TableView&,
                                                                  int64_t section) {
  auto group = bookmarkGroupForSection(section);
  return group ? static_cast<int64_t>(group->bookMarks().size()) : 0;
}

pf::Ref<pf::ui::TableViewCell> QVBookmarkViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<QVBookmarkCell>(
      table.dequeueReusableCellWithIdentifier_forIndexPath(kCellIdentifier, path));
  if (!cell) return nullptr;
  cell->configCellWithBookmark_nightMode(bookmarkForIndexPath(path), isNightMode_);
  // No highlight on touch: a tap leads straight to the jump and leaves no selected look behind.
  cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  return cell;
}

// Worked out from the texts alone, without a cell. A mark without note text gives 80; a note whose
// text measures 40 high gives 80 + 20 + 15 + 40 = 155.
std::optional<double> QVBookmarkViewController::tableView_heightForRowAtIndexPath(
    pf::ui::TableView&, const IndexPath& path) {
  auto mark = bookmarkForIndexPath(path);
  if (!mark) return QVBookmarkCell::kPlainHeight;
  return QVBookmarkCell::cellHeightWithContent_noteText(mark->text(), mark->noteText());
}

std::optional<double> QVBookmarkViewController::tableView_heightForHeaderInSection(
    pf::ui::TableView&, int64_t section) {
  auto group = bookmarkGroupForSection(section);
  // An unnamed chapter gets no header space. The test must match the one in
  // tableView_viewForHeaderInSection, or a gap without a header, or a header without room, would
  // appear.
  return group && !group->chapterName().isEmpty() ? kHeaderHeight : 0.0;
}

// A small pool: a header without a superview counts as free. One just returned stays free until it
// is added to a view, so a second call before that yields the same object. headerViews_ holds
// strong references, which keeps headers alive after the table drops them, and the pool only
// grows.
pf::Ref<View> QVBookmarkViewController::dequeueHeaderView() {
  for (const auto& header : headerViews_) {
    if (header->superview() == nullptr) return header;
  }
  auto header = pf::make<QVBookmarkSectionHeaderView>(
      &QVBookmarkSectionHeaderView::initWithFrame,
      pf::makeRect(0, 0, tableView_ ? tableView_->bounds().width() : 270, kHeaderHeight));
  headerViews_.push_back(header);
  return header;
}

pf::Ref<View> QVBookmarkViewController::tableView_viewForHeaderInSection(pf::ui::TableView& table,
                                                                        int64_t section) {
  auto group = bookmarkGroupForSection(section);
  if (!group || group->chapterName().isEmpty()) return nullptr;
  // The static cast relies on dequeueHeaderView putting nothing but QVBookmarkSectionHeaderView
  // objects in the pool. The header may have served another section or colour mode, so text and
  // colours are all set anew below.
  auto header = std::static_pointer_cast<QVBookmarkSectionHeaderView>(dequeueHeaderView());
  // The panel's own colour, so rows passing under a sticking header hide.
  ViewController* panel = parentViewController();
  // Asking isViewLoaded first avoids loading the parent's view just to read a colour; without a
  // loaded parent the colour passed is null.
  header->backgroundView()->setBackgroundColor(
      panel != nullptr && panel->isViewLoaded() ? panel->view()->backgroundColor() : nullptr);
  header->titleLabel()->setText(group->chapterName());
  header->titleLabel()->setTextColor(isNightMode_ ? Color::whiteColor()
                                                  : Color::colorWithHex(0x323232));
  header->bottomLine()->setBackgroundColor(table.separatorColor());
  return header;
}

void QVBookmarkViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                                 const IndexPath& path) {
  table.deselectRowAtIndexPath_animated(path, true);
  // While the edit menu counts as open a tap on a row does not jump.
  if (isMenuControllerVisible_) return;
  auto delegate = bookmarkOperationDelegate_.lock();
  auto mark = bookmarkForIndexPath(path);
  if (delegate && mark) delegate->gotoPageWithBookMark(mark);
}

// -- Edit menu.

bool QVBookmarkViewController::canPerformAction_withSender(const pf::ui::Action& action,
                                                           pf::Object*) const {
  // Accepts just the list's own three actions, which keeps other commands out of the menu. Share
  // is accepted for bookmarks too; showMenuFromRect is what leaves it out there.
  return action == pf::ui::Action(&QVBookmarkViewController::menuActionGoto) ||
         action == pf::ui::Action(&QVBookmarkViewController::menuActionShare) ||
         action == pf::ui::Action(&QVBookmarkViewController::menuActionDelete);
}

void QVBookmarkViewController::longPressDetected(pf::ui::LongPressGestureRecognizer* recognizer) {
  // A long press goes on reporting states after Began as the finger moves and lifts; acting on
  // Began alone opens the menu once per press.
  if (recognizer == nullptr || !tableView_ ||
      recognizer->state() != pf::ui::GestureRecognizerState::Began) {
    return;
  }
  const auto path = tableView_->indexPathForRowAtPoint(recognizer->locationInView(tableView_.get()));
  // A press on a header or on blank space hits no row and opens nothing.
  if (!path) return;
  // Stored before the menu opens, because the menu actions take no argument and learn their row
  // only from here.
  selectedIndexPath_ = path;
  const pf::Rect row =
      tableView_->convertRect_toView(tableView_->rectForRowAtIndexPath(*path), view().get());
  showMenuFromRect(row);
}

void QVBookmarkViewController::showMenuFromRect(const pf::Rect& rect) {
  // The menu sends its actions to the first responder, so without this they would not reach this
  // controller.
  becomeFirstResponder();
  auto menu = MenuController::sharedMenuController();
  std::vector<pf::Ref<pf::ui::MenuItem>> items{pf::ui::MenuItem::itemWithTitle_action(
      pf::String(kMenuGoto), pf::ui::Action(&QVBookmarkViewController::menuActionGoto))};
  if (isNoteList_) {
    items.push_back(pf::ui::MenuItem::itemWithTitle_action(
        pf::String(kMenuShare), pf::ui::Action(&QVBookmarkViewController::menuActionShare)));
  }
  items.push_back(pf::ui::MenuItem::itemWithTitle_action(
      pf::String(kMenuDelete), pf::ui::Action(&QVBookmarkViewController::menuActionDelete)));
  menu->setMenuItems(items);
  // A point at the row's centre.
  const pf::Rect target = pf::makeRect(rect.minX() + rect.width() / 2,
                                       rect.minY() + rect.height() / 2, 0, 0);
  // The rectangle has no size, so the menu points at the middle of the row: a row at (25, 100) of
  // size 270 by 80 gives the point (160, 140).
  menu->setTargetRect_inView(target, view());
  menu->setArrowDirection(pf::ui::MenuControllerArrowDirection::Default);
  menu->setMenuVisible_animated(true, true);
  // Only hiding is observed, so showing is recorded by hand. While set, the flag stops row taps
  // from jumping and makes reloadData close the menu.
  isMenuControllerVisible_ = true;
}

void QVBookmarkViewController::menuControllerDidHide(const pf::Notification&) {
  // The menu hides before the chosen item's action runs; the action still
  // needs the row, so the menu state is dropped once this turn is over.
  pf::Weak<QVBookmarkViewController> weak = self<QVBookmarkViewController>();
  // The weak reference lets the controller go away before the block runs.
  pf::DispatchQueue::main()->async([weak] {
    auto me = weak.lock();
    // If another long press has opened the menu again by now, the stored path belongs to that new
    // menu and must stay.
    if (!me || pf::ui::MenuController::sharedMenuController()->isMenuVisible()) return;
    me->selectedIndexPath_.reset();
    me->isMenuControllerVisible_ = false;
  });
}

// Leaves the stored path alone; menuControllerDidHide clears it.
void QVBookmarkViewController::menuActionGoto() {
  auto delegate = bookmarkOperationDelegate_.lock();
  auto mark = selectedIndexPath_ ? bookmarkForIndexPath(*selectedIndexPath_) : nullptr;
  if (delegate && mark) delegate->gotoPageWithBookMark(mark);
}

// Collects only the fields that have a value, so a missing key means the book or mark has nothing
// there.
void QVBookmarkViewController::menuActionShare() {
  auto delegate = bookmarkOperationDelegate_.lock();
  auto mark = selectedIndexPath_ ? bookmarkForIndexPath(*selectedIndexPath_) : nullptr;
  if (!delegate || !mark) return;
  pf::Dictionary content;
  if (book_) {
    if (!book_->name().isEmpty()) content.set("bookName", book_->name());
    if (!book_->bookId().isEmpty()) content.set("productId", book_->bookId());
    if (!book_->desc().isEmpty()) content.set("bookDesc", book_->desc());
    const pf::String& cover = book_->cover();
    pf::Ref<pf::gfx::Image> image;
    // A cover starting with "http" is looked up in the image cache and any other non-empty one is
    // taken as an image name. If neither gives an image, the share goes out without one.
    if (cover.hasPrefix("http")) {
      image = pf::net::ImageCache::shared()->imageFromCache(cover.utf8());
    } else if (!cover.isEmpty()) {
      image = QVUtility::getImage(cover.utf8());
    }
    if (image) content.set("shareImage", pf::Value(image));
  }
  if (!mark->text().isEmpty()) content.set("content", mark->text());
  const bool hasNote = !mark->noteText().isEmpty();
  if (hasNote) content.set("bookNote", mark->noteText());
  // The note text decides the source: marked text with a note is shared as a note, marked text
  // alone as an underline.
  delegate->shareWithContent_source(content, hasNote ? QVReaderShareProtocol::kSourceNote
                                                     : QVReaderShareProtocol::kSourceUnderline);
}

void QVBookmarkViewController::menuActionDelete() {
  auto delegate = bookmarkOperationDelegate_.lock();
  if (!delegate || !selectedIndexPath_) return;
  const IndexPath path = *selectedIndexPath_;
  // Group and mark are held by reference-counted pointers, so both outlive their removal from the
  // lists below; marks refers into the group, and the delegate is still handed the mark at the
  // end.
  auto group = bookmarkGroupForSection(path.section);
  auto mark = bookmarkForIndexPath(path);
  if (!group || !mark) return;
  if (!QVBookMarkDatabaseManager::deleteBookmark(mark)) {
    pf::logWarning(kLog, "a mark could not be deleted");
  }
  auto& marks = group->bookMarks();
  marks.erase(marks.begin() + path.row);
  // Erases by pointer: the group and the flat list share the same mark object.
  std::erase(bookmarks_, mark);
  // After the erase the old path would name the next mark in the section.
  selectedIndexPath_.reset();
  // The groups are changed first, so the row and section counts the table asks for agree with the
  // deletion it is told of.
  if (!marks.empty()) {
    tableView_->deleteRowsAtIndexPaths_withRowAnimation({path},
                                                        pf::ui::TableViewRowAnimation::Automatic);
  } else {
    // The last mark takes its section with it, since an empty group would leave a bare header.
    // Deleting row 0 of a one-mark section 2 erases group 2 and table section 2, and later
    // sections move up by one.
    bookmarkGroups_.erase(bookmarkGroups_.begin() + path.section);
    tableView_->deleteSections_withRowAnimation({path.section},
                                                pf::ui::TableViewRowAnimation::Automatic);
  }
  // Told last, when lists and table agree again, so a delegate that looks at this list sees it
  // without the mark.
  delegate->didDeleteBookMark(mark);
  checkIfDatasEmpty();
}

// -- Gestures.

std::optional<bool> QVBookmarkViewController::gestureRecognizerShouldBegin(
    pf::ui::GestureRecognizer& recognizer) {
  // Only the table's own pan is judged here; one that is not mostly vertical does not start a
  // scroll and is left to other recognizers.
  if (tableView_ && &recognizer == tableView_->panGestureRecognizer().get()) {
    return QVPanMovesMostlyVertically(recognizer);
  }
  return std::nullopt;
}

std::optional<bool> QVBookmarkViewController::gestureRecognizer_shouldReceiveTouch(
    pf::ui::GestureRecognizer& recognizer, const pf::ui::Touch&) {
  // The long press takes touches wherever they land in the view; longPressDetected sorts out those
  // that miss a row.
  if (&recognizer == longPress_.get()) return true;
  return std::nullopt;
}

std::optional<bool>
QVBookmarkViewController::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
    pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer&) {
  // Lets the long press run beside other recognizers, so that one recognizing first does not
  // cancel it. The table's pan still waits for it because of the failure requirement set in
  // viewDidLoad.
  if (&recognizer == longPress_.get()) return true;
  return std::nullopt;
}

/*
 * Shows the trace of one book: a progress circle on top and below it a timeline of its bookmarks,
 * notes, underlines, day rows and milestones. Before each appearance the marks are read from the
 * database, sorted and turned into one flat row list, notesAndBookmarks_, on which the table
 * methods work. A row's class decides its cell identifier, and the identifier decides the cell's
 * class and height, so these must change together. Taps and the long-press menu store the chosen
 * row in selectedBookMark_, which the jump and share actions read.
 */
#include "personal/qv_book_trace_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/frame/qv_navigation_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/core/format.h"
#include "platform/net/image_cache.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/application.h"
#include "platform/system/screen.h"
#include "platform/ui/window.h"
#include "reader/controller/qv_pdf_content_controller.h"
#include "ui/qv_text_colors.h"

using pf::makeRect;
using pf::gfx::Color;

namespace {

// One reuse identifier for each kind of row. They must differ, because a reused cell is found by
// its identifier and configure expects the cell class that belongs to the row.
constexpr const char* kMarkIdentifier = "tcmark";
constexpr const char* kNoteIdentifier = "tcnote";
constexpr const char* kUnderlineIdentifier = "tcundl";
constexpr const char* kNoneIdentifier = "tcnone";
constexpr const char* kBeginIdentifier = "tcbe";
constexpr const char* kEndIdentifier = "tcend";
constexpr const char* kDayIdentifier = "tcsumm";
constexpr const char* kDefaultCoverKey = "IPHONE_BOOKSHELF_DEFAULT";
constexpr double kBarHeight = 44;

pf::Ref<Color> rgb(int r, int g, int b) { return Color::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1); }
pf::Ref<Color> headerBackground() { return rgb(236, 236, 236); }
pf::Ref<Color> rowBackground() { return rgb(244, 243, 237); }

double nowSince1970() { return pf::Date::now().timeIntervalSince1970(); }

// QVTimelineEndGroup is also a QVTraceNotesGroup, so this test has to come before the one for day
// groups; in the other order a finish row would be treated as a day.
bool isFinishRow(const pf::Ref<pf::Object>& row) { return dynamic_cast<const QVTimelineEndGroup*>(row.get()) != nullptr; }

}  // namespace

pf::Ref<QVBookTraceViewController> QVBookTraceViewController::traceViewControllerWithBook_navigationController(
    const pf::Ref<QVEBook>& book, pf::Ref<pf::ui::NavigationController>* navigationController) {
  // Made bare: the helper runs its initialiser.
  auto screen = std::make_shared<QVBookTraceViewController>();
  // The helper also fills navigationController, through which the caller presents the screen. When
  // it fails, the caller gets null and the book is not set.
  if (!UIViewController_Helper::initWithNavigationController_withNibName_bundle(screen, navigationController, "",
                                                                                nullptr)) {
    return nullptr;
  }
  // The book has to be set before the screen appears, since viewWillAppear builds the rows from
  // it.
  screen->setBook(book);
  return screen;
}

// ---------------------------------------------------------------------------
// Life cycle

void QVBookTraceViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  // The subviews come first: the long-press recogniser is attached to the table that _initSubviews
  // makes.
  _initSubviews();
  _initGestures();
}

void QVBookTraceViewController::_initSubviews() {
  titleLabel_ = pf::ui::Label::labelWithFrame(makeRect(0, 0, 160, 40));
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  titleLabel_->setBackgroundColor(Color::clearColor());
  titleLabel_->setFont(QVFont::systemFontOfSize(16));

  auto back = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  back->setFrame(makeRect(0, 0, 60, 44));
  back->setImage_forState(QVUtility::imageNamed("READER_TOP_BACK"), pf::ui::ControlStateNormal);
  back->setTitleColor_forState(Color::whiteColor(), pf::ui::ControlStateNormal);
  back->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVBookTraceViewController::_handleBackButtonItem),
                                          pf::ui::ControlEventTouchUpInside);
  buttonItemBack_ = pf::make<pf::ui::BarButtonItem>(&pf::ui::BarButtonItem::initWithCustomView, back);

  circleProgress_ = QVTraceCircleProgressView::circle();
  auto& header = sectionViewForProgress();
  // Puts the circle's top edge 20 points below the header's top, centred across it: a circle 180
  // high gets its centre at 20 + 90 = 110.
  circleProgress_->setCenter(pf::Point{header->bounds().width() / 2, 20 + circleProgress_->bounds().height() / 2});
  header->addSubview(circleProgress_);
  // The write button belongs to the circle view, but its tap is handled here, where the book's id
  // is known.
  circleProgress_->writeButton()->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVBookTraceViewController::_handleWriteComment), pf::ui::ControlEventTouchUpInside);

  table_ = pf::make<pf::ui::TableView>(&pf::ui::TableView::initWithFrame_style, view()->bounds(),
                                       pf::ui::TableViewStyle::Plain);
  table_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  table_->setBackgroundColor(rowBackground());
  table_->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  table_->setShowsVerticalScrollIndicator(false);
  table_->setShowsHorizontalScrollIndicator(false);
  table_->setDataSource(self<QVBookTraceViewController>());
  table_->setDelegate(self<QVBookTraceViewController>());
  view()->addSubview(table_);
}

void QVBookTraceViewController::_initGestures() {
  longPress_ = pf::ui::makeRecognizer<pf::ui::LongPressGestureRecognizer>(
      self(), pf::ui::Action(&QVBookTraceViewController::handleLongPress));
  table_->addGestureRecognizer(longPress_);
}

// Made on first use and kept, so that the circle added to it survives table reloads. The returned
// reference is to the member itself, which is why viewWillAppear may use the member directly after
// calling this.
const pf::Ref<pf::ui::View>& QVBookTraceViewController::sectionViewForProgress() {
  if (!sectionViewForProgress_) {
    const double width = QVScreenBoundsForOrientation().width();
    sectionViewForProgress_ = pf::ui::View::viewWithFrame(makeRect(0, 0, width, kProgressHeaderHeight));
  }
  sectionViewForProgress_->setBackgroundColor(headerBackground());
  return sectionViewForProgress_;
}

const pf::Ref<QVTraceTimelineHeader>& QVBookTraceViewController::sectionViewForTimeline() {
  if (!sectionViewForTimeline_) {
    sectionViewForTimeline_ = QVTraceTimelineHeader::sectionHeader();
    sectionViewForTimeline_->setFrame(makeRect(0, 0, QVScreenBoundsForOrientation().width(), kTimelineHeaderHeight));
  }
  return sectionViewForTimeline_;
}

// The plain black picture is made once, in the width of that moment and the height of the
// navigation bar, and used again at later appearances.
const pf::Ref<pf::gfx::Image>& QVBookTraceViewController::navigationBarImage() {
  if (!navigationBarImage_) {
    navigationBarImage_ = pf::gfx::Image::imageWithColor_size(
        Color::blackColor(), pf::Size{QVScreenBoundsForOrientation().width(), QVNavigationBarHeight()});
  }
  return navigationBarImage_;
}

void QVBookTraceViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) {
    nav->navigationBar()->setBackgroundImage_forBarMetrics(navigationBarImage(), pf::ui::BarMetrics::Default);
  }
  navigationItem()->setLeftBarButtonItem(buttonItemBack_);
  if (!QVUtility::iOS_7_0()) {
    pf::ui::setStatusBarStyle(pf::ui::StatusBarStyle::Default);
  }
  titleLabel_->setText(kTitle);
  navigationItem()->setTitleView(titleLabel_);
  view()->setBackgroundColor(headerBackground());
  // The header view is kept between appearances, so its width is brought up to date here in case
  // the orientation has changed since it was made.
  pf::Rect header = sectionViewForProgress()->frame();
  header.size.width = QVScreenBoundsForOrientation().width();
  sectionViewForProgress_->setFrame(header);
  // Read again at each appearance, so that marks changed meanwhile show up; the table is reloaded
  // after the rows are replaced, as its row count comes from them.
  _loadNotesAndBookmarks();
  table_->reloadData();
  // Once the finish animation has been played, the circle is already full when the screen comes
  // in, instead of filling up after it.
  if (book_ && book_->hasPlayedFinishAnimation()) circleProgress_->setProgress(1.0f);
  circleProgress_->setBook(book_);
}

void QVBookTraceViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  if (!book_) return;
  const bool finished = book_->readingFinished();
  // A damaged progress that is not a number counts as nothing read.
  const float read = book_->readProgress() >= 0 ? book_->readProgress() : 0.0f;
  // Raises a small progress to kLeastProgress, so that a book just begun still shows a piece of
  // the ring. A finished book shows 1 whatever its stored progress says.
  circleProgress_->setProgress(finished ? 1.0f : std::max(read, kLeastProgress));
  // Until the flag is set, the animation plays at each appearance. It is set the first time a
  // finished book is shown, and written to the database so that it holds for later visits too.
  if (!book_->hasPlayedFinishAnimation()) {
    circleProgress_->playAnimation();
    if (finished) {
      book_->setHasPlayedFinishAnimation(1);
      QVDatabaseManager::defaultManager()->updateModelWithModelObject(book_);
    }
  }
}

void QVBookTraceViewController::viewDidLayoutSubviews() {
  QVBaseViewController::viewDidLayoutSubviews();
  // Adds up only the bars that really overlap the view. With the navigation bar and a status bar
  // of 20 points the table starts at 44 + 20 = 64, and in a view 568 high it gets the remaining
  // 504.
  double top = UIViewController_Helper::isInterectedWithNavigationBar(*this) ? kBarHeight : 0;
  if (UIViewController_Helper::isInterectedWithStatusBar(*this)) {
    if (auto app = pf::Application::sharedApplication()) top += app->statusBarFrame().height();
  }
  pf::Rect frame = table_->frame();
  frame.origin.y = top;
  frame.size.height = view()->bounds().height() - top;
  table_->setFrame(frame);
}

// ---------------------------------------------------------------------------
// Rows

void QVBookTraceViewController::_loadNotesAndBookmarks() {
  std::vector<pf::Ref<QVBookMark>> marks;
  if (book_) {
    // Asks for all marks of the book, notes and bookmarks alike. If the query gives no list, marks
    // stays empty and the rows are built without any.
    auto list = QVBookMarkDatabaseManager::allBookmarksAndNotesForBook_orderBy(
        book_->bookId().utf8(), QVBookMarkDatabaseManager::kOrderPositionStartDown);
    if (list) marks = std::move(*list);
  }
  // The query orders by position in the book, but the rows are built from the order made here, so
  // the sort must come before QVTraceRowsForMarks.
  QVTraceSortMarks(marks);
  notesAndBookmarks_ = book_ ? QVTraceRowsForMarks(*book_, marks, nowSince1970()) : QVTraceRows{};
}

// Takes each mark that is not a bookmark, so underlines count as notes in the header's total. Day
// rows are passed over, which keeps the marks in their groups from being counted twice.
std::vector<pf::Ref<QVBookMark>> QVBookTraceViewController::_notes() const {
  std::vector<pf::Ref<QVBookMark>> notes;
  for (const auto& row : notesAndBookmarks_) {
    if (auto mark = pf::cast<QVBookMark>(row); mark && mark->type() != QVBookMark::kTypeBookmark) notes.push_back(mark);
  }
  return notes;
}

std::vector<pf::Ref<QVBookMark>> QVBookTraceViewController::_bookMarks() const {
  std::vector<pf::Ref<QVBookMark>> marks;
  for (const auto& row : notesAndBookmarks_) {
    if (auto mark = pf::cast<QVBookMark>(row); mark && mark->type() == QVBookMark::kTypeBookmark) marks.push_back(mark);
  }
  return marks;
}

std::string QVBookTraceViewController::_cellIdentifierByNoteOrMark(const QVBookMark& mark) {
  switch (mark.type()) {
    case QVBookMark::kTypeBookmark:
      return kMarkIdentifier;
    case QVBookMark::kTypeNote:
      return kNoteIdentifier;
    case QVBookMark::kTypeUnderline:
      return kUnderlineIdentifier;
    default:
      return kNoneIdentifier;
  }
}

// Other sections and rows outside the list get the plain identifier, so a stale index path ends in
// an empty cell and not in a read past the end.
std::string QVBookTraceViewController::_cellIdentifierByIndexPath(const pf::ui::IndexPath& path) const {
  if (path.section != 1 || path.row < 0 || size_t(path.row) >= notesAndBookmarks_.size()) return kNoneIdentifier;
  const pf::Ref<pf::Object>& row = notesAndBookmarks_[size_t(path.row)];
  if (auto mark = pf::cast<QVBookMark>(row)) return _cellIdentifierByNoteOrMark(*mark);
  if (pf::cast<QVTraceMilestoneModel>(row)) return kBeginIdentifier;
  if (isFinishRow(row)) return kEndIdentifier;
  if (pf::cast<QVTraceNotesGroup>(row)) return kDayIdentifier;
  return kNoneIdentifier;
}

// Gives kTypeNone for the begin, finish and day rows as well as for unknown identifiers;
// _loadCellByIdentifier then tells those apart by the identifier itself.
int QVBookTraceViewController::_typeWithIdentifier(const std::string& identifier) {
  if (identifier == kMarkIdentifier) return QVTraceTimelineContentCell::kTypeBookmark;
  if (identifier == kNoteIdentifier) return QVTraceTimelineContentCell::kTypeNote;
  if (identifier == kUnderlineIdentifier) return QVTraceTimelineContentCell::kTypeUnderline;
  return QVTraceTimelineContentCell::kTypeNone;
}

pf::Ref<pf::gfx::Image> QVBookTraceViewController::_iconImageWithTraceContentType(int type) {
  switch (type) {
    case QVTraceTimelineContentCell::kTypeBookmark:
      return QVUtility::imageNamed("TRACE_FOOT_ICON02");
    case QVTraceTimelineContentCell::kTypeNote:
      return QVUtility::imageNamed("TRACE_FOOT_ICON03");
    case QVTraceTimelineContentCell::kTypeUnderline:
      return QVUtility::imageNamed("TRACE_FOOT_ICON01");
    default:
      return nullptr;
  }
}

pf::Ref<pf::ui::TableViewCell> QVBookTraceViewController::_loadCellByIdentifier(const std::string& identifier) const {
  pf::Ref<pf::ui::TableViewCell> cell;
  const int type = _typeWithIdentifier(identifier);
  if (type != QVTraceTimelineContentCell::kTypeNone) {
    auto content = QVTraceTimelineContentCell::cellWithReuseIdentifier(identifier);
    // Set once, when the cell is made. It stays right on reuse because each content type has its
    // own identifier, and configure picks the icon by it.
    if (content) content->setContentType(type);
    cell = content;
  } else if (identifier == kBeginIdentifier || identifier == kEndIdentifier) {
    cell = QVTraceTimelineBeginEndCell::cellWithReuseIdentifier(identifier, identifier == kEndIdentifier);
  } else if (identifier == kDayIdentifier) {
    cell = QVTraceTimelineHeader::dayRowWithReuseIdentifier(identifier);
  } else {
    cell = pf::ui::TableViewCell::cellWithStyle(pf::ui::TableViewCellStyle::Default, identifier);
  }
  if (cell) cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  return cell;
}

// Section 0 has no rows, just the header with the progress circle; the whole timeline is section
// 1.
int64_t QVBookTraceViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t section) {
  return section == 1 ? int64_t(notesAndBookmarks_.size()) : 0;
}

pf::Ref<pf::ui::TableViewCell> QVBookTraceViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  const std::string identifier = _cellIdentifierByIndexPath(path);
  auto cell = table.dequeueReusableCellWithIdentifier(identifier);
  // Colours that are the same for each row are set when a cell is made. What depends on the row is
  // set in configure, which runs for reused cells too.
  if (!cell) {
    cell = _loadCellByIdentifier(identifier);
    cell->contentView()->setBackgroundColor(Color::clearColor());
    cell->setBackgroundColor(rowBackground());
  }
  configure(*cell, path);
  return cell;
}

// Fills a cell by the class of its row. Each branch first checks that the cell is of the matching
// class and leaves it untouched if not.
void QVBookTraceViewController::configure(pf::ui::TableViewCell& cell, const pf::ui::IndexPath& path) {
  if (path.row < 0 || size_t(path.row) >= notesAndBookmarks_.size()) return;
  const pf::Ref<pf::Object>& row = notesAndBookmarks_[size_t(path.row)];
  // The start and finish rows' words in the teal's darker shade, to read over
  // the timeline's cream.
  const auto beginColor = pf::gfx::Color::colorWithHex(kQVTealTextHex);
  if (auto mark = pf::cast<QVBookMark>(row)) {
    auto* content = dynamic_cast<QVTraceTimelineContentCell*>(&cell);
    if (!content) return;
    // The reader's own words come before the passage: a note shows its text, while an underline
    // without one shows the marked passage.
    content->contentLabel()->setText(mark->noteText().isEmpty() ? mark->text() : mark->noteText());
    content->icon()->setImage(_iconImageWithTraceContentType(content->contentType()));
    content->contentLabel()->setFont(QVFont::systemFontOfSize(12));
  } else if (auto milestone = pf::cast<QVTraceMilestoneModel>(row)) {
    auto* begin = dynamic_cast<QVTraceTimelineBeginEndCell*>(&cell);
    if (!begin) return;
    begin->stringLabel()->setFont(QVFont::systemFontOfSize(14));
    begin->stringLabel()->setText(milestone->text());
    begin->stringLabel()->setTextColor(beginColor);
    if (milestone->type() == QVTraceMilestoneModel::kTypeBegin) {
      begin->beginIcon()->setImage(QVUtility::imageNamed("TRACE_FOOT_START"));
    } else {
      begin->endIcon()->setImage(QVUtility::imageNamed("TRACE_FOOT_END"));
    }
    // A book with a finish time counts as having marks even when the milestone reports none.
    begin->setHasMarks(milestone->hasMarks() || (book_ && book_->readFinishedTime() != 0));
    begin->updateCell();
  } else if (isFinishRow(row)) {
    auto* end = dynamic_cast<QVTraceTimelineBeginEndCell*>(&cell);
    if (!end) return;
    end->stringLabel()->setFont(QVFont::systemFontOfSize(14));
    end->stringLabel()->setText(pf::cast<QVTraceNotesGroup>(row)->text());
    end->stringLabel()->setTextColor(beginColor);
    // The first row has nothing above it to be joined to, so its upper line is hidden; it must be
    // shown again in other places, as the cell may be a reused one.
    end->upperLine()->setHidden(path.row == 0);
    end->layer()->setMasksToBounds(true);
    end->endIcon()->setImage(QVUtility::imageNamed("TRACE_FOOT_BALL"));
  } else if (auto group = pf::cast<QVTraceNotesGroup>(row)) {
    auto* day = dynamic_cast<QVTraceTimelineHeader*>(&cell);
    if (!day) return;
    day->icon()->setImage(QVUtility::imageNamed("TRACE_FOOT_BALL"));
    const auto countColor = QVColorFromHexString(std::string("#323232"));
    for (const auto& label : {day->noteNumberLabel(), day->bookmarkNumberLabel()}) {
      label->setFont(QVFont::systemFontOfSize(14));
      label->setTextColor(countColor);
    }
    day->setHasFinished(group->hasFinished());
    // Like the finished flag above, this is set before updateCell, so that the update works with
    // this row's values and not those of the cell's former row.
    day->setHasRowAbove(path.row > 0);
    day->updateCell();
    const auto last = group->lastObject();
    // The day row takes its date from the last mark of the group; a group without one falls back
    // to time 0. Month and day are written without leading zeros, so the fifth of March reads
    // 3月5日.
    const QVTraceDay date = QVTraceDayOf(last ? last->addTime() : 0);
    if (day->dateLabel()) day->dateLabel()->setText(pf::format("%u月%u日", date.month, date.day));
    day->noteNumberLabel()->setText(pf::format("%d", int(group->notes().size())));
    day->bookmarkNumberLabel()->setText(pf::format("%d", int(group->marks().size())));
    day->setNeedsLayout();
  }
}

// Works from the same identifier as the cells, so height and cell class agree. Rows of no known
// kind get the height of a mark.
std::optional<double> QVBookTraceViewController::tableView_heightForRowAtIndexPath(pf::ui::TableView&,
                                                                                  const pf::ui::IndexPath& path) {
  const std::string identifier = _cellIdentifierByIndexPath(path);
  if (identifier == kBeginIdentifier) return kBeginRowHeight;
  if (identifier == kEndIdentifier || identifier == kDayIdentifier) return kDayRowHeight;
  return kMarkRowHeight;
}

std::optional<double> QVBookTraceViewController::tableView_heightForHeaderInSection(pf::ui::TableView&,
                                                                                   int64_t section) {
  if (section == 0) return kProgressHeaderHeight;
  if (section == 1) return kTimelineHeaderHeight;
  return 0.0;
}

pf::Ref<pf::ui::View> QVBookTraceViewController::tableView_viewForHeaderInSection(pf::ui::TableView&,
                                                                                 int64_t section) {
  if (section == 0) return sectionViewForProgress();
  if (section != 1) return nullptr;
  auto& header = sectionViewForTimeline();
  header->setBackgroundColor(headerBackground());
  // These are the totals of the whole book, counted from the rows at each call, while a day row
  // shows the numbers of its own group.
  header->noteNumberLabel()->setText(pf::format("%u", unsigned(_notes().size())));
  header->bookmarkNumberLabel()->setText(pf::format("%u", unsigned(_bookMarks().size())));
  header->setNeedsLayout();
  return header;
}

void QVBookTraceViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView&, const pf::ui::IndexPath& path) {
  if (path.section != 1 || path.row < 0 || size_t(path.row) >= notesAndBookmarks_.size()) return;
  // Stored for any kind of row, but only a mark leads to a jump; on a milestone or day row the tap
  // has no further effect.
  selectedBookMark_ = notesAndBookmarks_[size_t(path.row)];
  if (pf::cast<QVBookMark>(selectedBookMark_)) jumpToSelected();
}

// ---------------------------------------------------------------------------
// Actions

void QVBookTraceViewController::close() {
  // Inside a navigation controller it is the whole stack that was presented, so the stack is
  // dismissed and not just this screen.
  if (auto nav = navigationController()) {
    nav->dismissViewControllerAnimated_completion(true, nullptr);
  } else {
    dismissViewControllerAnimated_completion(true, nullptr);
  }
}

void QVBookTraceViewController::jumpToSelected() {
  auto mark = pf::cast<QVBookMark>(selectedBookMark_);
  if (!mark) return;
  // The reader does the jump itself: it gets the mark under kJumpKey. The notification goes out
  // before the screen starts to close.
  pf::NotificationCenter::defaultCenter()->postNotificationName(
      NOTIFICATION_JUMP_WITH_BOOKMARK, nullptr, pf::Dictionary{{kJumpKey, pf::Value(mark)}});
  close();
}

void QVBookTraceViewController::_handleBackButtonItem(pf::ui::Button*) { close(); }

void QVBookTraceViewController::_handleMenuItemJump(pf::Object*) { jumpToSelected(); }

// Allows just the two actions of the long-press menu, which keeps standard entries such as copy
// out of it.
bool QVBookTraceViewController::canPerformAction_withSender(const pf::ui::Action& action, pf::Object*) const {
  return action == pf::ui::Action(&QVBookTraceViewController::_handleMenuItemShare) ||
         action == pf::ui::Action(&QVBookTraceViewController::_handleMenuItemJump);
}

void QVBookTraceViewController::handleLongPress(pf::ui::LongPressGestureRecognizer* recognizer) {
  // One long press reports several states; acting on the first alone opens the menu once for each
  // press.
  if (!recognizer || recognizer->state() != pf::ui::GestureRecognizerState::Began) return;
  const auto path = table_->indexPathForRowAtPoint(recognizer->locationInView(table_.get()));
  if (!path || path->section != 1 || path->row < 0 || size_t(path->row) >= notesAndBookmarks_.size()) return;
  auto mark = pf::cast<QVBookMark>(notesAndBookmarks_[size_t(path->row)]);
  // Bookmarks have no passage of their own to share.
  if (!mark || mark->type() == QVBookMark::kTypeBookmark) return;
  if (!shareMenuItem_) {
    shareMenuItem_ = pf::ui::MenuItem::itemWithTitle_action(
        pf::String(kShareTitle), pf::ui::Action(&QVBookTraceViewController::_handleMenuItemShare));
  }
  if (!jumpMenuItem_) {
    jumpMenuItem_ = pf::ui::MenuItem::itemWithTitle_action(
        pf::String(kJumpTitle), pf::ui::Action(&QVBookTraceViewController::_handleMenuItemJump));
  }
  // The menu's actions are not told which row was pressed, so the mark is stored before the menu
  // opens.
  selectedBookMark_ = mark;
  // The menu sends its actions to the first responder and asks it which are allowed, so this
  // screen must take that role before the menu is shown.
  becomeFirstResponder();
  auto menu = pf::ui::MenuController::sharedMenuController();
  menu->setMenuItems({shareMenuItem_, jumpMenuItem_});
  // The rectangle is in the table's coordinates, so the table has to be passed along as the view
  // it refers to.
  menu->setTargetRect_inView(table_->rectForRowAtIndexPath(*path), table_);
  menu->setMenuVisible_animated(true, true);
}

// Collects what a share needs from the book and the selected mark. Empty texts are left out, so a
// missing key means there was nothing to give. An underline without a remark gives content but no
// bookNote, and its source is kSharePassage; with a remark it has both, and the source is
// kShareNote.
pf::Dictionary QVBookTraceViewController::shareDictionary(int* source) const {
  pf::Dictionary dic;
  auto put = [&dic](const char* key, const pf::String& value) {
    if (!value.isEmpty()) dic.set(key, pf::Value(value));
  };
  if (book_) {
    put("bookName", book_->name());
    put("productId", book_->bookId());
    put("bookDesc", book_->desc());
    const std::string cover = book_->cover().utf8();
    pf::Ref<pf::gfx::Image> image;
    // Tests whether the address starts with http, which takes in https too. Other covers are names
    // of local images, and an empty one stands for the default cover.
    if (cover.rfind("http", 0) == 0) {
      // Only what was fetched before: sharing does not wait for a download.
      image = pf::net::ImageCache::shared()->imageFromCache(cover);
    } else {
      image = QVUtility::getImage(cover.empty() ? kDefaultCoverKey : cover);
    }
    if (image) dic.set("shareImage", pf::Value(image));
  }
  bool note = false;
  if (auto mark = pf::cast<QVBookMark>(selectedBookMark_)) {
    put("content", mark->text());
    note = !mark->noteText().isEmpty();
    put("bookNote", mark->noteText());
  }
  if (source) *source = note ? kShareNote : kSharePassage;
  return dic;
}

void QVBookTraceViewController::_handleMenuItemShare(pf::Object*) {
  int source = kSharePassage;
  const pf::Dictionary dic = shareDictionary(&source);
  shareWithContent_source(dic, source);
}

// Hands over a copy of the content and keeps the share view in shareView_, with this screen as its
// delegate.
void QVBookTraceViewController::shareWithContent_source(const pf::Dictionary& content, int source) {
  shareView_ = QVNavigation::openShareThirdPlatViewWithDic_delegate_from(content.mutableCopy(), self(), source);
}

void QVBookTraceViewController::_handleWriteComment(pf::ui::Button*) {
  // The review needs the book's id, so without a book the button does nothing; nothing is
  // presented either when no composer could be opened.
  if (!book_) return;
  auto composer = QVNavigation::openSendBookReviewsWithProductId_from(book_->bookId().utf8(), kReviewSource);
  if (composer) presentViewController_animated_completion(composer, true, nullptr);
}

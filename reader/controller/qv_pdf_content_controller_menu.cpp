// The page controller's selection menu: the menus of a new selection and of
// a stored note or underline, where they show, and their actions (copy,
// delete, share, note, underline, dictionary) with the marks they store and
// the click records they leave.
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "app/frame/qv_navigation_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_neighbour_services.h"
#include "platform/core/logger.h"
#include "platform/net/image_cache.h"
#include "platform/system/pasteboard.h"
#include "reader/controller/qv_pdf_content_controller.h"
#include "reader/marks/qv_reader_share_protocol.h"
#include "reader/selection/qv_page_selection.h"

using pf::Rect;
using pf::Ref;
using Direction = pf::ui::MenuControllerArrowDirection;

namespace {

// A passage taller than this gets the menu at its middle.
constexpr double kTallPassage = 200;
// Room the menu needs above or below a passage.
constexpr double kMenuRoom = 80;
// Height of the target rectangle when the menu goes above or below a passage. It replaces the
// passage's own height, so the arrow meets one edge however many lines are selected.
constexpr double kTargetHeight = 40;
// How far the target is raised above the passage's top when the passage ends near the bottom of
// the page view.
constexpr double kAboveTop = 20;

const char* const kCopied = "已复制到剪贴板";

}  // namespace

// ---------------------------------------------------------------------------
// The two menus

void QVPDFContentController::makeMenuItems() {
  using C = QVPDFContentController;
  // Each item is built once and kept in its field, and both menus reuse it. The callers already
  // hold menuLock_, which is not recursive, so it must not be taken again in here.
  auto item = [](const char* title, void (C::*action)(pf::Object*)) {
    return pf::ui::MenuItem::itemWithTitle_action(title, pf::ui::Action(action));
  };
  if (!menuItemAddLine_) menuItemAddLine_ = item("划线", &C::_handleMenuItemAddLine);
  if (!menuItemNote_) menuItemNote_ = item("笔记", &C::_handleMenuItemNote);
  if (!menuItemShare_) menuItemShare_ = item("分享", &C::_handleMenuItemShare);
  if (!menuItemCopy_) menuItemCopy_ = item("复制", &C::_handleMenuItemCopy);
  if (!menuItemDictionary_) menuItemDictionary_ = item("字典", &C::_handleMenuItemDictionary);
  if (!menuItemDelete_) menuItemDelete_ = item("删除", &C::_handleMenuItemDelete);
}

// Fills the one shared menu controller with the items for a new selection. This replaces whatever
// editNoteMenu put there, so ask for the menu right before showing it.
Ref<pf::ui::MenuController> QVPDFContentController::menuController() {
  std::lock_guard<std::mutex> guard(menuLock_);
  makeMenuItems();
  auto menu = pf::ui::MenuController::sharedMenuController();
  menu->setMenuItems({menuItemAddLine_, menuItemNote_, menuItemShare_, menuItemCopy_,
                      menuItemDictionary_});
  return menu;
}

Ref<pf::ui::MenuController> QVPDFContentController::editNoteMenu() {
  std::lock_guard<std::mutex> guard(menuLock_);
  makeMenuItems();
  auto menu = pf::ui::MenuController::sharedMenuController();
  menu->setMenuItems({menuItemDelete_, menuItemNote_, menuItemShare_, menuItemCopy_});
  return menu;
}

// Does nothing on an ending page or before the page has its selection mask. The controller becomes
// first responder before the menu is shown, because the menu shows from it and its items' actions
// are this class's methods.
void QVPDFContentController::showAddNoteMenuControllerInRect(const Rect& rect) {
  auto pv = currentPageView();
  if (!pv || !pv->selectionMaskView()) return;
  becomeFirstResponder();
  _showSelectionMenu_inAera_onView(menuController(), rect, pv->selectionMaskView());
}

// Only places the menu. The mark must already be in note_, because the actions read it from there
// and fall back to the live selection when it is null.
void QVPDFContentController::showEditNoteMenuControllerInRect(const Rect& rect) {
  auto pv = currentPageView();
  if (!pv || !pv->selectionMaskView()) return;
  becomeFirstResponder();
  _showSelectionMenu_inAera_onView(editNoteMenu(), rect, pv->selectionMaskView());
}

// Chooses the side by the passage's place in the view. In a view 600 high, a passage at y 30 and
// 40 high is under 80, so the menu goes below it with the target at y 70. One at y 300 gets the
// menu above, with the target at y 300. One at y 500 ends at 540, past 520, so its target is
// raised to y 480. The tall case is tested first and wins wherever the passage lies.
void QVPDFContentController::_showSelectionMenu_inAera_onView(
    const Ref<pf::ui::MenuController>& menu, const Rect& rect, const Ref<pf::ui::View>& view) {
  if (!menu || !view) return;
  const double x = rect.minX(), y = rect.minY(), w = rect.width(), h = rect.height();
  Rect target;
  Direction direction;
  if (h > kTallPassage) {
    direction = Direction::Default;
    target = pf::makeRect(x + w / 2, y + h / 2, w, h);
  } else if (y < kMenuRoom) {
    direction = Direction::Up;
    target = pf::makeRect(x + w / 2, y + h, w, kTargetHeight);
  } else {
    direction = Direction::Down;
    const bool nearBottom = y + h > view->bounds().maxY() - kMenuRoom;
    target = pf::makeRect(x + w / 2, nearBottom ? y - kAboveTop : y, w, kTargetHeight);
  }
  menu->setArrowDirection(direction);
  menu->setTargetRect_inView(target, view);
  menu->setMenuVisible_animated(true, true);
}

// Hides whichever of the two menus is up, since both live in the shared controller.
void QVPDFContentController::_hideSelectionMenu() {
  pf::ui::MenuController::sharedMenuController()->setMenuVisible_animated(false, true);
}

// ---------------------------------------------------------------------------
// Shared steps

void QVPDFContentController::cleanPages() {
  if (!contentScrollView_) return;
  // Only text pages: the next page may be the ending page.
  for (const auto& v : {contentScrollView_->curContentPageView(),
                        contentScrollView_->prevContentPageView(),
                        contentScrollView_->nextContentPageView()}) {
    // asPageView gives null for an empty slot or an ending page, and both are skipped.
    auto pv = asPageView(v);
    if (!pv) continue;
    pv->reloadNotesData();
    if (auto sel = QVPageSelection::forPageView(pv)) sel->clean();
  }
}

void QVPDFContentController::clearPresentation() {
  if (auto sel = QVPageSelection::forPageView(currentPageView())) {
    sel->clearSelectionPresentation();
  }
}

// Reads the live selection through its handles, so it must run before clearPresentation or
// cleanPages. The empty note text makes the result a plain underline unless the user writes
// something.
void QVPDFContentController::fillWriterForSelection(QVWriteNoteViewController& writer,
                                                    const pf::String& content) {
  writer.setContent(content);
  writer.setNote("");
  writer.setSelectedHandles(_sortedSelectionHandles({}));
  writer.setBookId(readBook_ ? readBook_->bookId() : pf::String());
}

Ref<QVWriteNoteViewController> QVPDFContentController::hiddenWriter(const pf::String& content) {
  auto writer = pf::make<QVWriteNoteViewController>(&QVWriteNoteViewController::init);
  if (!writer) return nullptr;
  fillWriterForSelection(*writer, content);
  // With the controller as delegate, a finished save comes back to didSaveNote, which redraws the
  // marks.
  writer->setDelegate(self<QVPDFContentController>());
  return writer;
}

void QVPDFContentController::presentWriterFor(const Ref<QVBookMark>& mark) {
  Ref<pf::ui::NavigationController> navigation;
  auto writer = QVWriteNoteViewController::writerWithNavigationController(&navigation);
  if (!writer || !navigation) return;
  writer->setDelegate(self<QVPDFContentController>());
  // A null mark means a new note: the writer is then filled from the selection. A stored mark
  // brings its own passage, note text and book id instead.
  writer->setEditNote(mark);
  if (mark) {
    writer->setContent(mark->text());
    writer->setNote(mark->noteText());
    writer->setBookId(mark->bookId());
  } else {
    fillWriterForSelection(*writer, _selectedString());
  }
  presentViewController_animated_completion(navigation, true, nullptr);
}

// ---------------------------------------------------------------------------
// Actions

void QVPDFContentController::_handleMenuItemCopy(pf::Object*) {
  // The text is taken before clearPresentation, since without a stored mark it comes from the
  // selection on screen.
  pf::Pasteboard::generalPasteboard()->setString(note_ ? note_->text().utf8() : _selectedString());
  showTips(kCopied);
  clearPresentation();
  QVNavigation::saveClickAction("copyInReading");
  cleanPages();
}

void QVPDFContentController::_handleMenuItemDelete(pf::Object*) {
  // The failure is logged while note_ is still set, because the message reads its book id. Without
  // a mark nothing is deleted, but the pages are still cleaned.
  if (note_ && !note_->markAsDelete()) {
    pf::logWarning("reader", "the mark of book %@ was not deleted", note_->bookId());
  }
  note_ = nullptr;
  cleanPages();
  clearPresentation();
  QVNavigation::saveClickAction("delNoteInReading");
}

void QVPDFContentController::_handleMenuItemShare(pf::Object*) {
  pf::Dictionary content;
  if (readBook_) {
    QVSetObjectForKeySafely(content, pf::Value(readBook_->name()), pf::Value("bookName"));
    QVSetObjectForKeySafely(content, pf::Value(readBook_->bookId()), pf::Value("productId"));
    QVSetObjectForKeySafely(content, pf::Value(readBook_->desc()), pf::Value("bookDesc"));
    const pf::String& cover = readBook_->cover();
    Ref<pf::gfx::Image> image;
    if (cover.hasPrefix("http")) {
      // A web cover is only looked up in the image cache, not fetched here. If it is not there,
      // the share goes out without a picture.
      image = pf::net::ImageCache::shared()->imageFromCache(cover.utf8());
    } else {
      image = QVUtility::getImage(cover.isEmpty() ? "BOOKCOVER_84X120" : cover.utf8());
    }
    if (image) content.set("shareImage", pf::Value(image));
  }
  const pf::String passage =
      note_ && !note_->text().isEmpty() ? note_->text() : pf::String(_selectedString());
  if (!passage.isEmpty()) content.set("content", pf::Value(passage));
  const bool hasNote = note_ && !note_->noteText().isEmpty();
  if (hasNote) content.set("bookNote", pf::Value(note_->noteText()));
  shareWithContent_source(content, hasNote ? QVReaderShareProtocol::kSourceNote
                                           : QVReaderShareProtocol::kSourceUnderline);
  // A shared selection is kept as an underline; a stored mark stays exactly
  // as it is (its note text must survive the share).
  Ref<QVWriteNoteViewController> writer = note_ ? nullptr : hiddenWriter(passage);
  // The hidden writer has to be made before this call, since it takes its passage and handles from
  // the selection; saving can then wait until the highlight is gone.
  clearPresentation();
  if (writer) writer->saveNote();
  if (auto sel = QVPageSelection::forPageView(currentPageView())) sel->clearAllTags();
  cleanPages();
}

void QVPDFContentController::_handleMenuItemNote(pf::Object*) {
  // The writer takes the selection before the highlight goes.
  presentWriterFor(note_);
  clearPresentation();
  QVNavigation::saveClickAction("doNoteInReading");
}

void QVPDFContentController::_handleMenuItemAddLine(pf::Object*) {
  // The writer is filled with an empty note, so saving it stores an underline. It must be made
  // while the selection still exists.
  if (auto writer = hiddenWriter(_selectedString())) writer->saveNote();
  clearPresentation();
  QVNavigation::saveClickAction("doLineInReading");
  cleanPages();
}

void QVPDFContentController::_handleMenuItemDictionary(pf::Object*) {
  const std::string term = _selectedString();
  // With nothing selected, no screen opens and no click is recorded; only the pages are cleaned.
  if (!term.empty()) {
    auto screen = qvDictionaryService()->referenceLibraryViewControllerWithTerm(term);
    auto navigation = screen ? pf::make<QVNavigationViewController>(
                                   &pf::ui::NavigationController::initWithRootViewController, screen)
                             : nullptr;
    if (navigation) {
      navigation->setNavigationBarHidden(true);
      presentViewController_animated_completion(navigation, true, nullptr);
    }
    note_ = nullptr;
    if (auto sel = QVPageSelection::forPageView(currentPageView())) sel->setTouchedTag(nullptr);
    clearPresentation();
    QVNavigation::saveClickAction("hitDictionary");
  }
  cleanPages();
}

// The mark passed in is not used, since the pages reload their marks themselves. The recorded hits
// are cleared first, so none from the old marks remain when the pages are redrawn.
void QVPDFContentController::didSaveNote(const Ref<QVBookMark>&) {
  // Cleaning the pages reloads and redraws their marks, the one on screen
  // first.
  QVSelectionHandlerMaster::sharedQVSelectionHandlerMaster()->clearHits();
  cleanPages();
}

/*
 * Builds the side panel: three tabs above a pager that holds the catalogue, the bookmarks and the
 * notes, and a handle that closes it. The three page controllers are made in init, so the book can
 * be passed on before any view exists. Tabs, pages and controllers are tied together by page
 * number alone. A tap on a tab and a swipe in the pager both update the selected type and the lit
 * tab, and the tap also moves the pager. The panel hands its night mode and its appearance on to
 * the pages.
 */
#include "reader/marks/qv_reader_left_view_controller.h"

#include <algorithm>
#include <cstdint>

#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "app/screens/qv_navigation.h"
#include "platform/gfx/bezier_path.h"
#include "platform/ui/menu_controller.h"

using pf::gfx::Color;
using pf::ui::Button;
using pf::ui::View;

namespace {

// Both arrays are indexed by page number, so their order must match that of viewControllers_ and
// the page constants.
constexpr const char* kTabTitles[] = {"目录", "书签", "笔记"};
constexpr const char* kTabImageKeys[] = {"READER_CATEGORY_CATEGORY", "READER_CATEGORY_BOOKMARK",
                                         "READER_CATEGORY_NOTE"};

}  // namespace

bool QVReaderLeftViewController::init() {
  if (!QVBaseViewController::init()) return false;
  categoryView_ = pf::make<QVReaderCategoryViewController>();
  bookmarkView_ = pf::make<QVBookmarkViewController>();
  noteView_ = pf::make<QVBookmarkViewController>();
  if (!categoryView_ || !bookmarkView_ || !noteView_) return false;
  // Bookmarks and notes use the same controller class, and this flag turns the second one into the
  // note list.
  noteView_->setIsNoteList(true);
  // The pager picks controllers by position here while selectedViewController picks them by page
  // constant, so the two orders must agree.
  viewControllers_ = {categoryView_, bookmarkView_, noteView_};
  return true;
}

// The pages need no null checks, because init fails unless all three were made.
void QVReaderLeftViewController::setBook(const pf::Ref<QVEBook>& book) {
  book_ = book;
  categoryView_->setBook(book);
  bookmarkView_->setBook(book);
  noteView_->setBook(book);
}

void QVReaderLeftViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  auto v = view();
  const pf::Rect b = v->bounds();
  auto me = self<QVReaderLeftViewController>();

  const auto& layer = v->layer();
  layer->setShadowColor(Color::blackColor());
  layer->setShadowOffset(pf::Size{3, 0});
  layer->setShadowOpacity(0.4);
  layer->setShadowRadius(5);

  // The tabs divide a fixed width of 320, not the panel's own: each is about 106.7 wide, with
  // centres near 53.3, 160 and 266.7.
  const double buttonWidth = 320.0 / 3;
  for (uint32_t page = 0; page < kPageCount; ++page) {
    auto button = Button::buttonWithType(pf::ui::ButtonType::Custom);
    button->setFrame(pf::makeRect(0, 0, buttonWidth, kTabHeight));
    button->setCenter(pf::Point{(page + 0.5) * buttonWidth, kTabHeight / 2});
    // The tag carries the page number, which topBtnClicked and resetBtnState read back.
    button->setTag(page);
    button->setTitle_forState(pf::String(kTabTitles[page]), pf::ui::ControlStateNormal);
    button->setBackgroundColor(Color::clearColor());
    button->titleLabel()->setFont(QVFont::systemFontOfSize(14));
    // Keeps two tabs from being pressed at the same time.
    button->setExclusiveTouch(true);
    button->setImageEdgeInsets(pf::EdgeInsets{-1, -2, 0, 0});
    button->setTitleEdgeInsets(pf::EdgeInsets{0, 2, 0, 0});
    button->addTarget_action_forControlEvents(
        me, pf::ui::Action(&QVReaderLeftViewController::topBtnClicked),
        pf::ui::ControlEventTouchUpInside);
    styleTabButton(*button, page);
    v->addSubview(button);
    topButtons_.push_back(button);
  }
  topButtons_[kPageCategory]->setSelected(true);

  // Separators stand between tabs, so there is one fewer than there are tabs and none follows the
  // last.
  for (uint32_t i = 0; i + 1 < kPageCount; ++i) {
    auto separator = View::viewWithFrame(
        pf::makeRect(topButtons_[i]->frame().maxX(), 10, 1, kTabHeight - 20));
    separator->setUserInteractionEnabled(false);
    separator->setBackgroundColor(Color::colorWithHex(isNightMode_ ? 0x797979 : 0xd3d2d0));
    v->addSubview(separator);
    topSeperaters_.push_back(separator);
  }

  auto line = View::viewWithFrame(pf::makeRect(0, 44, b.width(), 1));
  line->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
  line->setUserInteractionEnabled(false);
  line->setBackgroundColor(QVReaderPanelAccentColor());
  v->addSubview(line);

  // Containment is done in order: the controllers become children first, and are told that the
  // move is complete after the pager has joined the view.
  for (const auto& controller : viewControllers_) addChildViewController(controller);
  // Brings the pages up to the panel's present book and night mode before the pager can show them.
  for (const auto& list : {bookmarkView_, noteView_}) {
    list->setBook(book_);
    list->setIsNightMode(isNightMode_);
  }
  categoryView_->setBook(book_);
  categoryView_->setIsNightMode(isNightMode_);

  scrollview_ = pf::make<QVLazyScrollView>(&QVLazyScrollView::initWithFrame,
                                           pf::makeRect(0, kTabHeight, b.width(), b.height() - kTabHeight));
  scrollview_->setBackgroundColor(Color::clearColor());
  scrollview_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                   pf::ui::ViewAutoresizingFlexibleHeight);
  scrollview_->setDelaysContentTouches(false);
  scrollview_->setControlDelegate(pf::Weak<QVLazyScrollViewDelegate>(me));
  // The panel owns the pager and the pager keeps this function, so a strong reference would form a
  // cycle and neither would be freed. Once the panel is gone the function returns null.
  pf::Weak<QVReaderLeftViewController> weak = me;
  scrollview_->setDataSource([weak](uint32_t page) -> pf::Ref<pf::ui::ViewController> {
    auto panel = weak.lock();
    return panel ? panel->controllerAtIndex(page) : nullptr;
  });
  scrollview_->setNumberOfPages(kPageCount);
  v->addSubview(scrollview_);
  for (const auto& controller : viewControllers_) controller->didMoveToParentViewController(this);

  backButton_ = Button::buttonWithType(pf::ui::ButtonType::Custom);
  auto handle = QVUtility::imageNamed("READER_CATEGORY_BACK");
  backButton_->setImage_forState(handle, pf::ui::ControlStateNormal);
  // Without the image the button still gets an area of 20 by 60 to tap.
  const pf::Size size = handle ? handle->size() : pf::Size{20, 60};
  // Flush with the right edge and centred vertically. In a panel 300 by 500 the fallback size
  // gives x 280 and y 220, and the flexible margins keep it there when the panel is resized.
  backButton_->setFrame(pf::makeRect(b.width() - size.width, (b.height() - size.height) / 2,
                                     size.width, size.height));
  backButton_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                                   pf::ui::ViewAutoresizingFlexibleTopMargin |
                                   pf::ui::ViewAutoresizingFlexibleBottomMargin);
  backButton_->setBackgroundColor(Color::clearColor());
  backButton_->setAlpha(0.6);
  backButton_->setExclusiveTouch(true);
  backButton_->addTarget_action_forControlEvents(
      me, pf::ui::Action(&QVReaderLeftViewController::backBtnClicked),
      pf::ui::ControlEventTouchUpInside);
  // Added after the pager, so the handle lies on top of the pages and receives its touches first.
  v->addSubview(backButton_);
}

void QVReaderLeftViewController::viewDidLayoutSubviews() {
  QVBaseViewController::viewDidLayoutSubviews();
  // Only the right edge's shadow can be seen (the panel is as tall as the
  // screen and covers its own left shadow), so the shadow is cast by a strip
  // along that edge: the same picture, without blurring the whole panel on
  // every frame that draws it.
  const pf::Rect b = view()->bounds();
  // A panel narrower than the strip casts its shadow from its whole width, so the path never
  // starts left of the panel.
  const double strip = std::min(b.width(), kShadowStripWidth);
  view()->layer()->setShadowPath(pf::gfx::BezierPath::bezierPathWithRect(
      pf::makeRect(b.width() - strip, 0, strip, b.height())));
}

// Image names are built from the tab's key. At night the bookmark tab uses
// READER_CATEGORY_BOOKMARK_WHITE at rest; pressed or selected it uses READER_CATEGORY_BOOKMARK_HL,
// by day as well.
void QVReaderLeftViewController::styleTabButton(Button& button, uint32_t page) {
  const std::string key = kTabImageKeys[page];
  button.setTitleColor_forState(isNightMode_ ? Color::whiteColor() : Color::colorWithHex(0x696967),
                                pf::ui::ControlStateNormal);
  button.setTitleColor_forState(QVReaderPanelAccentColor(), pf::ui::ControlStateHighlighted);
  button.setTitleColor_forState(QVReaderPanelAccentColor(), pf::ui::ControlStateSelected);
  button.setImage_forState(QVUtility::getImageWithSystemCache(isNightMode_ ? key + "_WHITE" : key),
                           pf::ui::ControlStateNormal);
  auto lit = QVUtility::getImageWithSystemCache(key + "_HL");
  button.setImage_forState(lit, pf::ui::ControlStateHighlighted);
  button.setImage_forState(lit, pf::ui::ControlStateSelected);
}

void QVReaderLeftViewController::viewWillAppear(bool animated) {
  QVBaseViewController::viewWillAppear(animated);
  // Runs first because it passes on the night flag, which the catalogue uses to restyle itself in
  // the call at the end.
  updateViewStyle();
  // The lists of marks (a book may hold thousands) are read for a panel that
  // is about to be seen. Arriving in the window with the reading screen,
  // parked off it to the left, it is not: the screen asks again, the panel
  // in the window, as it slides it in, and the book's first page does not
  // wait for them.
  const bool arrivingParked = !view()->window() && view()->frame().maxX() <= 0;
  // A panel 300 wide at x -300 has its right edge at 0 and counts as parked while it has no
  // window. Once it is in the window the lists are read wherever it stands.
  if (!arrivingParked) {
    bookmarkView_->reloadData();
    noteView_->reloadData();
  }
  // Passed on by hand, parked or not, so that the catalogue picks up its current outlines and
  // colours even if the pager has not shown it yet.
  categoryView_->viewWillAppear(false);
}

void QVReaderLeftViewController::updateViewStyle() {
  // Before the view loads there are no tabs or separators, so both loops do nothing and just the
  // pages' flags are set.
  for (uint32_t page = 0; page < topButtons_.size(); ++page) {
    styleTabButton(*topButtons_[page], page);
    topButtons_[page]->setNeedsLayout();
  }
  for (const auto& separator : topSeperaters_) {
    separator->setBackgroundColor(Color::colorWithHex(isNightMode_ ? 0x797979 : 0xd3d2d0));
  }
  categoryView_->setIsNightMode(isNightMode_);
  bookmarkView_->setIsNightMode(isNightMode_);
  noteView_->setIsNightMode(isNightMode_);
}

pf::Ref<pf::ui::ViewController> QVReaderLeftViewController::selectedViewController() const {
  // Until the pager exists the catalogue counts as selected, in line with the tab that viewDidLoad
  // selects first.
  if (!scrollview_) return categoryView_;
  switch (scrollview_->currentPage()) {
    case kPageCategory: return categoryView_;
    case kPageBookmarks: return bookmarkView_;
    case kPageNotes: return noteView_;
    default: return nullptr;
  }
}

pf::Ref<pf::ui::ViewController> QVReaderLeftViewController::controllerAtIndex(uint32_t index) const {
  return index < viewControllers_.size() ? viewControllers_[index] : nullptr;
}

void QVReaderLeftViewController::resetBtnState(uint32_t page) {
  // Every button is written, so the tab lit before goes dark in the same pass. A page number
  // without a tab would leave none lit.
  for (const auto& button : topButtons_) button->setSelected(button->tag() == page);
}

void QVReaderLeftViewController::topBtnClicked(Button* sender) {
  if (sender == nullptr) return;
  curSelectType_ = static_cast<uint32_t>(sender->tag());
  resetBtnState(curSelectType_);
  // The pager jumps without animation, so going from the first tab to the third does not slide
  // past the second.
  if (scrollview_) scrollview_->moveToPage_animated(curSelectType_, false);
}

void QVReaderLeftViewController::backBtnClicked(Button*) {
  if (auto d = delegate_.lock()) d->closeLeftView();
}

void QVReaderLeftViewController::lazyScrollViewWillBeginDragging(QVLazyScrollView&) {
  // The edit menu floats above the lists and belongs to a row or selection that is about to slide
  // away, so it is dismissed as the drag starts.
  auto menu = pf::ui::MenuController::sharedMenuController();
  if (menu->isMenuVisible()) menu->setMenuVisible_animated(false, true);
}

void QVReaderLeftViewController::lazyScrollView_currentPageChanged(QVLazyScrollView&,
                                                                   uint32_t page) {
  curSelectType_ = page;
  resetBtnState(page);
  // Opening the bookmarks or the notes is recorded as a click action. The catalogue has no action
  // and returns early, after the tabs have been updated.
  const char* action = page == kPageBookmarks ? kBookmarksPageAction
                       : page == kPageNotes   ? kNotesPageAction
                                              : nullptr;
  if (action == nullptr) return;
  QVNavigation::saveClickAction(action);
}

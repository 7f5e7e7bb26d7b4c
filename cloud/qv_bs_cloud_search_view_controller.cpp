/*
 * Drives one table from three lists: the suggestions read once at load, and the shelf and cloud
 * results filled by a search. The flag isSearchResultList_ picks which lists count, and the row
 * lookup, the row count, the taps and the download notifications must agree on it and on the order
 * "shelf rows first, cloud rows after". Taps and notifications change the book object in the list,
 * tell the shared container, and then reload the single row, which draws itself again from that
 * object. Drawing a borrowed row can also store that its loan has ended.
 */
#include "cloud/qv_bs_cloud_search_view_controller.h"

#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_navigation.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_cloud_book_helper.h"
#include "cloud/qv_bs_cloud_book_opener.h"
#include "cloud/qv_bs_cloud_data_click.h"
#include "cloud/qv_bs_cloud_table_delegate.h"
#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "model/qv_database_manager.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "platform/ui/navigation_controller.h"
#include "reader/pdf/qv_pdf_cover.h"
#include "service/qv_book_file_manager.h"
#include "service/qv_command.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"
#include "ui/qv_alert_view.h"
#include "ui/uiimageview_web_cache.h"
#include "ui/qv_text_colors.h"

namespace {

using pf::makeRect;
using C = QVBSCloudSearchViewController;

constexpr const char* kLog = "QVBSCloudSearchViewController";
// On iOS 7 a view can reach under the status bar (20) and the navigation bar (44), 64 in all; on
// older systems just the 44 of the navigation bar count.
constexpr double kBarHeight = 64;
constexpr double kLegacyBarHeight = 44;
// Values of a shelf record's type(). They decide whether a stored record may serve the cloud row
// that is tapped.
constexpr int kBoughtCopy = 1;
constexpr int kBorrowedCopy = 2;

pf::Ref<QVBSCloudBookContainer> container() { return QVBSCloudBookContainer::sharedCloudBookContainer(); }

// Takes channels from 0 to 255 and scales them to 0 to 1: rgb(46, 182, 170) becomes about 0.18,
// 0.71, 0.67, fully opaque.
pf::Ref<pf::gfx::Color> rgb(int r, int g, int b) {
  return pf::gfx::Color::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1);
}

// A fresh copy of the shelf record of the product, as stored now.
pf::Ref<QVEBook> storedRecord(const std::string& productId) {
  return container()->ebookModelWithProductID(productId);
}

// Cuts from the last dot on: "notes.v2.pdf" gives "notes.v2". A name without a dot, one whose
// single dot comes first (".txt"), and one whose last dot lies in a folder part ("a.b/c") come
// back whole.
std::string withoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

}  // namespace

// Makes the page known to the runtime by name, with "comeFrom" as a property that can be set by
// key, so an opener needs no header of this class.
void QVBSCloudSearchViewController::registerClass() {
  registerScreensClasses();
  pf::ClassBuilder<C, QVBaseViewController>("QVBSCloudSearchViewController")
      .property("comeFrom", &C::comeFrom, &C::setComeFrom)
      .commit();
}

bool QVBSCloudSearchViewController::init() {
  if (!QVBaseViewController::init()) return false;
  isSearchResultList_ = false;
  isViewHasAppeared_ = false;
  auto center = pf::NotificationCenter::defaultCenter();
  auto me = self<C>();
  // The observers are added here and not in viewDidLoad, so a notification can arrive before the
  // view exists. The lists are still empty then and no row is found.
  center->addObserver(me, &C::downloadFinished, DownloadBookFileCompletedNotification);
  center->addObserver(me, &C::downloadPause, DownloadBookFilePausedNotification);
  center->addObserver(me, &C::downloadFailed, DownloadBookFileFailedNotification);
  return true;
}

QVBSCloudSearchViewController::~QVBSCloudSearchViewController() {
  // The field is null when the page goes away without its view ever having loaded.
  if (textField_) textField_->resignFirstResponder();
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

// ---- Building

void QVBSCloudSearchViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  const bool iOS7 = QVUtility::iOS_7_0();
  // The table's frame is set below the bar by hand further down; an automatic inset would push the
  // rows down a second time.
  if (iOS7) setAutomaticallyAdjustsScrollViewInsets(false);
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  view()->setBackgroundColor(pf::gfx::Color::whiteColor());
  const double w = view()->bounds().width();
  auto me = self<C>();

  // The 84 points left over make room for the back button and the spacer on the right: on a 320
  // point screen the field is 236 wide.
  textField_ = pf::ui::TextField::textFieldWithFrame(makeRect(0, 0, w - 84, 30));
  textField_->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(1, 0.5));
  textField_->layer()->setCornerRadius(3);
  textField_->setClipsToBounds(true);
  // An empty view 10 points wide keeps the text off the field's rounded edge. It needs the mode
  // Always, as a left view is not shown by default.
  auto inset = pf::ui::View::viewWithFrame(makeRect(0, 0, 10, 30));
  inset->setBackgroundColor(pf::gfx::Color::clearColor());
  textField_->setLeftView(inset);
  textField_->setLeftViewMode(pf::ui::TextFieldViewMode::Always);
  textField_->setReturnKeyType(pf::ui::ReturnKeyType::Search);
  textField_->setFont(QVFont::systemFontOfSize(14));
  textField_->setTextColor(pf::gfx::Color::whiteColor());
  textField_->setPlaceholder(pf::String(kPlaceholder));
  // The page owns the field and the table, so both get weak references back to it; strong ones
  // would form a cycle and the destructor would not run.
  textField_->setDelegate(pf::Weak<pf::ui::TextFieldDelegate>(me));
  if (iOS7) {
    auto clear = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    clear->setFrame(makeRect(0, 0, 20, 15));
    clear->setImage_forState(QVUtility::getImage(kClearImageKey), pf::ui::ControlStateNormal);
    // The inset of 5 on the right leaves 15 by 15 points of the 20 point button for the image and
    // keeps it off the field's edge.
    clear->setImageEdgeInsets(pf::EdgeInsets{0, 0, 0, 5});
    clear->addTarget_action_forControlEvents(me, pf::ui::Action(&C::clearTextFieldText),
                                             pf::ui::ControlEventTouchUpInside);
    textField_->setRightView(clear);
    textField_->setRightViewMode(pf::ui::TextFieldViewMode::WhileEditing);
  } else {
    textField_->setClearButtonMode(pf::ui::TextFieldViewMode::WhileEditing);
  }
  auto item = navigationItem();
  item->setTitleView(textField_);
  auto spacer = pf::ui::View::viewWithFrame(makeRect(0, 0, 5, 30));
  spacer->setBackgroundColor(pf::gfx::Color::clearColor());
  item->setRightBarButtonItem(pf::ui::BarButtonItem::itemWithCustomView(spacer));

  auto* navigation = navigationController();
  const double bar = iOS7 ? kBarHeight : kLegacyBarHeight;
  // Under a translucent bar the view starts at the top of the screen, so the table is moved down
  // by the bar's height; otherwise it starts at 0. The height is reduced in both cases: a 568
  // point view on iOS 7 gives a table 504 high, at y 64 or 0.
  const double top = navigation && navigation->navigationBar()->isTranslucent() ? bar : 0;
  tableView_ = pf::make<pf::ui::TableView>(&pf::ui::TableView::initWithFrame_style,
                                           makeRect(0, top, w, view()->bounds().height() - bar),
                                           pf::ui::TableViewStyle::Plain);
  tableView_->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  tableView_->setDataSource(pf::Weak<pf::ui::TableViewDataSource>(me));
  tableView_->setDelegate(pf::Weak<pf::ui::TableViewDelegate>(me));
  // The table has to be in the view before the keyboard is raised below: starting to edit adds the
  // overlay, which must lie above the table to catch taps.
  view()->addSubview(tableView_);

  // Read once per page. The list is not fetched again, so a suggestion whose download finishes
  // stays in its row with a new state. With no suggestions the title is left out and typing can
  // start at once.
  undownloadTopThreeBooks_ = QVDatabaseManager::defaultManager()->undownloadPurchasedTopThreeBooks();
  if (!undownloadTopThreeBooks_.empty()) {
    tableView_->setTableHeaderView(tableHeadView());
  } else {
    tableView_->setTableHeaderView(nullptr);
    textField_->becomeFirstResponder();
  }
  // The value is read here, so comeFrom has to be set before the view loads.
  QVBSCloudDataClick::searchPageOpenedFrom(comeFrom_);
}

void QVBSCloudSearchViewController::viewWillAppear(bool animated) {
  // The shelf below hides its navigation bar; the field stands in this one.
  if (auto* navigation = navigationController()) navigation->setNavigationBarHidden_animated(false, animated);
  QVBaseViewController::viewWillAppear(animated);
}

void QVBSCloudSearchViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  // Before iOS 7 the keyboard is asked for again once the page is on screen. The flag limits this
  // to the first appearance, so coming back from an opened book does not raise it.
  if (!QVUtility::iOS_7_0() && undownloadTopThreeBooks_.empty() && !isViewHasAppeared_) {
    textField_->becomeFirstResponder();
  }
  isViewHasAppeared_ = true;
}

pf::Ref<pf::ui::View> QVBSCloudSearchViewController::tableHeadView() {
  const double w = view()->bounds().width();
  // The height of 37 is made of 20 points above the label, 12 for the label and 5 below it.
  auto header = pf::ui::View::viewWithFrame(makeRect(0, 0, w, 37));
  header->setBackgroundColor(pf::gfx::Color::whiteColor());
  auto label = pf::ui::Label::labelWithFrame(makeRect(15, 20, w, 12));
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  label->setTextAlignment(pf::gfx::TextAlignment::Left);
  label->setTextColor(pf::gfx::Color::colorWithHex(kQVTealTextHex));
  label->setFont(QVFont::systemFontOfSize(12));
  label->setText(kSuggestionTitle);
  header->addSubview(label);
  return header;
}

// ---- Editing and searching

std::optional<bool> QVBSCloudSearchViewController::textFieldShouldBeginEditing(pf::ui::TextField&) {
  // Runs for a tap into the field and also when the page itself raises the keyboard, so the
  // overlay is up whenever editing starts. A tap beside the field then closes the keyboard and
  // does not reach a row.
  showDisableViewOverlay();
  return true;
}

std::optional<bool> QVBSCloudSearchViewController::textFieldShouldReturn(pf::ui::TextField& field) {
  // The search key works only while the field holds text.
  if (field.text().isEmpty()) return false;
  field.resignFirstResponder();
  // Giving up the keyboard does not remove the overlay by itself; left in place it would swallow
  // the next tap on a result.
  hiddenDisableViewOverlay();
  // The lists and the flag must both be set before reloadData below, which asks for the row count
  // and the cells through them. The flag is not set back, so the suggestions do not return after
  // the first search.
  configurateSearchResultDataWithSearchText(field.text().utf8());
  isSearchResultList_ = true;
  tableView_->setTableHeaderView(nullptr);
  if (!searchResultBookShelfBooks_.empty() || !searchResultCloudBooks_.empty()) {
    // The view from an earlier empty search covers the table and would hide the new rows.
    if (noResultView_) noResultView_->removeFromSuperview();
  } else {
    showNoResultView();
  }
  // A list scrolled down by the previous search is taken back to its top, so the new results show
  // from the first row.
  tableView_->scrollRectToVisible_animated(makeRect(0, 0, 1, 1), false);
  tableView_->reloadData();
  QVBSCloudDataClick::searchPageHasSeached();
  return true;
}

void QVBSCloudSearchViewController::configurateSearchResultDataWithSearchText(const std::string& text) {
  // Both lists are emptied first, so no row of the previous search can remain, even when the new
  // keyword finds nothing.
  searchResultBookShelfBooks_.clear();
  searchResultCloudBooks_.clear();
  QVBSCloudBookHelper::configurateSearchResultDataWithBookShelfArray_cloudBooksArray_searchKeyword(
      &searchResultBookShelfBooks_, &searchResultCloudBooks_, text);
}

void QVBSCloudSearchViewController::showDisableViewOverlay() {
  // Built on first use and kept. It is clear but spans the whole page, so it takes taps without
  // changing the look.
  if (!disableViewOverlay_) {
    disableViewOverlay_ = pf::ui::View::viewWithFrame(view()->bounds());
    disableViewOverlay_->setBackgroundColor(pf::gfx::Color::clearColor());
    disableViewOverlay_->addGestureRecognizer(
        pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(self<C>(), pf::ui::Action(&C::dismissKeyboard)));
  }
  // Adding it anew after each removal puts it on top, above the table and a no-result view that
  // may be showing. The check keeps it from being added twice.
  if (disableViewOverlay_->superview() != view().get()) view()->addSubview(disableViewOverlay_);
}

void QVBSCloudSearchViewController::hiddenDisableViewOverlay() {
  if (disableViewOverlay_) disableViewOverlay_->removeFromSuperview();
}

void QVBSCloudSearchViewController::dismissKeyboard(pf::ui::TapGestureRecognizer* recognizer) {
  // Acts once the tap has ended; a call without a recognizer goes straight through. The typed text
  // and the rows stay as they are.
  if (recognizer && recognizer->state() != pf::ui::GestureRecognizerState::Ended) return;
  textField_->resignFirstResponder();
  hiddenDisableViewOverlay();
}

// Empties just the field. The results of the last search stay in the table until the next one.
void QVBSCloudSearchViewController::clearTextFieldText(pf::ui::Control*) { textField_->setText(pf::String("")); }

void QVBSCloudSearchViewController::navigationBarButtonAction(QVNavigationBarButton*) {
  textField_->resignFirstResponder();
  if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- No result and the store's search

void QVBSCloudSearchViewController::showNoResultView() {
  // Built once and shown again for later empty searches. It copies the table's frame to cover it
  // exactly, so the table must exist first.
  if (!noResultView_) {
    noResultView_ = pf::ui::View::viewWithFrame(tableView_->frame());
    noResultView_->setBackgroundColor(pf::gfx::Color::whiteColor());
    const double w = view()->bounds().width();
    auto image = QVUtility::getImage(kNoResultImageKey);
    // A missing image counts as size 0 and the rest moves up. With an image 100 high the label
    // starts at 75 + 100 + 15 = 190 and the button at 219; without one they start at 90 and 119.
    const pf::Size size = image ? image->size() : pf::Size{0, 0};
    auto picture = pf::ui::ImageView::imageViewWithImage(image);
    picture->setFrame(makeRect((w - size.width) / 2, 75, size.width, size.height));
    noResultView_->addSubview(picture);
    auto label = pf::ui::Label::labelWithFrame(makeRect(0, picture->frame().maxY() + 15, w, 14));
    label->setBackgroundColor(pf::gfx::Color::clearColor());
    label->setFont(QVFont::systemFontOfSize(14));
    label->setTextAlignment(pf::gfx::TextAlignment::Center);
    label->setTextColor(QVSecondaryTextColor());
    label->setText(kNoResultText);
    noResultView_->addSubview(label);
    auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    button->setFrame(makeRect((w - 120) / 2, label->frame().maxY() + 15, 120, 35));
    button->setBackgroundColor(rgb(46, 182, 170));
    button->layer()->setCornerRadius(3);
    button->setTitle_forState(pf::String(kGoToStoreTitle), pf::ui::ControlStateNormal);
    button->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
    button->titleLabel()->setFont(QVFont::systemFontOfSize(14));
    button->addTarget_action_forControlEvents(self(), pf::ui::Action(&C::gotoBookStore),
                                              pf::ui::ControlEventTouchUpInside);
    noResultView_->addSubview(button);
  }
  if (noResultView_->superview() != view().get()) view()->addSubview(noResultView_);
}

void QVBSCloudSearchViewController::gotoBookStore(pf::ui::Control*) {
  auto me = self<C>();  // the pop below lets go of the page
  const pf::String keyword = textField_->text();
  // The tab bar controller and the keyword are fetched before the pop, because afterwards this
  // page no longer belongs to the navigation stack through which its parents are reached.
  auto* tabs = UIViewController_QVMainTabBarControllerSupport::qvMainTabBarController(*this);
  if (auto* navigation = navigationController()) navigation->popToRootViewControllerAnimated(false);
  if (!tabs) {
    // The pop has already happened at this point, so the user is left on the root page of the
    // current tab.
    pf::logWarning(kLog, "no tab bar above the search page");
    return;
  }
  tabs->hidesTabBar_animated(false, false);
  tabs->setSelectedIndex(kStoreTab);
  // Index 1 needs at least two tabs; with fewer there is no screen to hand the keyword to.
  if (tabs->viewControllers().size() <= kStoreTab) return;
  pf::Ref<pf::ui::ViewController> root = tabs->viewControllers()[kStoreTab];
  // The tab may hold the store screen itself or a navigation controller around it. In the second
  // case the keyword goes to the bottom screen of the stack, and an empty stack leaves root null.
  if (auto storeNavigation = pf::cast<pf::ui::NavigationController>(root)) {
    root = storeNavigation->viewControllers().empty() ? nullptr : storeNavigation->viewControllers().front();
  }
  // The keyword is passed by key, so this page does not depend on the type of the store's screen.
  QVNavigation::inner_Safe_value_forKeyPath(root, pf::Value(keyword), kStoreSearchKey);
}

// ---- Rows

bool QVBSCloudSearchViewController::isBorrowedEbook(const QVEBook& book) { return book.type() == kBorrowedCopy; }

// A cloud book tells a loan by its relationType, a shelf record by its type, hence the two
// separate tests.
bool QVBSCloudSearchViewController::isBorrowedCloudBook(const QVBSCloudBook& book) {
  return book.relationType() == QVBSCloudBook::kRelationBorrowed;
}

bool QVBSCloudSearchViewController::isEbookAtIndexPath(const pf::ui::IndexPath& path) const {
  // Before the first search this is false for every row, as the suggestions are cloud books.
  // Afterwards the rows below the size of the shelf list are shelf books.
  return isSearchResultList_ && path.row >= 0 && size_t(path.row) < searchResultBookShelfBooks_.size();
}

// Turns a table row into a list entry. With 2 shelf and 3 cloud results, rows 0 and 1 are shelf
// books, row 3 is cloud entry 3 - 2 = 1, and row 5 gives null. Negative rows give null as well, so
// callers must check.
pf::Ref<pf::Object> QVBSCloudSearchViewController::searchResultBookAtIndexPath(const pf::ui::IndexPath& path) const {
  if (path.row < 0) return nullptr;
  const size_t row = size_t(path.row);
  if (!isSearchResultList_) return row < undownloadTopThreeBooks_.size() ? undownloadTopThreeBooks_[row] : nullptr;
  if (row < searchResultBookShelfBooks_.size()) return searchResultBookShelfBooks_[row];
  const size_t cloud = row - searchResultBookShelfBooks_.size();
  return cloud < searchResultCloudBooks_.size() ? searchResultCloudBooks_[cloud] : nullptr;
}

int64_t QVBSCloudSearchViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  // Must count the same lists as searchResultBookAtIndexPath, or the table would ask for rows that
  // have no book.
  if (!isSearchResultList_) return int64_t(undownloadTopThreeBooks_.size());
  return int64_t(searchResultBookShelfBooks_.size() + searchResultCloudBooks_.size());
}

std::optional<double> QVBSCloudSearchViewController::tableView_heightForRowAtIndexPath(pf::ui::TableView&,
                                                                                      const pf::ui::IndexPath&) {
  return QVBSTableViewCell::cellHeight();
}

pf::Ref<pf::ui::TableViewCell> QVBSCloudSearchViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  auto record = searchResultBookAtIndexPath(path);
  auto ebook = isEbookAtIndexPath(path) ? pf::cast<QVEBook>(record) : nullptr;
  auto cloudBook = ebook ? nullptr : pf::cast<QVBSCloudBook>(record);
  // Borrowed rows use a cell style of their own with its own reuse identifier, so a recycled cell
  // has the layout its row needs.
  const bool borrowed = (ebook && isBorrowedEbook(*ebook)) || (cloudBook && isBorrowedCloudBook(*cloudBook));
  auto cell = pf::cast<QVBSTableViewCell>(table.dequeueReusableCellWithIdentifier(
      borrowed ? QVBSTableViewCell::kSearchBorrowCellReuseIdentifier : QVBSTableViewCell::kBuyCellReuseIdentifier));
  if (!cell) {
    cell = QVBSTableViewCell::tableViewCellForStyle(borrowed ? QVBSTableViewCell::kStyleSearchBorrow
                                                             : QVBSTableViewCell::kStyleBuy);
  }
  // A recycled cell still carries the previous book, so both configure methods set the visibility
  // of the optional views again for the new one.
  if (ebook) {
    tableView_configurateCell_forEbook(table, *cell, ebook);
  } else if (cloudBook) {
    tableView_configurateCell_forCloudBook(table, *cell, cloudBook);
  }
  return cell;
}

bool QVBSCloudSearchViewController::checkCloudBookExpired(const pf::Ref<QVBSCloudBook>& book) {
  // The shared rule decides about the expiry; this page hands in the step that records it in the
  // container. The lambda holds its own reference to the book.
  return QVBSCloudTableDelegate::checkBorrowExpired(
      book, [book] { container()->updateBorrowBookToExpiredStateWithCloudBorrowBook(book); });
}

void QVBSCloudSearchViewController::tableView_configurateCell_forCloudBook(pf::ui::TableView&, QVBSTableViewCell& cell,
                                                                           const pf::Ref<QVBSCloudBook>& book) {
  UIImageView_WebCache::setImageWithURL_placeholderImage(*cell.bookCoverView(), book->bookCover().utf8(),
                                                         QVUtility::getImage(kCoverPlaceholderKey));
  cell.bookNameLabel()->setText(book->bookName());
  cell.bookAuthorLabel()->setText(book->bookAuthor());
  cell.bookDescriptionLabel()->setText(book->bookDescription());
  const int state = book->downloadState();
  cell.undownloadView()->setHidden(state != QVBSCloudBook::kCloudNotDownloaded);
  if (cell.tagView()) cell.tagView()->setHidden(true);
  if (cell.buyButton()) cell.buyButton()->setHidden(true);
  // Some cell styles have no such label, and their rows skip the expiry check. For a borrowed row
  // the check may store the expiry, so drawing can change data.
  if (cell.expiredTimeLabel()) {
    const bool borrowed = isBorrowedCloudBook(*book);
    const bool expired = borrowed && checkCloudBookExpired(book);
    cell.expiredTimeLabel()->setHidden(!borrowed);
    cell.expiredTimeLabel()->setText(
        expired ? pf::String(kExpiredText)
                : pf::String(QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(
                      double(book->borrowCreateDate()), double(book->borrowDuration()))));
  }
  // Only a row that is downloading or paused gets its shelf record; in other states the lookup is
  // spared and null is passed.
  const bool shown = state == QVBSCloudBook::kCloudDownloading || state == QVBSCloudBook::kCloudPaused;
  cell.showCloudDownloadState(state, shown ? storedRecord(book->bookID().utf8()) : nullptr);
}

void QVBSCloudSearchViewController::tableView_configurateCell_forEbook(pf::ui::TableView&, QVBSTableViewCell& cell,
                                                                       const pf::Ref<QVEBook>& book) {
  // Hidden first because a recycled cell may still show the PDF tag; the PDF case below turns it
  // on again.
  if (cell.tagView()) cell.tagView()->setHidden(true);
  // The import type decides where the cover comes from: a bundled image, a fixed picture for text
  // files, a cover looked up by the PDF's book id, or else an address loaded from the web.
  switch (book->importType()) {
    case QVEBook::kImportTypePreset:
      cell.bookCoverView()->setImage(QVUtility::getImageWithSystemCache(book->cover().utf8()));
      break;
    case QVEBook::kImportTypeTxt:
      cell.bookCoverView()->setImage(QVUtility::getImage(kTxtCoverKey));
      break;
    case QVEBook::kImportTypePdf:
      UIImageView_PDFCover::setImageWithPDFBookName_imageSize_placeHolderImage(
          *cell.bookCoverView(), book->bookId().utf8(), pf::Size{56, 80}, QVUtility::getImage(kPdfCoverKey));
      if (cell.tagView()) {
        cell.tagView()->setImage(QVUtility::getImage(kPdfTagKey));
        cell.tagView()->setHidden(false);
      }
      break;
    default:
      UIImageView_WebCache::setImageWithURL_placeholderImage(*cell.bookCoverView(), book->cover().utf8(),
                                                             QVUtility::getImage(kStoreCoverKey));
      break;
  }
  // Text and PDF imports lose their file extension: "report.pdf" shows as "report". Other titles
  // stay whole, as a title like "Vol. 2" would be cut to "Vol".
  const bool imported = book->importType() == QVEBook::kImportTypeTxt || book->importType() == QVEBook::kImportTypePdf;
  cell.bookNameLabel()->setText(imported ? pf::String(withoutExtension(book->name().utf8())) : book->name());
  cell.bookAuthorLabel()->setText(book->author());
  cell.bookDescriptionLabel()->setText(book->desc());
  cell.undownloadView()->setHidden(true);
  if (cell.buyButton()) cell.buyButton()->setHidden(true);
  const bool borrowed = isBorrowedEbook(*book);
  if (cell.expiredTimeLabel()) {
    cell.expiredTimeLabel()->setHidden(!borrowed);
    if (borrowed) {
      // The stored flag wins, so an expired loan is not worked out again. When the period is first
      // found to be over, the flag is set and saved before the label below reads it, and the row
      // shows the expired text at once.
      if (!book->borrowExpired() && QVBSCloudBookHelper::isBorrowExpiredWithCreateDate_borrowDuration(
                                        book->borrowCreateTime(), book->borrowDuration())) {
        book->setBorrowExpired(1);
        QVDatabaseManager::defaultManager()->updateModelWithModelObject(book);
      }
      cell.expiredTimeLabel()->setText(
          book->borrowExpired() ? pf::String(kExpiredText)
                                : pf::String(QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(
                                      book->borrowCreateTime(), book->borrowDuration())));
    }
  }
  // A shelf book shows its download as a cloud row would: finished, paused
  // (or failed), or under way in any other state.
  const int shelfState = book->downloadState();
  const int shown = shelfState == QVEBook::kDownloadDone     ? QVBSCloudBook::kCloudDownloaded
                    : shelfState == QVEBook::kDownloadPaused ? QVBSCloudBook::kCloudPaused
                                                             : QVBSCloudBook::kCloudDownloading;
  // The stored record is looked up just for a download under way; finished and paused shelf rows
  // pass null.
  cell.showCloudDownloadState(shown, shown == QVBSCloudBook::kCloudDownloading ? storedRecord(book->bookId().utf8())
                                                                              : nullptr);
}

// ---- Taps

void QVBSCloudSearchViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                                      const pf::ui::IndexPath& path) {
  table.deselectRowAtIndexPath_animated(path, true);
  if (isEbookAtIndexPath(path)) {
    tableView_didSelectEbookRowAtIndexPath(table, path);
  } else {
    tableView_didSelectCloudBookRowAtIndexPath(table, path);
  }
}

// Redraws one row of the single section through the cell method, so the book in the list must be
// changed before this is called.
void QVBSCloudSearchViewController::reloadRow(pf::ui::TableView& table, int64_t row) {
  table.reloadRowsAtIndexPaths_withRowAnimation({pf::ui::IndexPath::forRow_inSection(row, 0)},
                                                pf::ui::TableViewRowAnimation::Automatic);
}

void QVBSCloudSearchViewController::tableView_didSelectEbookRowAtIndexPath(pf::ui::TableView& table,
                                                                           const pf::ui::IndexPath& path) {
  auto book = pf::cast<QVEBook>(searchResultBookAtIndexPath(path));
  if (!book) return;
  // The loan is checked before the download state, so an expired book can be neither opened nor
  // resumed from here.
  if (isBorrowedEbook(*book)) {
    if (book->borrowExpired()) {
      showExpiredBookAlertMessageAtIndexPath(path);
      return;
    }
    const std::string left = QVBSCloudBookHelper::expiredTimeStringWithBorrowCreateTime_borrowDuration(
        book->borrowCreateTime(), book->borrowDuration());
    // An empty remaining time counts as expired, like the expired text itself. The flag is saved,
    // so the next tap already stops at the test above.
    if (left.empty() || left == kExpiredText) {
      book->setBorrowExpired(1);
      QVDatabaseManager::defaultManager()->updateModelWithModelObject(book);
      showExpiredBookAlertMessageAtIndexPath(path);
      return;
    }
  }
  if (book->downloadState() == QVEBook::kDownloadDone) {
    didSelectedHasDownloadRowAtIndexPath(path);
    return;
  }
  const std::string productId = book->bookId().utf8();
  // The download works on the record as stored now, while the list keeps its own object; that is
  // why the state is also set on the list's book below. Without a stored record the tap does
  // nothing.
  auto copy = storedRecord(productId);
  if (!copy) return;
  auto cell = pf::cast<QVBSTableViewCell>(table.cellForRowAtIndexPath(path));
  switch (book->downloadState()) {
    // All three states are drawn as a running download, so a tap on any of them means pause.
    case QVEBook::kDownloadNotDownloaded:
    case QVEBook::kDownloadRequested:
    case QVEBook::kDownloadRunning:
      QVBSCloudTableDelegate::pauseRowDownload(cell.get(), copy);
      book->setDownloadState(QVEBook::kDownloadPaused);
      container()->modifyCloudBookDownloadStateWithProductID_downloadState(productId, QVBSCloudBook::kCloudPaused);
      break;
    case QVEBook::kDownloadPaused:
      QVBSCloudTableDelegate::resumeRowDownload(cell.get(), copy);
      book->setDownloadState(QVEBook::kDownloadRunning);
      container()->modifyCloudBookDownloadStateWithProductID_downloadState(productId,
                                                                           QVBSCloudBook::kCloudDownloading);
      break;
    default:
      // An unknown state changes nothing, so the row is not reloaded either.
      return;
  }
  reloadRow(table, path.row);
}

void QVBSCloudSearchViewController::tableView_didSelectCloudBookRowAtIndexPath(pf::ui::TableView& table,
                                                                               const pf::ui::IndexPath& path) {
  // Counted before the checks below, so a tap that leads nowhere is recorded too. Taps on search
  // results are not.
  if (!isSearchResultList_) QVBSCloudDataClick::searchPageHasClickUndownloadTopThreeBooks();
  auto book = pf::cast<QVBSCloudBook>(searchResultBookAtIndexPath(path));
  if (!book) return;
  if (isBorrowedCloudBook(*book) && checkCloudBookExpired(book)) {
    showExpiredBookAlertMessageAtIndexPath(path);
    return;
  }
  const std::string productId = book->bookID().utf8();
  auto cell = pf::cast<QVBSTableViewCell>(table.cellForRowAtIndexPath(path));
  // The shared tap rule handles the row's state; the page supplies what opening and starting mean
  // here. A true result asks for the row to be drawn again.
  QVBSCloudTableDelegate::RowTapActions actions;
  // Holds the page by a plain pointer, so the action must not be kept beyond the page's life.
  actions.open = [this, path] { didSelectedHasDownloadRowAtIndexPath(path); };
  actions.start = [book, productId] {
    if (auto misfit = storedRecord(productId)) {
      // A bought record fits any row, a borrowed one just a borrowed row. If the row is a bought
      // book and the shelf still holds the borrowed copy, that record and its file are removed
      // first, so the download does not continue with the wrong copy.
      const bool fits = misfit->type() == kBoughtCopy || (isBorrowedCloudBook(*book) && misfit->type() == kBorrowedCopy);
      if (!fits) {
        QVDatabaseManager::defaultManager()->deleteModelWithObject(misfit);
        QVBookFileManager::removeEBookFileWithEBook(misfit);
      }
    }
    container()->downloadCloudBook_isAppStoreBook(book, false);
    // Looked up again after the download call, because the record found above may have been
    // deleted.
    return storedRecord(productId);
  };
  // A paused row whose shelf record went is left as it is.
  if (QVBSCloudTableDelegate::tapCloudBookRow(book, cell.get(), actions)) reloadRow(table, path.row);
}

void QVBSCloudSearchViewController::showAlert(const char* message) {
  // No delegate and a single button: the alert informs, and closing it triggers nothing on this
  // page.
  UIAlertView_Extension::showWithTitle_message_delegate_tag_cancelButtonTitle_otherButtonTitles(
      kAlertTitle, message, {}, 0, pf::String(kConfirmTitle), {});
}

void QVBSCloudSearchViewController::showExpiredBookAlertMessageAtIndexPath(const pf::ui::IndexPath&) {
  showAlert(kExpiredMessage);
}

void QVBSCloudSearchViewController::didSelectedHasDownloadRowAtIndexPath(const pf::ui::IndexPath& path) {
  auto record = searchResultBookAtIndexPath(path);
  // A shelf row can be opened directly. A cloud row is not itself a shelf record, so the one with
  // the same book id is fetched first; if there is none, the page logs it and stays.
  if (auto ebook = isEbookAtIndexPath(path) ? pf::cast<QVEBook>(record) : nullptr) {
    openBookWithEbook(ebook);
    return;
  }
  auto cloudBook = pf::cast<QVBSCloudBook>(record);
  if (!cloudBook) return;
  auto shelf = container()->ebookModelWithProductID(cloudBook->bookID().utf8());
  if (!shelf) {
    pf::logInfo(kLog, "the finished book %@ has no shelf record", cloudBook->bookID());
    return;
  }
  openBookWithEbook(shelf);
}

void QVBSCloudSearchViewController::openBookWithEbook(const pf::Ref<QVEBook>& book) {
  QVBSCloudBookOpener::openRecord(book, *this, true);
}

// ---- Download notifications

void QVBSCloudSearchViewController::downloadFinished(const pf::Notification& n) {
  downloadStateChanged(n, QVBSCloudBook::kCloudDownloaded);
}

void QVBSCloudSearchViewController::downloadPause(const pf::Notification& n) {
  downloadStateChanged(n, QVBSCloudBook::kCloudPaused);
}

void QVBSCloudSearchViewController::downloadFailed(const pf::Notification& n) {
  // A failure is shown as a pause, so tapping a shelf row afterwards takes the paused branch and
  // resumes the download.
  downloadStateChanged(n, QVBSCloudBook::kCloudPaused);
}

void QVBSCloudSearchViewController::downloadStateChanged(const pf::Notification& n, int state) {
  // The notification carries the shelf record as its object; anything else is ignored.
  auto record = pf::cast<QVEBook>(n.object);
  if (!record) return;
  modifyCloudBookDownloadState_productID(state, record->bookId().utf8());
}

// Looks through the lists on display and stops at the first match. A download of a book that is
// not listed leaves both the page and the container untouched from here.
void QVBSCloudSearchViewController::modifyCloudBookDownloadState_productID(int state, const std::string& productId) {
  int64_t found = -1;
  auto findCloud = [&](const std::vector<pf::Ref<QVBSCloudBook>>& books, int64_t offset) {
    for (size_t i = 0; i < books.size(); ++i) {
      if (books[i]->bookID().utf8() != productId) continue;
      books[i]->setDownloadState(state);
      container()->modifyCloudBookDownloadStateWithProductID_downloadState(productId, state);
      // The offset turns a list position into a table row: behind 2 shelf books, cloud entry 1 is
      // row 3.
      found = offset + int64_t(i);
      return;
    }
  };
  if (!isSearchResultList_) {
    findCloud(undownloadTopThreeBooks_, 0);
  } else {
    findCloud(searchResultCloudBooks_, int64_t(searchResultBookShelfBooks_.size()));
    // The shelf list is searched only if no cloud row matched.
    for (size_t i = 0; found < 0 && i < searchResultBookShelfBooks_.size(); ++i) {
      const auto& book = searchResultBookShelfBooks_[i];
      if (book->bookId().utf8() != productId) continue;
      // Shelf records use their own state values. Whatever is not finished becomes paused, which
      // fits the callers in this class, as they pass finished or paused.
      book->setDownloadState(state == QVBSCloudBook::kCloudDownloaded ? QVEBook::kDownloadDone
                                                                      : QVEBook::kDownloadPaused);
      container()->modifyCloudBookDownloadStateWithProductID_downloadState(productId, state);
      found = int64_t(i);
    }
  }
  if (found >= 0 && tableView_) reloadRow(*tableView_, found);
}

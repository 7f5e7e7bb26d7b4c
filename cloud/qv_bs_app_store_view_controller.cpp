/*
 * Fetches the list of store purchases on the first appearance, keeps it in appStoreData_ and
 * serves the table from there. The list reply, the binding and a row tap can all change that
 * vector or its books, and then reload the rows concerned. Both requests show the loading GIF
 * before they start, and their result handlers hide it first, so a new exit path has to do the
 * same. A row tap starts a download, opens the finished book or says that it is not finished.
 */
#include "cloud/qv_bs_app_store_view_controller.h"

#include "app/screens/qv_navigation.h"
#include "cloud/qv_bs_cloud_book_container.h"
#include "cloud/qv_bs_cloud_book_helper.h"
#include "cloud/qv_bs_cloud_book_opener.h"
#include "cloud/qv_bs_cloud_data_click.h"
#include "cloud/qv_bs_table_view_cell.h"
#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"
#include "model/qv_database_manager.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_book_file_manager.h"
#include "ui/qv_alert_view.h"
#include "ui/uiimageview_web_cache.h"

namespace {

using pf::makeRect;
using C = QVBSAppStoreViewController;

constexpr const char* kLog = "QVBSAppStoreViewController";
// From iOS 7 a view reaches up under the status bar, so its 20 points join the 44 of the
// navigation bar: 20 + 44 = 64.
constexpr double kBarHeight = 64;
constexpr double kLegacyBarHeight = 44;
constexpr int kBoughtCopy = 1;

pf::Ref<QVBSCloudBookContainer> container() { return QVBSCloudBookContainer::sharedCloudBookContainer(); }

// The pattern takes exactly two ints. snprintf cuts the text at 127 bytes; the one pattern used
// here has 14 three-byte characters, 42 bytes in UTF-8, and two ints add at most 22, so it fits.
std::string formatCounts(const char* pattern, int a, int b) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

}  // namespace

void QVBSAppStoreViewController::registerClass() {
  registerScreensClasses();
  pf::ClassBuilder<C, QVBaseViewController>("QVBSAppStoreViewController").commit();
}

bool QVBSAppStoreViewController::init() {
  if (!QVBaseViewController::init()) return false;
  isViewDidAppear_ = false;
  return true;
}

void QVBSAppStoreViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  const bool iOS7 = QVUtility::iOS_7_0();
  // The table's top is worked out by hand below; automatic insets would push the rows down a
  // second time.
  if (iOS7) setAutomaticallyAdjustsScrollViewInsets(false);
  // Made here because viewDidAppear and the sync button both call it without a null check.
  appStoreBookManager_ = pf::make<QVAppStoreBookManager>();

  auto title = pf::ui::Label::labelWithFrame(makeRect(0, 0, 150, 30));
  title->setText(kTitle);
  title->setBackgroundColor(pf::gfx::Color::clearColor());
  title->setTextAlignment(pf::gfx::TextAlignment::Center);
  title->setTextColor(pf::gfx::Color::whiteColor());
  title->setFont(QVFont::systemFontOfSize(14));
  auto item = navigationItem();
  item->setTitleView(title);
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  syncButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  syncButton_->setFrame(makeRect(0, 0, 28, 28));
  syncButton_->setTitle_forState(pf::String(kSyncTitle), pf::ui::ControlStateNormal);
  syncButton_->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
  syncButton_->titleLabel()->setFont(QVFont::systemFontOfSize(14));
  syncButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&C::syncCurrentBooks),
                                                 pf::ui::ControlEventTouchUpInside);
  item->setRightBarButtonItem(pf::ui::BarButtonItem::itemWithCustomView(syncButton_));

  auto* navigation = navigationController();
  const double bar = iOS7 ? kBarHeight : kLegacyBarHeight;
  // Under a translucent bar the table must start below it; under an opaque one, or without a
  // navigation controller, it starts at 0. On iOS 7 with a view 667 high the height is 603 either
  // way, at y 64 or at y 0.
  const double top = navigation && navigation->navigationBar()->isTranslucent() ? bar : 0;
  tableView_ = pf::make<pf::ui::TableView>(&pf::ui::TableView::initWithFrame_style,
                                           makeRect(0, top, view()->bounds().width(), view()->bounds().height() - bar),
                                           pf::ui::TableViewStyle::Plain);
  tableView_->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  auto me = self<C>();
  // The screen owns the table, so the table points back weakly; a strong reference would keep both
  // alive for good.
  tableView_->setDataSource(pf::Weak<pf::ui::TableViewDataSource>(me));
  tableView_->setDelegate(pf::Weak<pf::ui::TableViewDelegate>(me));
  view()->addSubview(tableView_);
}

void QVBSAppStoreViewController::viewWillAppear(bool animated) {
  if (auto* navigation = navigationController()) navigation->setNavigationBarHidden_animated(false, animated);
  QVBaseViewController::viewWillAppear(animated);
  // Coming back from an opened book keeps the loaded rows, so the GIF shows only before the first
  // appearance.
  if (!isViewDidAppear_) showLoadingGIF();
}

void QVBSAppStoreViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  // The flag is set before the request, so the list is asked for once per screen; a failure closes
  // the screen instead of trying again.
  if (isViewDidAppear_) return;
  isViewDidAppear_ = true;
  pf::Weak<C> weak = self<C>();
  appStoreBookManager_->updateAppStoreBookListWithCompletionBlock_FailedBlock(
      [weak](const pf::Value& books) {
        if (auto me = weak.lock()) me->didGetAppStoreBooksWithEbookList(books);
      },
      [weak](int kind) {
        if (auto me = weak.lock()) me->getAppStoreBooksFailed(kind);
      });
}

// ---- The list

void QVBSAppStoreViewController::didGetAppStoreBooksWithEbookList(const pf::Value& list) {
  hideLoadingGIF();
  const pf::Array* entries = list.array();
  if (!entries || entries->isEmpty()) {
    showAlertWithMessage(kNoBooksMessage);
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    return;
  }
  // Each book goes to the front: the rows show the reply in reverse.
  for (const auto& book : QVBSCloudBookHelper::appStoreBooksFromEbookList(list)) {
    appStoreData_.insert(appStoreData_.begin(), book);
  }
  tableView_->reloadData();
}

const char* QVBSAppStoreViewController::listFailureMessage(int kind) {
  switch (kind) {
    case QVAppStoreBookManager::kFailNetwork:
      return "网络请求失败";
    case QVAppStoreBookManager::kFailNotObject:
    case QVAppStoreBookManager::kFailNoReceipts:
      return "数据出错";
    case QVAppStoreBookManager::kFailRestore:
      return "获取appstore交易信息失败";
    case QVAppStoreBookManager::kFailServerRefused:
      return "服务器开小差了";
    default:
      return nullptr;
  }
}

// Binding uses the list's messages except for a failed restore, which stays silent: the GIF goes
// away and no alert follows.
const char* QVBSAppStoreViewController::syncFailureMessage(int kind) {
  return kind == QVAppStoreBookManager::kFailRestore ? nullptr : listFailureMessage(kind);
}

// The pop does not depend on a message: a kind without one still closes the screen, as there are
// no rows to show.
void QVBSAppStoreViewController::getAppStoreBooksFailed(int kind) {
  hideLoadingGIF();
  if (const char* message = listFailureMessage(kind)) showAlertWithMessage(message);
  if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QVBSAppStoreViewController::showAlertWithMessage(const std::string& message) {
  // No delegate is passed, so nothing waits for the answer; the list failures close the screen
  // right behind the alert.
  UIAlertView_Extension::showWithTitle_message_delegate_tag_cancelButtonTitle_otherButtonTitles(
      kAlertTitle, pf::String(message), {}, 0, pf::String(kConfirmTitle), {});
}

// ---- Binding

void QVBSAppStoreViewController::syncCurrentBooks(pf::ui::Control*) {
  // The click is reported before any check, so taps that are refused below are reported too.
  QVBSCloudDataClick::appStorePageSyncButtonClick();
  if (isLoadding()) return;
  if (!QVNavigation::isLogin()) {
    showTips(pf::String(kNotLoggedInTip));
    return;
  }
  if (appStoreData_.empty()) {
    showTips(pf::String(kNoRowsTip));
    return;
  }
  // One unbound row is enough to go on. The rows are only the test here: the request names no
  // books and leaves the choice to the manager.
  bool anyUnbound = false;
  for (const auto& book : appStoreData_) anyUnbound = anyUnbound || !book->isSync();
  if (!anyUnbound) {
    showTips(pf::String(kAllBoundTip));
    return;
  }
  showLoadingGIF();
  pf::Weak<C> weak = self<C>();
  appStoreBookManager_->syncAppStoreBooksToCurrentUserWithCompletionBlock_failedBlock(
      [weak](int64_t success, int64_t failed) {
        if (auto me = weak.lock()) me->didSyncAppStoreBooksSuccessfullyWithSuccessCount_failedCount(int(success), int(failed));
      },
      [weak](int kind) {
        if (auto me = weak.lock()) me->didSyncAppStoreBooksFailed(kind);
      });
}

void QVBSAppStoreViewController::didSyncAppStoreBooksSuccessfullyWithSuccessCount_failedCount(int successCount,
                                                                                             int failedCount) {
  hideLoadingGIF();
  // A success count of 0 is a failure even though the request itself succeeded; the rows then keep
  // their state, so the reader can try again.
  if (successCount < 1) {
    showTips(pf::String(kSyncFailedTip));
    return;
  }
  for (const auto& book : appStoreData_) book->setIsSync(true);
  tableView_->reloadData();
  showTips(pf::String(failedCount != 0 ? formatCounts(kSyncPartlyTip, successCount, failedCount)
                                       : std::string(kSyncDoneTip)));
}

void QVBSAppStoreViewController::didSyncAppStoreBooksFailed(int kind) {
  hideLoadingGIF();
  if (const char* message = syncFailureMessage(kind)) showAlertWithMessage(message);
}

// ---- Rows

int64_t QVBSAppStoreViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  return int64_t(appStoreData_.size());
}

std::optional<double> QVBSAppStoreViewController::tableView_heightForRowAtIndexPath(pf::ui::TableView&,
                                                                                   const pf::ui::IndexPath&) {
  return QVBSTableViewCell::cellHeight();
}

// Takes a recycled cell or builds one, then sets its fields anew, because a recycled cell still
// carries another book's values.
pf::Ref<pf::ui::TableViewCell> QVBSAppStoreViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  auto cell = pf::cast<QVBSTableViewCell>(
      table.dequeueReusableCellWithIdentifier(QVBSTableViewCell::kAppStoreCellReuseIdentifier));
  if (!cell) {
    cell = QVBSTableViewCell::tableViewCellForStyle(QVBSTableViewCell::kStyleAppStore);
    cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  }
  if (path.row < 0 || size_t(path.row) >= appStoreData_.size()) return cell;
  const auto& book = appStoreData_[size_t(path.row)];
  UIImageView_WebCache::setImageWithURL_placeholderImage(*cell->bookCoverView(), book->bookCover().utf8(),
                                                         QVUtility::getImage(kCoverPlaceholderKey));
  cell->bookNameLabel()->setText(book->bookName());
  cell->bookAuthorLabel()->setText(book->bookAuthor());
  cell->bookDescriptionLabel()->setText(book->bookDescription());
  cell->hiddenLoadingView();
  cell->undownloadView()->setHidden(book->downloadState() != QVBSCloudBook::kCloudNotDownloaded);
  // The label is emptied for a bound book, not skipped, or a recycled cell would keep showing the
  // unsynced text.
  if (cell->syncLabel()) cell->syncLabel()->setText(book->isSync() ? pf::String("") : pf::String(kNotSyncedText));
  return cell;
}

// The book's download state decides first, then the database. The first tap on a fresh book starts
// the download and marks it downloaded at once. A second tap while it runs finds that mark, but
// the database does not report it finished, so only the message shows. Once it has finished, a tap
// opens the book.
void QVBSAppStoreViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                                   const pf::ui::IndexPath& path) {
  table.deselectRowAtIndexPath_animated(path, true);
  if (path.row < 0 || size_t(path.row) >= appStoreData_.size()) return;
  const auto book = appStoreData_[size_t(path.row)];
  const std::string productId = book->bookID().utf8();
  auto database = QVDatabaseManager::defaultManager();
  if (book->downloadState() != QVBSCloudBook::kCloudNotDownloaded) {
    if (database->isDownloadHasFinishedInBookShelfWithProductID(productId)) {
      didSelectedHasDownloadRowAtIndexPath(path);
    } else {
      showAlertWithMessage(kNotFinishedMessage);
    }
    return;
  }
  // A copy of another kind (a borrowed one, a sample) makes way for the
  // purchase, with its file.
  if (auto copy = container()->ebookModelWithProductID(productId); copy && copy->type() != kBoughtCopy) {
    // Gone before the download starts, so the old record and file are out of the way when the new
    // copy comes in.
    database->deleteModelWithObject(copy);
    QVBookFileManager::removeEBookFileWithEBook(copy);
  }
  container()->downloadCloudBook_isAppStoreBook(book, true);
  // Only after the download call, which ignores a book whose state is no longer
  // kCloudNotDownloaded.
  book->setDownloadState(QVBSCloudBook::kCloudDownloaded);
  table.reloadRowsAtIndexPaths_withRowAnimation({path}, pf::ui::TableViewRowAnimation::Automatic);
}

void QVBSAppStoreViewController::didSelectedHasDownloadRowAtIndexPath(const pf::ui::IndexPath& path) {
  if (path.row < 0 || size_t(path.row) >= appStoreData_.size()) return;
  auto record = container()->ebookModelWithProductID(appStoreData_[size_t(path.row)]->bookID().utf8());
  if (!record) {
    pf::logInfo(kLog, "no shelf record of the store purchase %@", appStoreData_[size_t(path.row)]->bookID());
    return;
  }
  QVBSCloudBookOpener::openRecord(record, *this, false);
}

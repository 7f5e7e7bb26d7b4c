// The reflowable screen's side of the cloud sync: when it syncs (opening,
// closing, leaving for the background, a return while the mobile-data
// question still shows), the question itself, the offer to jump to a newer
// cloud position, and the marks refreshed after a download and uploaded
// again.
#include <cmath>

#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/system/user_defaults.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "ui/qv_alert_view.h"
#include "ui/qv_check_box.h"

namespace {

double nowSince1970() { return pf::Date::now().timeIntervalSince1970(); }

// The check box of the mobile-data question, when the alert has one.
pf::Ref<QVCheckBox> syncCheckBox(pf::ui::AlertView& alert) {
  const auto& content = alert.contentView();
  if (!content) return nullptr;
  auto found = content->viewWithTag(QVReaderViewController::kSyncUse3GCheckBoxTag);
  // A missing box, or a view of another type under the tag, gives null, which the caller takes as
  // not ticked.
  return std::dynamic_pointer_cast<QVCheckBox>(found);
}

}  // namespace

// ---------------------------------------------------------------------------
// The hook

void QVReaderViewController::checkIfNeedAutoSync_onlySyncReadProgress_showSyncUse3GConfirmAlert(
    int syncType, bool onlyReadProgress, bool mayAsk) {
  // The checks run from the book to the network, and each one that fails ends the call without a
  // word to the user. Only the mobile-data case may lead to a question.
  if (openBookFailed_ || !book()) return;
  auto manager = QVSyncManager::sharedManager();
  if (!manager->canSyncForBook(book())) return;
  // A sync still running for this book is left alone. Starting another would clear the
  // once-per-sync flags while answers to the first are still due.
  if (manager->isSyncForBook(bookIdText())) return;
  const int permission = manager->canAutoSync();
  if (permission == QVSyncManager::kSyncMobileDataWhileWiFiOnly) {
    // A "使用" given on this screen counts for as long as the flag stays set, so closing can upload
    // over mobile data although the stored setting still says Wi-Fi only. Without it the call ends
    // here, whether or not the question was put.
    if (!isSyncUse3GConfirmAlertConfirmed_) {
      if (mayAsk && !QVGlobal::doNotShowSyncUse3GConfirmAlert()) showSyncUse3GConfirmAlert();
      return;
    }
  } else if (permission != QVSyncManager::kSyncAllowed) {
    return;
  }
  // The delegate is set before anything is requested, so that even an immediate answer reaches
  // this screen.
  manager->setDelegate(self<QVReaderViewController>());
  startSync_onlySyncReadProgress(syncType, onlyReadProgress);
}

// Starts a new round of sync and clears its two once-only flags before the first request.
// Follow-up requests, such as the upload after a download, go straight to the manager instead of
// through here. Otherwise each retry would clear the flag that limits it, and each follow-up would
// be recorded as another sync.
void QVReaderViewController::startSync_onlySyncReadProgress(int syncType, bool onlyReadProgress) {
  auto manager = QVSyncManager::sharedManager();
  const std::string bookId = bookIdText();
  retriedRefusedMarksUpload_ = false;
  toldSyncFailure_ = false;
  manager->syncReadProgressForBook_syncType(bookId, syncType);
  if (!onlyReadProgress) manager->syncBookMarkForBook_syncType(bookId, syncType);
  const std::string userId = QVGlobal::getUserId().value_or("");
  if (!userId.empty()) {
    auto record = clickRecord("synchronization");
    record.set("userId", pf::String(userId));
    addQVClickData(record);
  }
}

// ---------------------------------------------------------------------------
// The mobile-data question

void QVReaderViewController::showSyncUse3GConfirmAlert() {
  // The stored alert doubles as the mark that a question is showing, so a second request adds no
  // second alert.
  if (syncUse3GConfirmAlert_) return;
  auto alert = pf::ui::AlertView::alert(pf::String("是否使用移动流量同步数据"), pf::String(),
                                        self<QVReaderViewController>(), pf::String("不使用"),
                                        {pf::String("使用")});
  alert->setTag(kSyncUse3GAlertTag);
  // The alert's own content view holds the box; it adds the 30 points the
  // box needs between the title and the buttons.
  auto content = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame,
                                        pf::Rect{{0, 0}, {pf::ui::AlertView::kWidth, 30}});
  auto box = QVCheckBox::checkBoxWithFrame({{24, 5}, {160, 20}});
  box->setText(pf::String("以后不再提示"));
  // syncCheckBox finds the box again by this tag when the answer comes.
  box->setTag(kSyncUse3GCheckBoxTag);
  content->addSubview(box);
  alert->setContentView(content);
  syncUse3GConfirmAlert_ = alert;
  alert->show();
}

// Takes the answer and applies it at two levels. The flag on the screen follows every answer,
// while the stored settings change only when the box is ticked. Ticked with "使用", Wi-Fi only
// becomes false and later syncs need no question; ticked with "不使用", it becomes true and later
// mobile-data syncs end silently.
void QVReaderViewController::answerSyncUse3GAlert(pf::ui::AlertView& alert, int64_t index) {
  const bool use = index != alert.cancelButtonIndex();
  if (auto box = syncCheckBox(alert); box && box->isChecked()) {
    QVGlobal::setDoNotShowSyncUse3GConfirmAlert(true);
    QVGlobal::setIsOnlySyncInWifi(!use);
    pf::UserDefaults::standardUserDefaults()->synchronize();
  }
  isSyncUse3GConfirmAlertConfirmed_ = use;
  if (use) {
    // The sync starts directly, not through the checks that raised the question, and is a full
    // download of position and marks whatever type was first asked for.
    QVSyncManager::sharedManager()->setDelegate(self<QVReaderViewController>());
    startSync_onlySyncReadProgress(QVSyncManager::kSyncDownload, false);
    addQVClickData(clickRecord("mobileFlowSyn"));
  }
  // Until this is cleared, showSyncUse3GConfirmAlert refuses to put the question again.
  syncUse3GConfirmAlert_ = nullptr;
}

// ---------------------------------------------------------------------------
// The cloud position

bool QVReaderViewController::canShowCloudReadProgressAlert() {
  // Nothing to offer, an offer already showing, or no pages to compare it with.
  if (!cloudReadProgress_ || cloudReadProgressAlert_ || !contentViewController_) return false;
  auto kernel = contentViewController_->kernel();
  // The offer compares whole-book pages, which exist once the current
  // layout is counted.
  if (!kernel || kernel->isComputePages() || !contentViewController_->isPageCountKnown()) return false;
  // An offer must not appear over another presented screen or the side panel. The position stays
  // stored meanwhile, and hiding the panel tries again.
  if (presentedViewController()) return false;
  return !isLeftViewVisible();
}

// Tells "not now" from "not worth offering". When the screen can't show the alert the position is
// kept for a later call; when the position itself is turned down it is dropped, so it isn't judged
// again.
void QVReaderViewController::offerWaitingCloudReadProgress() {
  if (!canShowCloudReadProgressAlert()) return;
  if (!showCloudReadProgressAlert(*cloudReadProgress_)) cloudReadProgress_.reset();
}

// Returns true only if the alert was shown. Every false means that this position should be
// forgotten, so a condition that may pass with time belongs in canShowCloudReadProgressAlert
// instead.
bool QVReaderViewController::showCloudReadProgressAlert(const pf::Dictionary& progress) {
  if (!contentViewController_ || !book()) return false;
  const int32_t chapter = progress.get("chaptersIndex").intValue();
  const int32_t element = progress.get("characterIndex").intValue();
  if (chapter < 0 || element < 0) return false;
  const int32_t cloudPage =
      contentViewController_->pageNumWithChapterIndex_elementIndex(uint32_t(chapter), uint32_t(element));
  // Page numbers count from 1 here, so zero or less means that no page was found. A page beyond
  // the counted total is turned down as well: with 10 pages counted, page 21 is not offered.
  if (cloudPage <= 0 || uint32_t(cloudPage) > progressPageCount_) return false;
  const double cloudTime = progress.get("clientOperateTime").doubleValue();
  // The cloud must be strictly newer; equal times give no offer.
  if (cloudTime <= book()->readProgressOpTime()) return false;
  // Negative start indices are raised to 0 before the cast, because -1 as uint32_t would become
  // 4294967295.
  const int32_t startPage = contentViewController_->pageNumWithChapterIndex_elementIndex(
      uint32_t(std::max(startReadChapterIndex_, 0)), uint32_t(std::max(startReadElementIndex_, 0)));
  // Neither the page where this reading began nor the page now showing is worth a jump.
  if (cloudPage == startPage) return false;
  const int32_t current = int32_t(progressPageNumber_);
  if (cloudPage == current) return false;
  const std::string when =
      QVStringFromDate(pf::Date(cloudTime), "yyyy年M月d日 HH:mm分");
  const std::string message = pf::format("您在当前设备阅读进度是%d页，您云端阅读进度是%@阅读到的第%d页。",
                                         current, when, cloudPage);
  cloudReadProgressAlert_ = UIAlertView_Extension::
      showWithTitle_message_delegate_tag_cancelButtonTitle_otherButtonTitles(
          pf::String("是否同步云端进度继续阅读?"), pf::String(message), self<QVReaderViewController>(),
          kCloudProgressAlertTag, pf::String("取消"), {pf::String("确认")});
  return true;
}

void QVReaderViewController::answerCloudProgressAlert(int64_t index) {
  // This local reference keeps the alert alive while it is being answered.
  auto alert = cloudReadProgressAlert_;
  if (alert && index != alert->cancelButtonIndex() && cloudReadProgress_ && contentViewController_) {
    // The page is worked out again from chapter and element, since the layout may have changed
    // after the message was written.
    const int32_t page = contentViewController_->pageNumWithChapterIndex_elementIndex(
        cloudReadProgress_->get("chaptersIndex").unsignedIntValue(),
        cloudReadProgress_->get("characterIndex").unsignedIntValue());
    // gotoPageNumber counts from 0 while the message counts from 1: page 8 in the alert is number
    // 7 here.
    if (page > 0) contentViewController_->gotoPageNumber(uint32_t(page - 1));
    pf::Dictionary record;
    record.set("action", pf::Value("isSynCloudProgress"));
    record.set("operatTime", pf::String(pf::format("%lf", nowSince1970())));
    addQVClickData(record);
  }
  // Either answer uses up the position, so cancelling doesn't bring the same offer back later.
  cloudReadProgress_.reset();
  cloudReadProgressAlert_ = nullptr;
}

void QVReaderViewController::dismissCloudReadProgressAlert() {
  if (!cloudReadProgressAlert_) return;
  auto alert = cloudReadProgressAlert_;
  // The delegate goes first, so that the dismissal isn't reported back as the user's answer.
  alert->setDelegate({});
  alert->dismissWithClickedButtonIndex_animated(alert->cancelButtonIndex(), false);
  cloudReadProgressAlert_ = nullptr;
  cloudReadProgress_.reset();
}

// ---------------------------------------------------------------------------
// Reports of the sync manager

void QVReaderViewController::didFinishedSyncReadProgressForBook_syncType_result(
    const std::string& bookId, int syncType, const pf::Dictionary& result) {
  // Only a download brings a position to offer, and one for another book must not move this one.
  if (syncType != QVSyncManager::kSyncDownload || bookId != bookIdText()) return;
  const pf::Value progress = result.get("bookReadingProgress");
  if (!progress.dictionary()) return;
  // A later download replaces a position that is still waiting.
  cloudReadProgress_ = *progress.dictionary();
  // Offered now when it can be, else it waits for the next chance.
  offerWaitingCloudReadProgress();
}

void QVReaderViewController::didFinishedSyncBookMarkForBook_syncType_result(
    const std::string& bookId, int syncType, const pf::Dictionary&) {
  // An upload's success ends the chain. If it passed here too, each upload would start another.
  if (syncType != QVSyncManager::kSyncDownload) return;
  reloadBookmarkListIfShown();
  if (contentViewController_) contentViewController_->refreshAllLoadedPagesBookMarks();
  // The merged marks go back up after every download. This is also the second half of a retry: a
  // refused upload asks for a download, and the new upload starts here.
  QVSyncManager::sharedManager()->syncBookMarkForBook_syncType(bookId, QVSyncManager::kSyncUpload);
}

void QVReaderViewController::didFailedSyncBookMarkForBook_syncType_error(const std::string& bookId,
                                                                        int syncType,
                                                                        const pf::Error& error) {
  // A server that keeps refusing would otherwise be asked forever.
  if (syncType == QVSyncManager::kSyncUpload && error.code == QVSyncManager::kMarksOutOfDateCode &&
      !retriedRefusedMarksUpload_) {
    // Set before the download is requested, because that download leads to another upload. If that
    // one is refused too, it falls through to the failure tip.
    retriedRefusedMarksUpload_ = true;
    QVSyncManager::sharedManager()->syncBookMarkForBook_syncType(bookId, QVSyncManager::kSyncDownload);
    return;
  }
  tellSyncFailure(bookId, error);
}

void QVReaderViewController::didFailedSyncReadProgressForBook_syncType_error(const std::string& bookId, int,
                                                                            const pf::Error& error) {
  tellSyncFailure(bookId, error);
}

void QVReaderViewController::tellSyncFailure(const std::string& bookId, const pf::Error& error) {
  // Every failure is logged, including those that show no tip.
  pf::logInfo("QVReaderViewController", "sync of %@ failed with %d", bookId, error.code);
  // The position and the marks fail together when the network is down:
  // one tip says it.
  if (bookId != bookIdText() || toldSyncFailure_ || !onScreen_) return;
  // Stays set until startSync_onlySyncReadProgress clears it, so a later failure in the same round
  // is silent even if its reason differs.
  toldSyncFailure_ = true;
  const bool otherAccount = error.code == QVSyncManager::kMarksOfAnotherAccountCode;
  showTips(pf::String(otherAccount ? kSyncOtherAccountTip : kSyncFailedTip));
}

// Shows how far the clock is off, in the largest fitting unit, and returns whether the user was
// told. The direction is dropped by fabs. For example, 90000 seconds is below two days and reads
// as 25 hours, 172800 reads as 2 days, and 3599 rounds to 60 minutes.
bool QVReaderViewController::syncFoundClockOff(double secondsAhead) {
  if (!onScreen_) return false;
  const double off = std::fabs(secondsAhead);
  std::string amount;
  if (off >= 2 * 86400) {
    amount = pf::format("%d天", int64_t(std::llround(off / 86400)));
  } else if (off >= 3600) {
    amount = pf::format("%d小时", int64_t(std::llround(off / 3600)));
  } else {
    amount = pf::format("%d分钟", int64_t(std::llround(off / 60)));
  }
  showTips(pf::String(pf::format(kClockOffTip, amount)));
  return true;
}

std::optional<std::string> QVReaderViewController::chapterNameForBook_chapterIndex_isChapterLegal(
    const std::string& bookId, int chapterIndex, bool* legal) {
  // Only the copy is read: other threads may ask too.
  const auto& copy = *contentFileTitles_;
  // Held to the end, so that id, titles and known flag are read as one set.
  std::lock_guard<std::mutex> lock(copy.mutex);
  // Another book, or chapters not counted yet: the mark is kept, unnamed.
  if (!copy.known || bookId.empty() || bookId != copy.bookId) return std::nullopt;
  // Only a chapter this book lacks drops the mark.
  if (chapterIndex < 0 || size_t(chapterIndex) >= copy.titles.size()) {
    // The flag is only ever written as false, so the caller must set it to true before asking.
    if (legal) *legal = false;
    return std::nullopt;
  }
  return copy.titles[size_t(chapterIndex)];
}

// Replaces the copy that the lookup above reads. The titles are gathered before the lock is taken,
// so another thread waits only for the assignments. With known false the list stays empty, and
// lookups then keep marks unnamed rather than reject them.
void QVReaderViewController::updateContentFileTitles(bool known) {
  std::vector<std::string> titles;
  if (known && contentViewController_) titles = contentViewController_->contentFileTitles();
  const std::string bookId = bookIdText();
  auto& copy = *contentFileTitles_;
  std::lock_guard<std::mutex> lock(copy.mutex);
  // All three change under one lock; otherwise a lookup could match one book's id against another
  // book's titles.
  copy.bookId = bookId;
  copy.titles = std::move(titles);
  copy.known = known;
}

// Reading progress, reading time and the click records of the reflowable
// screen.
//
// Progress is a whole-book page over the page count, so it exists only for
// the layout whose pages have been counted: until the page controller has
// counted the current layout, turns and counts leave the stored progress,
// the read-to-the-end flag and "finishRead" alone.
//
// Reading time counts time on screen: a span opens when the screen has
// appeared and closes when it is saved: on close, and when a screen it
// presents covers it. Time in the background is left out; a return to the
// foreground saves the span up to the moment the application left when the
// last saving is more than a minute old (or there was none).
#include <filesystem>
#include <limits>

#include "foundation/qv_global.h"
#include "app/screens/qv_navigation.h"
#include "app/services/qv_analytics.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_page_style.h"
#include "platform/core/format.h"
#include "platform/system/application.h"
#include "platform/system/user_defaults.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "reader/settings/qv_reader_font_manager.h"

namespace {

double nowSince1970() { return pf::Date::now().timeIntervalSince1970(); }

pf::String seconds(double time) { return pf::String(pf::format("%ld", long(time))); }

}  // namespace

std::string QVReaderViewController::bookIdText() const {
  return book() ? book()->bookId().utf8() : std::string();
}

pf::Dictionary QVReaderViewController::clickRecord(const char* action) const {
  pf::Dictionary record;
  record.set("action", pf::Value(action));
  record.set("operateTime", seconds(nowSince1970()));
  return record;
}

void QVReaderViewController::addQVClickData(const pf::Dictionary& record) {
  QVNavigation::saveQVClickDataDic(record);
}

void QVReaderViewController::addQVClick() {
  auto record = clickRecord("firstOpenReader");
  auto style = QVKernel::defaulPpageStyle();
  record.set("fontValue", style ? style->numberOfCharsOneLine() : 0u);
  record.set("backgroud", QVGlobal::getReaderBackgroundIndex(isNightMode_));
  const std::string font = style ? style->fontFilePath() : std::string();
  record.set("fontName", std::filesystem::path(font).stem().string());
  record.set("flipPageByVoice", 0);
  record.set("slakeScreen", 0);
  record.set("flipPage", QVGlobal::getReaderPageFlipAnimationType());
  record.set("nightModel", isNightMode_);
  const char* refer = from() == kFromStoreBook ? "itemPage" : from() == kFromReview ? "comment" : "shelf";
  record.set("refer", pf::Value(refer));
  addQVClickData(record);
}

// ---------------------------------------------------------------------------
// Counting pages and the progress

void QVReaderViewController::willCaculateTotalPage() { setPageSliderCounting(true); }

void QVReaderViewController::didCaculateTotalPage() {
  auto kernel = contentViewController_ ? contentViewController_->kernel() : nullptr;
  progressPageCount_ = kernel ? kernel->totalPageNumber() : 0;
  progressPageNumber_ = 0;
  setPageSliderCounting(false);
  if (contentViewController_) {
    auto current = std::dynamic_pointer_cast<QVPageView>(
        contentViewController_->contentScrollView()->curContentPageView());
    const int32_t n = contentViewController_->pageNumForPageView(current);
    if (n > 0) moveProgressTo(uint32_t(n));
  }
  saveReadProgress();
  if (leftViewController_) leftViewController_->categoryView()->refreshData();
  offerWaitingCloudReadProgress();
}

void QVReaderViewController::didScrollToPageView(const pf::Ref<pf::ui::View>& pageView) {
  auto pv = std::dynamic_pointer_cast<QVPageView>(pageView);
  if (!contentViewController_ || !pv) return;
  if (leftViewController_) {
    // A page before the first entry lights no row.
    const auto row = contentViewController_->catalogueRowForPageView(pv);
    leftViewController_->categoryView()->setCurChapterIndex(
        row.value_or(std::numeric_limits<uint32_t>::max()));
  }
  auto kernel = contentViewController_->kernel();
  // Numbers of a layout still being counted are not the book's.
  if (!kernel || kernel->isComputePages() || !contentViewController_->isPageCountKnown()) return;
  const int32_t n = contentViewController_->pageNumForPageView(pv);
  if (n <= 0) return;
  moveProgressTo(uint32_t(n));
  saveReadProgress();
}

void QVReaderViewController::moveProgressTo(uint32_t pageNumber) {
  progressPageNumber_ = std::min(pageNumber, progressPageCount_);
  if (progressSlider_) progressSlider_->setValue(progressPageNumber_);
}

void QVReaderViewController::saveReadProgress() {
  if (!book() || !contentViewController_ || !contentViewController_->isPageCountKnown()) return;
  if (progressPageCount_ == 0 || progressPageNumber_ == 0) return;
  book()->setReadProgress(float(progressPageNumber_) / float(progressPageCount_));
  const std::string bookId = bookIdText();
  // readingFinished() reads the flag set below, so it is asked first.
  const bool finishing =
      progressPageNumber_ == progressPageCount_ && !bookId.empty() && !book()->readingFinished();
  auto defaults = pf::UserDefaults::standardUserDefaults();
  if (finishing) {
    book()->setReadFinishedTime(nowSince1970());
    defaults->setBool(true, bookId);
  }
  storeBook();
  if (!finishing || book()->type() != 1) return;
  defaults->synchronize();
  auto record = clickRecord("finishRead");
  record.set("productId", pf::String(bookId));
  addQVClickData(record);
}

// ---------------------------------------------------------------------------
// Reading time

void QVReaderViewController::saveReadDuration() { saveReadDurationUntil(nowSince1970()); }

void QVReaderViewController::saveReadDurationUntil(double end) {
  closeReaderDate_ = end;
  lastReadDurationSaving_ = nowSince1970();
  const double span = std::max(0.0, end - openReaderDate_ - backgroundSeconds_);
  backgroundSeconds_ = 0;
  if (!book()) return;
  book()->setReadInterval(book()->readInterval() + span);
  storeBook();
  pf::Dictionary record;
  record.set("action", pf::Value("readingTime"));
  record.set("startTime", seconds(openReaderDate_));
  record.set("endTime", seconds(end));
  record.set("length", span);
  record.set("productId", book()->bookId());
  addQVClickData(record);
  if (book()->type() == 2) {
    auto borrowed = clickRecord("borrowBookReadTime");
    borrowed.set("readingTime", span);
    borrowed.set("productId", book()->bookId());
    addQVClickData(borrowed);
  }
}

void QVReaderViewController::appEnterBackground(const pf::Notification&) {
  if (closed_) return;
  backgroundDate_ = nowSince1970();
  if (!cloudReadProgressAlert_) {
    checkIfNeedAutoSync_onlySyncReadProgress_showSyncUse3GConfirmAlert(QVSyncManager::kSyncUpload,
                                                                      true, false);
  }
}

void QVReaderViewController::appEnterForeground(const pf::Notification&) {
  if (closed_) return;
  const double now = nowSince1970();
  const double left = backgroundDate_.value_or(now);
  backgroundDate_.reset();
  // Behind a screen it presented the reader has no open span.
  if (onScreen_) {
    if (!lastReadDurationSaving_ || now - *lastReadDurationSaving_ > kForegroundSaveInterval) {
      saveReadDurationUntil(left);
      openReaderDate_ = now;
    } else {
      backgroundSeconds_ += now - left;
    }
  }
  if (syncUse3GConfirmAlert_) {
    checkIfNeedAutoSync_onlySyncReadProgress_showSyncUse3GConfirmAlert(QVSyncManager::kSyncDownload,
                                                                      false, false);
  }
}

// ---------------------------------------------------------------------------
// The screen's life

void QVReaderViewController::setUpReaderServices() {
  auto center = pf::NotificationCenter::defaultCenter();
  auto me = self<QVReaderViewController>();
  center->addObserver(me, &QVReaderViewController::appEnterBackground,
                      pf::Application::kDidEnterBackgroundNotification);
  center->addObserver(me, &QVReaderViewController::appEnterForeground,
                      pf::Application::kWillEnterForegroundNotification);
  center->addObserver(me, &QVReaderViewController::fontFinishedDownload,
                      QVReaderFontManager::kFontDidFinishDownloading);
  showDownloadFontTip();
  checkIfNeedAutoSync_onlySyncReadProgress_showSyncUse3GConfirmAlert(QVSyncManager::kSyncDownload,
                                                                    false, true);
  addQVClick();
}

void QVReaderViewController::readerServicesWillAppear() {
  qvAnalytics()->beginEvent(kReadingDurationEvent);
}

void QVReaderViewController::readerServicesDidAppear() {
  onScreen_ = true;
  openReaderDate_ = nowSince1970();
  backgroundSeconds_ = 0;
  offerWaitingCloudReadProgress();
}

void QVReaderViewController::readerServicesWillDisappear() {
  qvAnalytics()->endEvent(kReadingDurationEvent);
  // Covered by a screen it presents: the time so far is reading time, the
  // time behind that screen is not.
  if (onScreen_ && !closed_) saveReadDuration();
  onScreen_ = false;
}

void QVReaderViewController::readerServicesClose() {
  dismissCloudReadProgressAlert();
  if (syncUse3GConfirmAlert_) {
    auto alert = syncUse3GConfirmAlert_;
    syncUse3GConfirmAlert_ = nullptr;
    alert->dismissWithClickedButtonIndex_animated(alert->cancelButtonIndex(), false);
  }
  if (book()) book()->setReadProgressOpTime(nowSince1970());
  checkIfNeedAutoSync_onlySyncReadProgress_showSyncUse3GConfirmAlert(QVSyncManager::kSyncUpload,
                                                                    false, false);
  // Behind a presented screen (or never shown) there is no open span.
  if (onScreen_) saveReadDuration();
  onScreen_ = false;
}

void QVReaderViewController::readerServicesRelease() {
  auto manager = QVSyncManager::sharedManager();
  if (manager && manager->delegate().lock().get() == nullptr) manager->setDelegate({});
}

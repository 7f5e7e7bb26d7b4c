// Buying the book, sharing it, its reviews and its reading trace from the
// reflowable screen, the answers to the screen's alerts of these parts, and
// what they need of the bars, the slider and the side panel.
#include "app/base/qv_global.h"
#include "app/base/qv_utility.h"
#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "app/services/qv_analytics.h"
#include "platform/net/image_cache.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "ui/qv_alert_view.h"

namespace {

// The purchase code of a book kind; -1 for books not bought from the reader.
int purchaseCode(int32_t type) {
  switch (type) {
    case 2: return 5;  // borrowed
    case 3: return 6;  // sample from a nearby reader's shelf
    case 0: return 7;  // sample
    default: return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Buying

void QVReaderViewController::payBtnClicked(pf::ui::Button*) {
  if (!book()) return;
  const int code = purchaseCode(book()->type());
  if (code < 0) return;
  hideBarsForAction();
  qvAnalytics()->event(kPaymentEvent);
  showLoadingGIFOnWindowWithTip(pf::String(kPurchaseLoadingTip));
  QVNavigation::IapBuyBookWithProductId_withDelegate_From(bookIdText(), self<QVReaderViewController>(),
                                                          code);
}

void QVReaderViewController::buyBook() { payBtnClicked(nullptr); }

void QVReaderViewController::processViewStyle(bool success) {
  hideLoadingGIF();
  if (success) {
    UIAlertView_Extension::showWithTitle_message_delegate_tag_cancelButtonTitle_otherButtonTitles(
        pf::String("购买成功"), pf::String("是否现在下载到书架"), self<QVReaderViewController>(),
        kPurchaseSucceededAlertTag, pf::String("取消"), {pf::String("下载")});
  } else {
    UIAlertView_Extension::showWithTitle_message(pf::String("交易失败，请稍后重试"), pf::String());
  }
}

void QVReaderViewController::answerPurchaseAlert(pf::ui::AlertView& alert, int64_t index) {
  if (index == alert.cancelButtonIndex() || !book()) return;
  // The sample becomes the bought store book; closing writes the record.
  book()->setType(1);
  book()->setAppStore(1);
  book()->setDownloadProgress(0);
  book()->setDownloadState(QVEBook::kDownloadRequested);
  QVNavigation::downloadBookWithReadBook(book());
  close();
}

// ---------------------------------------------------------------------------
// Sharing, reviews and the trace

void QVReaderViewController::shareBtnClicked(pf::ui::Button*) {
  if (!book()) return;
  hideBarsForAction();
  const std::string cover = book()->cover().utf8();
  pf::Ref<pf::gfx::Image> image;
  if (cover.rfind("http", 0) == 0) {
    // Only a picture already fetched; the share goes without one otherwise.
    image = pf::net::ImageCache::shared()->imageInMemory(cover);
  } else if (!cover.empty()) {
    image = QVUtility::getImage(cover);
  } else {
    image = QVUtility::getImage("IPHONE_BOOKSHELF_DEFAULT");
  }
  pf::Dictionary share;
  // A field the record does not have (nil, or empty in the shelf table) is
  // left out.
  auto put = [&share](const char* key, const pf::Value& value) {
    if (value.isNil() || (value.string() && value.string()->isEmpty())) return;
    share.set(key, value);
  };
  put("bookName", book()->name());
  put("productId", book()->bookId());
  put("bookDesc", book()->desc());
  put("shareImage", image);
  share.set("content", pf::String());
  shareWithContent_source(share, 2);
}

void QVReaderViewController::shareWithContent_source(const pf::Dictionary& content, int source) {
  shareView_ = QVNavigation::openShareThirdPlatViewWithDic_delegate_from(
      content.mutableCopy(), self<QVReaderViewController>(), source);
}

void QVReaderViewController::commentBtnClicked(pf::ui::Button*) {
  if (!book()) return;
  const int32_t type = book()->type();
  const int code = (type == 0 || type == 2 || type == 3) ? 21 : 17;
  auto list = QVNavigation::openAllBookReviews_from(bookIdText(), code);
  // The reviews navigation refuses a second list of the same book: that
  // list is already open behind, so nothing is shown.
  if (!list) return;
  auto navigation =
      QVControllerManager::shareManager()->navControllerWithClassName_child("QVNavigationViewController", list);
  if (navigation) presentViewController_animated_completion(navigation, true, nullptr);
}

void QVReaderViewController::footPrintBtnClicked(pf::ui::Button*) {
  if (const auto& provider = traceScreenProvider()) {
    auto readBook = contentViewController_ ? contentViewController_->readBook() : book();
    if (auto trace = provider(readBook)) presentViewController_animated_completion(trace, true, nullptr);
  }
  const auto stamped = clickRecord("footmarkInReading");
  pf::Dictionary record;
  record.set("action", stamped.get("action"));
  record.set("referType", pf::Value("menu"));
  record.set("operateTime", stamped.get("operateTime"));
  addQVClickData(record);
}

// ---------------------------------------------------------------------------
// Alerts

bool QVReaderViewController::answerServiceAlert(pf::ui::AlertView& alert, int64_t index) {
  switch (alert.tag()) {
    case kPurchaseSucceededAlertTag:
      answerPurchaseAlert(alert, index);
      return true;
    case kSyncUse3GAlertTag:
      answerSyncUse3GAlert(alert, index);
      return true;
    case kCloudProgressAlertTag:
      answerCloudProgressAlert(index);
      return true;
    case kDownloadFontAlertTag:
      answerDownloadFontAlert(index);
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// The bars, the slider and the side panel

void QVReaderViewController::hideBarsForAction() { setControlsHidden_animated(true, true); }

double QVReaderViewController::bottomBarTop() {
  if (!bottomView_) return view()->bounds().size.height;
  return bottomView_->superview()->convertPoint_toView(bottomView_->frame().origin, view().get()).y;
}

void QVReaderViewController::offerBrightnessTip() { showBightnessTipIfNecessary(); }

void QVReaderViewController::setPageSliderCounting(bool counting) {
  if (leftViewController_) leftViewController_->categoryView()->setIsCaculating(counting);
  if (!progressSlider_) return;
  progressSlider_->setEnableActions(!counting);
  if (!counting && progressPageCount_ > 0) {
    progressSlider_->setMinimumValue(1);
    progressSlider_->setMaximumValue(progressPageCount_);
  }
}

void QVReaderViewController::setPageSliderValue(uint32_t pageNumber) {
  if (progressSlider_) progressSlider_->setValue(pageNumber);
}

void QVReaderViewController::refreshCatalogue() {
  if (leftViewController_) leftViewController_->categoryView()->refreshData();
}

void QVReaderViewController::setCatalogueChapterIndex(uint32_t index) {
  if (leftViewController_) leftViewController_->categoryView()->setCurChapterIndex(index);
}

bool QVReaderViewController::isSidePanelVisible() const { return isLeftViewVisible(); }

void QVReaderViewController::reloadBookmarkListIfShown() {
  if (!isLeftViewVisible()) return;
  if (leftViewController_->curSelectType() == QVReaderLeftViewController::kPageBookmarks) {
    leftViewController_->bookmarkView()->reloadData();
  }
}

void QVReaderViewController::setSidePanelNightMode(bool night) {
  if (leftViewController_) leftViewController_->setIsNightMode(night);
}

void QVReaderViewController::setSidePanelBackgroundColor(const pf::Ref<pf::gfx::Color>& color) {
  if (leftViewController_) leftViewController_->view()->setBackgroundColor(color);
}

void QVReaderViewController::resetNightModeBtnState() {
  if (!nightModeBtn_) return;
  nightModeBtn_->setImage_forState(
      QVUtility::imageNamed(isNightMode_ ? "READER_BOTTOM_SUN" : "READER_BOTTOM_MOON"),
      pf::ui::ControlStateNormal);
  nightModeBtn_->setTitle_forState(pf::String(isNightMode_ ? "日间" : "夜间"), pf::ui::ControlStateNormal);
}

void QVReaderViewController::shareButtonClicked() { shareBtnClicked(nullptr); }

pf::Ref<pf::ui::View> QVReaderViewController::downloadFontTipView() const { return downloadFontTipBtn_; }

pf::Ref<pf::ui::View> QVReaderViewController::settingPanelView() const {
  return settingViewController_ && settingViewController_->isViewLoaded() ? settingViewController_->view()
                                                                         : nullptr;
}

// Buying the book, sharing it, its reviews and its reading trace from the
// reflowable screen, the answers to the screen's alerts of these parts, and
// what they need of the bars, the slider and the side panel.
#include "foundation/qv_utility.h"
#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "app/services/qv_analytics.h"
#include "platform/net/image_cache.h"
#include "reader/screen/qv_reader_view_controller.h"
#include "ui/qv_alert_view.h"

namespace {

// The purchase code of a kind of book the reader sells.
int purchaseCode(int32_t type) {
  switch (type) {
    case 2: return 5;  // borrowed
    case 3: return 6;  // sample from a nearby reader's shelf
    default: return 7;  // sample
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Buying

bool QVReaderViewController::sellsBook() const {
  if (!book()) return false;
  const int32_t type = book()->type();
  return type == 0 || type == 2 || type == 3;
}

void QVReaderViewController::payBtnClicked(pf::ui::Button*) {
  if (!sellsBook()) return;
  const int code = purchaseCode(book()->type());
  setControlsHidden_animated(true, true);
  qvAnalytics()->event(kPaymentEvent);
  showLoadingGIFOnWindowWithTip(pf::String(kPurchaseLoadingTip));
  QVNavigation::IapBuyBookWithProductId_withDelegate_From(bookIdText(), self<QVReaderViewController>(),
                                                          code);
}

void QVReaderViewController::buyBook() { payBtnClicked(nullptr); }

void QVReaderViewController::processViewStyle(bool success) {
  purchaseEnded(success ? QVPurchaseOutcome::kPaid : QVPurchaseOutcome::kFailed);
}

// Paid money that is not confirmed yet is said as such: offering to buy
// again would charge twice.
void QVReaderViewController::purchaseEnded(QVPurchaseOutcome outcome) {
  hideLoadingGIF();
  if (outcome == QVPurchaseOutcome::kPaid) {
    UIAlertView_Extension::showWithTitle_message_delegate_tag_cancelButtonTitle_otherButtonTitles(
        pf::String("购买成功"), pf::String("是否现在下载到书架"), self<QVReaderViewController>(),
        kPurchaseSucceededAlertTag, pf::String("取消"), {pf::String("下载")});
  } else if (outcome == QVPurchaseOutcome::kFailed || outcome == QVPurchaseOutcome::kCancelled) {
    UIAlertView_Extension::showWithTitle_message(pf::String("交易失败，请稍后重试"), pf::String());
  } else {
    showPurchaseOutcomeAlert(outcome);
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
  setControlsHidden_animated(true, true);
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
  const int code = sellsBook() ? 21 : 17;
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

double QVReaderViewController::bottomBarTop() {
  if (!bottomView_) return view()->bounds().size.height;
  return bottomView_->superview()->convertPoint_toView(bottomView_->frame().origin, view().get()).y;
}

void QVReaderViewController::setPageSliderCounting(bool counting) {
  if (leftViewController_) leftViewController_->categoryView()->setIsCaculating(counting);
  if (!progressSlider_) return;
  progressSlider_->setEnableActions(!counting);
  if (!counting && progressPageCount_ > 0) {
    progressSlider_->setMinimumValue(1);
    progressSlider_->setMaximumValue(progressPageCount_);
  }
}

void QVReaderViewController::reloadBookmarkListIfShown() {
  if (!isLeftViewVisible()) return;
  if (leftViewController_->curSelectType() == QVReaderLeftViewController::kPageBookmarks) {
    leftViewController_->bookmarkView()->reloadData();
  }
}

void QVReaderViewController::shareButtonClicked() { shareBtnClicked(nullptr); }

pf::Ref<pf::ui::View> QVReaderViewController::settingPanelView() const {
  return settingViewController_ && settingViewController_->isViewLoaded() ? settingViewController_->view()
                                                                         : nullptr;
}

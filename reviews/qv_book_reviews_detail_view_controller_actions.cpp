// What the user does on a review's detail: reply, share, praise, favourite,
// read the book, open its pages and the pages of people.
#include <algorithm>
#include <cstdint>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/net/image_cache.h"
#include "platform/net/url.h"
#include "reader/screen/qv_reader_book_handler.h"
#include "reviews/qv_book_reviews_detail_view_controller.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_reply_view_controller.h"
#include "ui/qv_alert_view.h"

namespace {

// Handlers here turn taps on a review's detail into replies, shares, praise, favourites, downloads
// and pages. Most first fetch the record behind the screen or the tapped view, and return quietly
// when there is none. Work that finishes later comes back through completions holding the screen
// weakly, or through callbacks on the screen, which then refresh counts, lists, buttons and
// records. Praise runs from the tool bar through the praise service to
// bookReviewCallbackType_result_userInfo. A favourite runs from the book card through its manager
// to favorateCompleted, which settles the local collection before redrawing.
constexpr const char* kLog = "QVBookReviewsDetailViewController";
constexpr const char* kPersonClassName = "QVBookReviewsPersonContainerViewController";
constexpr const char* kMoreClassName = "QVBookReviewsMoreViewController";
constexpr const char* kComposeClassName = "QVSendWeiboViewController";
constexpr const char* kDefaultCover = "BOOKCOVER_168X240";
constexpr int kEBookCode = 98;
constexpr int kPaperBookCode = 1;

// Wraps the text form back into a Value, for calls that take a Value but are to get text even
// where the record holds a number.
pf::Value text(const pf::Value& value) { return pf::Value(pf::String(QVStringOrEmpty(value))); }

// A user id worth a page: present, and not an empty text.
bool hasUserId(const pf::Value& userId) {
  // The trim matters: an id of only spaces counts as absent, just like a nil one, and opens no
  // page.
  return !userId.isNil() && !QVTrimmedString(QVStringOrEmpty(userId)).empty();
}

// The typed lookup gives null when the card holds no book, so each caller tests the result before
// using it.
pf::Ref<QVBookReviewsEBook> bookOf(QVBookDetailView& view) {
  return view.data().object<QVBookReviewsEBook>();
}

}  // namespace

// The book of this detail is the first entry of the list under kBookKey. A value that is no array,
// or an empty array, gives null, and callers must check for it.
pf::Ref<QVBookReviewsEBook> QVBookReviewsDetailViewController::book() const {
  // Kept in a local because the array pointer taken next points into this value.
  const pf::Value list = detailList(kBookKey);
  const pf::Array* books = list.array();
  if (books == nullptr || books->count() == 0) return nullptr;
  return books->at(0).object<QVBookReviewsEBook>();
}

// Picks the navigation controller to present from when the screen is in one, and the screen itself
// otherwise, so the result is never null.
pf::Ref<pf::ui::ViewController> QVBookReviewsDetailViewController::navigationParent() {
  if (auto* navigation = navigationController()) return navigation->self<pf::ui::NavigationController>();
  return self<QVBookReviewsDetailViewController>();
}

// Login is modal over the given parent and gets no delegate, so nothing here resumes the
// interrupted action: the user has to tap again afterwards.
void QVBookReviewsDetailViewController::openLogin(const pf::Ref<pf::ui::ViewController>& parent) {
  auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(nullptr, kLoginFormType);
  if (login) QVControllerManager::shareManager()->present_parent(login, parent);
}

// Shared by the taps on the review's author, on a replier and on someone who praised. The id must
// hold text and the navigation must allow the push; otherwise the tap does nothing.
void QVBookReviewsDetailViewController::openPersonPage(const pf::Value& userId) {
  if (!hasUserId(userId)) return;
  if (!QVBookReviewsControllerNavigation::defaultNavigation()->canPushWithWithUserId(userId)) return;
  auto manager = QVControllerManager::shareManager();
  // The page is made from its class name, which can yield null; the check below turns that into no
  // navigation.
  auto person = manager->controllerWithClassName_parameter(
      kPersonClassName, pf::Value(pf::Dictionary{{"iUserId", userId}, {"iFrom", kOpenFrom}}));
  if (!person) return;
  person->setHidesBottomBarWhenPushed(false);
  manager->navigateTo_parent(person, self<QVBookReviewsDetailViewController>());
}

// -- Tool bar.

void QVBookReviewsDetailViewController::bookReviewDetailToolView_withButton(QVBookReviewDetailToolView&,
                                                                            unsigned button) {
  switch (button) {
    case QVBookReviewDetailToolView::kButtonReply:
      // Answers the review itself, so there is no quoted reply and no third user: those arguments
      // stay nil. Without a loaded review the button does nothing.
      if (auto record = review()) {
        inner_SendReplyWithReviewId_userId_comment_atUser_originalContent_thirdUserId(
            record->reviewId_, text(record->customerId_), text(record->comment_), pf::Value(),
            pf::Value(), pf::Value());
      }
      break;
    case QVBookReviewDetailToolView::kButtonShare:
      inner_ShareBookReview();
      break;
    case QVBookReviewDetailToolView::kButtonPraise:
      inner_PraiseBookReview();
      break;
    default:
      break;
  }
}

// -- Reply.

void QVBookReviewsDetailViewController::
    inner_SendReplyWithReviewId_userId_comment_atUser_originalContent_thirdUserId(
        const pf::Value& reviewId, const pf::Value& userId, const pf::Value& comment,
        const pf::Value&, const pf::Value& originalContent, const pf::Value& thirdUserId) {
  // A new panel is made for each reply, given its completion and all its fields, and shown last,
  // so it appears already filled in.
  auto reply = pf::make<QVBookReviewsReplyViewController>();
  // Weak, so an open panel does not keep the screen alive; the completion locks it again before
  // touching any view.
  pf::Weak<QVBookReviewsDetailViewController> weak = weakSelf<QVBookReviewsDetailViewController>();
  reply->setReplyCompletion([weak](QVBookReviewsReplyViewController&, bool success, const pf::Value& repliedId,
                                   int64_t replyCount) {
    // A failed send changes no count and shows no tip from here.
    if (!success) return;
    // Brings the 64-bit count into 32 bits without wrapping: -1 becomes 0, and 5000000000 becomes
    // 4294967295.
    const auto count = static_cast<uint32_t>(std::clamp<int64_t>(replyCount, 0, UINT32_MAX));
    // The lists behind this screen show the same review's count on their
    // cards: they hear the new one, even when this screen has gone meanwhile.
    QVBookReviewsCellUpdateCenter::updateCallbackType_result_userInfo(
        kQVBookReviewsUpdateReplyCount, 0, QVBookReviewsCellUpdateCenter::userInfoWithReviewId_count(repliedId, count));
    auto screen = weak.lock();
    if (!screen) return;
    screen->inner_SetNavigateCountWithReplyCount_withPraiseCount(count, 0);
    // The reply list is loaded again rather than patched, because the completion brings only an id
    // and a count, not the new reply.
    screen->inner_UpdateReplyList(kQVLoadDataRefresh);
    screen->showTips(pf::String(kReplyDoneTip));
  });
  reply->setReviewId(reviewId);
  reply->setIUserId(userId);
  reply->setIComment(comment);
  // The panel opens empty whoever is answered.
  reply->setIAtUserInfo(pf::Value());
  reply->setIOriginalContent(originalContent);
  reply->setIThirdCustId(thirdUserId);
  reply->showCustomModalController(reply);
}

void QVBookReviewsDetailViewController::bookReviewsDetailReplyCellContentLongpress_atUser(
    QVBookReviewsDetailReplyCell& cell, const std::string& atUser) {
  auto record = review();
  auto answered = cell.data().object<QVBookReviewsReply>();
  // Both are needed: the review gives the id that is replied to, while the pressed reply supplies
  // the quoted text and the third user's id.
  if (!record || !answered) return;
  inner_SendReplyWithReviewId_userId_comment_atUser_originalContent_thirdUserId(
      record->reviewId_, text(record->customerId_), text(record->comment_),
      pf::Value(pf::String(atUser)), answered->replyContent_, answered->custId_);
}

// -- Share.

void QVBookReviewsDetailViewController::inner_ShareBookReview() {
  // The shared content mixes two records: the comment comes from the review, the name, description
  // and cover from the book. Sharing stops when either is missing.
  auto record = review();
  auto card = book();
  if (!record || !card) return;
  std::string productId = QVStringOrEmpty(card->productId_);
  // The book's own id wins; the review's id steps in only when the first is empty or all spaces.
  if (QVTrimmedString(productId).empty()) productId = QVStringOrEmpty(record->productId_);

  pf::Ref<pf::gfx::Image> cover;
  // An address that does not parse skips the cache lookup and leaves the cover empty, so the
  // default picture below takes over, as it does on a cache miss.
  if (const auto url = pf::URL::parse(QVStringOrEmpty(card->imgUrl_))) {
    cover = pf::net::ImageCache::shared()->imageFromCache(url->string());
  }
  if (!cover) cover = QVUtility::imageNamed(kDefaultCover);

  pf::Dictionary dic;
  QVSetObjectForKeySafely(dic, pf::Value(pf::String(productId)), "productId");
  QVSetObjectForKeySafely(dic, card->desc_, "bookDesc");
  QVSetObjectForKeySafely(dic, card->bookName_, "bookName");
  QVSetObjectForKeySafely(dic, record->comment_, "content");
  // Even the default picture may be missing, in which case the dictionary goes out without a
  // shareImage entry.
  if (cover) QVSetObjectForKeySafely(dic, pf::Value(pf::Ref<pf::Object>(cover)), "shareImage");
  // Held in a member while the user chooses a platform; the callback below releases it.
  shareView_ = QVNavigation::openShareThirdPlatViewWithDic_delegate_from(dic, self(), kShareSourceReview);
}

void QVBookReviewsDetailViewController::showSendShareViewController_ShareMode_WithDictionary(
    int source, int mode, const pf::Dictionary& dic) {
  pf::logInfo(kLog, "------share calllback");
  // The choice is made, so the share view is let go before the compose page is built and pushed.
  shareView_.reset();
  auto compose = QVControllerManager::shareManager()->controllerWithClassName_parameter(
      kComposeClassName,
      pf::Value(pf::Dictionary{{"shareMode", mode}, {"shareSource", source}, {"shareDic", dic}}));
  // The compose page is only pushed, never presented, so without a navigation controller nothing
  // opens.
  if (compose && navigationController())
    navigationController()->pushViewController_animated(compose, true);
}

// -- Praise.

void QVBookReviewsDetailViewController::inner_PraiseBookReview() {
  auto record = review();
  if (!record) return;
  // Made on the first praise and reused for later ones. Its delegate is a weak reference because
  // the screen owns the manager, and a strong one back would keep both alive.
  if (!praiseServiceManager_) {
    praiseServiceManager_ = pf::make<QVBookReviewsPraiseServiceManager>();
    praiseServiceManager_->setIDelegate(pf::Weak<QVBookReviewsPraiseServiceManagerDelegate>(
        std::dynamic_pointer_cast<QVBookReviewsPraiseServiceManagerDelegate>(self())));
  }
  praiseServiceManager_->executeService_userId_comment(record->reviewId_, text(record->customerId_),
                                                       text(record->comment_));
}

// Answers true for a logged-in user. Otherwise it opens the login page as a side effect and
// answers false.
std::optional<bool> QVBookReviewsDetailViewController::praiseServiceCanOperate(
    QVBookReviewsPraiseServiceManager&) {
  if (QVNavigation::isLogin()) return true;
  openLogin(self<QVBookReviewsDetailViewController>());
  return false;
}

void QVBookReviewsDetailViewController::bookReviewCallbackType_result_userInfo(
    uint32_t type, uint32_t result, const pf::Dictionary& userInfo) {
  if (type != kQVBookReviewsUpdatePraise) return;
  // Updates can concern other reviews too; without this test, praise given elsewhere would change
  // this screen's button and count.
  if (!QVBookReviewsCellUpdateCenter::userInfo_isForReviewId(userInfo, iReviewId_)) return;
  const int64_t count = userInfo.get(QVBookReviewsUpdateCountKey).integerValue();
  // Praise just given and praise given earlier both leave the button in its praised state; every
  // other result, a needed login included, shows it as not praised.
  const bool praised = result == kQVBookReviewsPraised || result == kQVBookReviewsPraisedAlready;
  if (result == kQVBookReviewsPraised) {
    // The floor of zero comes before the cast: a count of -1 would otherwise turn into a huge
    // unsigned number.
    inner_SetNavigateCountWithReplyCount_withPraiseCount(0, static_cast<uint64_t>(std::max<int64_t>(0, count)));
    inner_UpdatePraiseList(kQVLoadDataRefresh);
  } else if (result == kQVBookReviewsPraisedAlready) {
    showTips_hideAfterDelay(pf::String(kPraisedAgainTip), kPraisedAgainSeconds);
  } else if (result == kQVBookReviewsPraiseNeedsLogin) {
    openLogin(navigationParent());
  }
  if (toolView_) {
    toolView_->setImage_withButton(QVUtility::imageNamed(praised ? "BR_PRAISE" : "BR_UNPRAISE_WHITE"),
                                   QVBookReviewDetailToolView::kButtonPraise);
    // A further tap only says it was praised, and sends nothing.
    toolView_->setButton_animation(QVBookReviewDetailToolView::kButtonPraise, praised);
  }
  // The record follows the button, so code that reads the review later finds the same state as the
  // one shown.
  if (auto record = review()) record->praised_ = pf::Value(praised);
}

// -- Book card.

void QVBookReviewsDetailViewController::bookDetailView_withArea(QVBookDetailView& view,
                                                                unsigned area) {
  auto record = bookOf(view);
  if (!record) return;
  auto navigation = QVBookReviewsControllerNavigation::defaultNavigation();
  switch (area) {
    case 0: {
      if (!navigation->canPushWithProductId(text(record->productId_))) return;
      // A nil or zero product id means the book is known by its paper id. For example, 1900001 is
      // passed on with code "98", while 0 selects paperProductId_ with code "01".
      const bool eBook = !record->productId_.isNil() && record->productId_.integerValue() != 0;
      const pf::Value& id = eBook ? record->productId_ : record->paperProductId_;
      pf::Dictionary parameter;
      if (!id.isNil()) parameter.set("iProductId", text(id));
      // Two digits are forced because the code travels as text: 1 becomes "01".
      parameter.set("iIsEBook", pf::String(pf::format("%02d", eBook ? kEBookCode : kPaperBookCode)));
      auto manager = QVControllerManager::shareManager();
      auto more = manager->controllerWithClassName_parameter(kMoreClassName, pf::Value(parameter));
      if (!more) return;
      more->setHidesBottomBarWhenPushed(false);
      manager->navigateTo_parent(more, self<QVBookReviewsDetailViewController>());
      break;
    }
    case 1: {
      // Every tap gets a new manager, which replaces the one held from the tap before. The member
      // keeps it alive after this method returns.
      favorateManager_ = pf::make<QVBookReviewsFavorateManager>();
      pf::Weak<QVBookReviewsDetailViewController> weak = weakSelf<QVBookReviewsDetailViewController>();
      // The card is held weakly and its data by value: the view may be gone or show another book
      // when the answer comes, yet the record to update is still the tapped one.
      pf::Weak<QVBookDetailView> card = view.self<QVBookDetailView>();
      const pf::Value data = view.data();
      favorateManager_->operationFavorateWithProductId_withCompletion_withLogin(
          QVStringOrEmpty(record->productId_),
          [weak, card, data](QVBookReviewsFavorateManager&, unsigned result, unsigned action) {
            if (auto screen = weak.lock()) screen->favorateCompleted(card, data, result, action);
          },
          [weak](QVBookReviewsFavorateManager&) {
            if (auto screen = weak.lock()) screen->openLogin(screen->navigationParent());
          });
      break;
    }
    case 2: {
      const std::string productId = QVStringOrEmpty(record->productId_);
      if (!navigation->canPushBookWithProductId(text(record->productId_))) return;
      auto detail = QVNavigation::openDetailViewControllerWithProductId_From(productId, kOpenFrom);
      if (detail && navigationController())
        navigationController()->pushViewController_animated(detail, true);
      break;
    }
    // Areas 3 and 4 only explain why the book cannot be had; they open nothing and change no
    // state.
    case 3:
      QVAlertViewHelper::showMessage(pf::String(kNotOnSaleAlert));
      break;
    case 4:
      QVAlertViewHelper::showMessage(pf::String(kNotForDeviceAlert));
      break;
    default:
      break;
  }
}

void QVBookReviewsDetailViewController::favorateCompleted(const pf::Weak<QVBookDetailView>& card,
                                                          const pf::Value& data, unsigned result,
                                                          unsigned action) {
  // Works from the data captured at the tap, not from what the card holds now.
  auto record = data.object<QVBookReviewsEBook>();
  if (!record) return;
  const std::string productId = QVStringOrEmpty(record->productId_);
  // A change that did not take is taken back before the card is drawn
  // from the set, so the card never shows what the server does not hold.
  if (result != QVBookReviewsFavorateManager::kResultDone) {
    // Undoes by the opposite step: a failed removal puts the id back, and any other failed action
    // takes it out.
    if (action == QVBookReviewsFavorateManager::kActionRemove) {
      QVNavigation::addCollection(productId);
    } else {
      QVNavigation::deleteCollection(productId);
    }
  }
  // Read again after the undo, so the record and the card both take the settled state. After a
  // failed removal this is true, and the mark comes back.
  const bool favourite = QVNavigation::isCollectionExit(productId);
  record->isFavorated_ = pf::Value(favourite);
  if (auto view = card.lock()) view->setTouchFavorate(favourite);
  // Only a change that took is logged as a click, with the time in whole seconds since 1970. A
  // failed one goes on to reload the book section without animation.
  if (result == QVBookReviewsFavorateManager::kResultDone) {
    const long now = static_cast<long>(pf::Date::now().timeIntervalSince1970());
    QVNavigation::saveQVClickDataDic(pf::Dictionary{
        {"action", kFavorateClickAction}, {"operateTime", pf::String(pf::format("%ld", now))}});
    return;
  }
  tableView()->reloadSections_withRowAnimation({kSectionBook}, pf::ui::TableViewRowAnimation::None);
}

// A card without a book answers a definite false rather than an empty optional.
std::optional<bool> QVBookReviewsDetailViewController::bookDetailViewFavorate_withArea(
    QVBookDetailView& view, unsigned) {
  auto record = bookOf(view);
  return record && QVNavigation::isCollectionExit(QVStringOrEmpty(record->productId_));
}

// Copies the card's record into a shelf book and starts its download. All fields are set before
// the call that takes it.
void QVBookReviewsDetailViewController::bookDetailViewWillDownload(QVBookDetailView& view) {
  auto record = bookOf(view);
  if (!record) return;
  std::string category;
  // A book without a main category is filed under an empty category name.
  if (auto main = record->mainCategory_.object<QVBookCategory>()) category = QVStringOrEmpty(main->name_);
  auto shelfBook = QVNavigation::buildEBookWithCategoryName(category);
  if (!shelfBook) return;
  shelfBook->setName(pf::String(QVStringOrEmpty(record->bookName_)));
  shelfBook->setCover(pf::String(QVStringOrEmpty(record->imgUrl_)));
  shelfBook->setBookId(pf::String(QVStringOrEmpty(record->productId_)));
  shelfBook->setType(0);
  shelfBook->setDesc(pf::String(QVStringOrEmpty(record->desc_)));
  shelfBook->setDownloadTime(pf::Date::now().timeIntervalSince1970());
  QVNavigation::downloadBookWithReadBook(shelfBook);
}

void QVBookReviewsDetailViewController::bookDetailViewDidDownloaded(QVBookDetailView& view) {
  auto record = bookOf(view);
  if (!record) return;
  // Looks the book up on the shelf by product id instead of using the card's record, since the
  // reader needs the shelf's own object. It opens only if that is found and a navigation
  // controller exists.
  auto shelfBook = QVNavigation::eBookFromBookShelfWithProductId(QVStringOrEmpty(record->productId_));
  auto* navigation = navigationController();
  if (!shelfBook || !navigation) return;
  QVReaderBookHandler::openBookWithEBook_viewController_dismissHandler_from(
      shelfBook, navigation->self<pf::ui::NavigationController>(), nullptr, 0);
}

void QVBookReviewsDetailViewController::bookDetailViewDownloadFail(QVBookDetailView&) {
  showTips(pf::String(kDownloadFailedTip));
}

// -- People.

void QVBookReviewsDetailViewController::bookReviewsDetailView_area(QVBookReivewsDetailView& view,
                                                                   unsigned area) {
  // Of the areas of the review's header, only 1 leads to a page: that of the review's author.
  if (area != 1) return;
  if (auto record = view.data().object<QVBookReivewsDetail>()) openPersonPage(record->customerId_);
}

// The cell hands over plain text; wrapped in a Value, it passes the same checks as ids taken from
// records.
void QVBookReviewsDetailViewController::bookReviewsDetailReplyCellUserTap_userId(
    QVBookReviewsDetailReplyCell&, const std::string& userId) {
  openPersonPage(pf::Value(pf::String(userId)));
}

void QVBookReviewsDetailViewController::bookReveiwsDetailPraise_withData(
    QVBookReviewsDetailPraiseCell&, const pf::Ref<QVBookReviewsPraise>& praise) {
  if (praise) openPersonPage(praise->custId_);
}

/*
 * Shows one review in a table: the review, its book, a switch row and the list that the switch
 * selects. A single request brings the records and the first page of both lists; inner_MoveData
 * hands each list to its own page manager, and later pages are fetched through those managers. The
 * row methods ask the switch which manager and key are current, so a new choice needs a reload but
 * no request. bookReviewsCount_, read when the detail answers, hides the book, switch and list
 * rows while it is 0.
 */
#include "reviews/qv_book_reviews_detail_view_controller.h"

#include <algorithm>

#include "app/screens/qv_navigation.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"
#include "platform/core/format.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "reviews/qv_book_detail_view.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_row_support.h"
#include "service/qv_service_factory.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace {

constexpr const char* kLog = "QVBookReviewsDetailViewController";

// The owner the screen's services are registered under: the factory needs a
// live reference to forget them, which the destructor no longer has of the
// screen itself.
class QVBookReviewsDetailServiceOwner : public pf::Object {
 public:
  std::string className() const override { return "QVBookReviewsDetailServiceOwner"; }
};

// Null when the value holds no array. Callers that keep the pointer hold the list in a named local
// while they use it.
const pf::Array* arrayOf(const pf::Value& value) {
  return value.array();
}

// A missing list counts as 0, just like an empty one, so the row methods need no separate nil
// test.
int64_t countOf(const pf::Value& list) {
  const pf::Array* array = arrayOf(list);
  return array ? static_cast<int64_t>(array->count()) : 0;
}

// Nil reads as false, so a "has next" flag the server left out ends the list.
bool isTrue(const pf::Value& value) {
  return !value.isNil() && value.boolValue();
}

// A reply the server refused: decoded with a status code other than "0".
// A refusal without a data object reaches the completion as a reply error
// (4), one with data as stored (2); both are the server's answer, unlike a
// body that did not decode (4 without a code).
bool isRefusal(const QVDataManager& manager, uint32_t state) {
  if (manager.iSuccess())
    return false;
  if (state == kQVServiceStored)
    return true;
  // The code separates a refusal from a body that did not decode. This works because forgetVerdict
  // clears the code before each request; a code left from an earlier answer would make a broken
  // body look refused.
  return state == kQVServiceReplyError && !manager.iCode().isNil();
}

// Forget the last reply's verdict, so that a body that does not decode is
// not read as the refusal before it.
void forgetVerdict(QVDataManager& manager) {
  manager.setICode(pf::Value());
  manager.setIMessage(pf::Value());
}

}  // namespace

// -- Creation and set-up.

QVBookReviewsDetailViewController::~QVBookReviewsDetailViewController() {
  // viewDidLoad sets this flag when it reports the page as open, so a screen whose view never
  // loaded does not report a close without an open.
  if (recordedOpen_) {
    QVBookReviewsControllerNavigation::defaultNavigation()->pageDidClose(
        QVBookReviewsControllerNavigation::Page::ReviewDetail, iReviewId_);
  }
  if (loadMoreControl())
    loadMoreControl()->clear();
  // The owner is made with the first service, so without one there is nothing to remove from the
  // factory.
  if (serviceOwner_)
    QVServiceFactory::shareServiceFactory()->removeAllService(serviceOwner_);
  QVBookReviewsUIProperty::shareProperty()->cleanupDetailUIProperty(
      QVBookReviewsUIProperty::kGroupDetail);
  // The raw pointer is passed because a shared reference to the screen can no longer be obtained
  // in its destructor. The cast selects the same base that was registered in viewDidLoad.
  QVBookReviewsCellUpdateCenter::defaultCenter()->removeCenterDelegate(
      static_cast<const QVBookReivewsCenterDelegate*>(this));
}

bool QVBookReviewsDetailViewController::init() {
  return QVBookReviewsBaseTableViewController::init();
}

bool QVBookReviewsDetailViewController::initWithNibName_bundle(const std::string& nibName,
                                                               const pf::Ref<pf::Bundle>& bundle) {
  if (!QVBookReviewsBaseTableViewController::initWithNibName_bundle(nibName, bundle))
    return false;
  setHidesBottomBarWhenPushed(true);
  return true;
}

// Made on first use and then kept, so the screen's services share one owner and the destructor can
// remove them in one call.
pf::Ref<pf::Object> QVBookReviewsDetailViewController::serviceOwner() {
  if (!serviceOwner_)
    serviceOwner_ = pf::make<QVBookReviewsDetailServiceOwner>();
  return serviceOwner_;
}

// Gets a service from the factory under the screen's owner and a tag made for that owner. Both
// callers test the result for null and give up without a request.
pf::Ref<QVService> QVBookReviewsDetailViewController::newService() {
  auto factory = QVServiceFactory::shareServiceFactory();
  const auto owner = serviceOwner();
  return factory->getService_withTag_withOwner(pf::classNamed("QVService"),
                                               factory->tagWithOwner(owner), owner);
}

// iReviewId_ has to be set before the view loads: the open report, both page managers and the
// first request read it during this method. The managers and caches come before the switch and the
// request, whose callbacks work with them.
void QVBookReviewsDetailViewController::viewDidLoad() {
  QVBookReviewsBaseTableViewController::viewDidLoad();
  QVBookReviewsControllerNavigation::defaultNavigation()->pageDidOpen(
      QVBookReviewsControllerNavigation::Page::ReviewDetail, iReviewId_);
  recordedOpen_ = true;
  // Loaded before makeNavigateView, since the switch takes its colours and fonts from this shared
  // property during its set-up. The destructor cleans up the same group.
  QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(
      QVBookReviewsUIProperty::kGroupDetail);

  view()->setBackgroundColor(pf::gfx::Color::whiteColor());
  // Rows stop at the tool bar: nothing of the table shows (or takes a tap)
  // under it.
  tableView()->setClipsToBounds(true);
  setLeftButton(6);
  setTitle(pf::String(kTitle));

  setITableViewKind(KindLoadMore);
  // Nothing can be paged until the detail has arrived; inner_ShowLoaddingMore turns loading more
  // on later if a list has further pages.
  endLoadingMore(false);

  QVBookReviewsCellUpdateCenter::defaultCenter()->addCenterDelegate(
      std::dynamic_pointer_cast<QVBookReivewsCenterDelegate>(self()));

  if (!toolView_) {
    toolView_ = QVBookReviewDetailToolView::viewWithFrame(pf::Rect{});
    toolView_->setIDelegate(pf::Weak<QVBookReviewDetailToolViewDelegate>(
        std::dynamic_pointer_cast<QVBookReviewDetailToolViewDelegate>(self())));
    view()->addSubview(toolView_);
  }

  // A screen opened from a praise message starts on the praisers, one from another origin on the
  // replies. makeNavigateView applies this choice.
  fromNavigate_ = iFrom().integerValue() == kFromPraiseMessage
                      ? QVBookReviewsDetailNavigateView::kNavigatePraise
                      : QVBookReviewsDetailNavigateView::kNavigateReply;

  replyDataManager_ = pf::make<QVBookReviewsReplyDataManager>();
  replyDataManager_->setIReviewId(iReviewId_);
  praiseListDataManager_ = pf::make<QVBookReviewsPraiseListDataManager>();
  praiseListDataManager_->setIReviewId(iReviewId_);
  detailDataManager_ = pf::make<QVDataManager>();
  // Ties each list key of the answer to the record class for its items. detailList and the row
  // methods look the lists up by the same keys.
  detailDataManager_->setIEntityNameAndKey({{kReviewKey, "QVBookReivewsDetail"},
                                            {kReplyKey, "QVBookReviewsReply"},
                                            {kPraiseKey, "QVBookReviewsPraise"},
                                            {kBookKey, "QVBookReviewsEBook"}});
  // One layout cache for each list key, which is how layoutFor finds it. The switch row's cache
  // stays outside the map, as its layout does not depend on the data and need not be cleared with
  // the others.
  for (const char* key : {kReviewKey, kReplyKey, kPraiseKey, kBookKey}) {
    layoutCaches_[key] = pf::make<QVBookReviewsLayoutCache>(
        &QVBookReviewsLayoutCache::initWithTableView, tableView());
  }
  navigateLayoutCache_ =
      pf::make<QVBookReviewsLayoutCache>(&QVBookReviewsLayoutCache::initWithTableView, tableView());

  makeNavigateView();
  inner_LoadBookReviewsDetail();
}

// The screen keeps this cell itself instead of taking it from the table's reuse pool, because its
// selection decides which list the other methods show.
void QVBookReviewsDetailViewController::makeNavigateView() {
  const std::string name = "QVBookReviewsDetailNavigateView";
  navigateView_ = QVBookReviewsDetailNavigateView::cellWithIdentifier(
      QVBookReviewsCell::identifierWithClassName(name));
  navigateView_->setINavigate(pf::Weak<QVBookReviewsDetailNavigateViewDelegate>(
      std::dynamic_pointer_cast<QVBookReviewsDetailNavigateViewDelegate>(self())));
  // Choosing calls back into bookReviewsDetailNavigateView_navigate, so navigateView_ and its
  // delegate have to be set by now. The callback's reload shows no list rows while the review
  // count is still 0.
  navigateView_->setNavigateSelected(fromNavigate_);
}

void QVBookReviewsDetailViewController::viewWillAppear(bool animated) {
  QVBookReviewsBaseTableViewController::viewWillAppear(animated);
  // The reviews' teal bar with a white title, as the other review screens
  // have: a black title on the teal bar hardly reads.
  QVBookReviewsStyleNavigationBar(navigationController(), QVUtility::imageNamed("QV_NAVI_BR_BG"));
}

void QVBookReviewsDetailViewController::layoutControllerView(const pf::Rect& rect) {
  QVViewController::layoutControllerView(rect);
  const double tab = tabBarHeight();
  // The table ends at the height where the tool bar starts, and both leave out the tab bar, so the
  // two neither overlap nor leave a gap.
  setTableFrame(pf::makeRect(rect.minX(), 0, rect.width(), rect.height() - tab - kToolHeight));
  // A layout can come before viewDidLoad has made the tool bar; the table is then placed alone.
  if (toolView_) {
    toolView_->setFrame(
        pf::makeRect(rect.minX(), rect.height() - tab - kToolHeight, rect.width(), kToolHeight));
    toolView_->setNeedsLayout();
    view()->bringSubviewToFront(toolView_);
  }
}

void QVBookReviewsDetailViewController::viewWillLayoutSubviews() {
  QVViewController::viewWillLayoutSubviews();
  const pf::Rect bounds = view()->bounds();
  layoutControllerView(pf::makeRect(0, 0, bounds.width(), bounds.height()));
}

// Turns the number of the screen the user came from into the word sent as "referType": 8 gives
// "comment", while 13, 14 and 18 all give "person". An origin that is nil or not listed gives no
// word.
std::string QVBookReviewsDetailViewController::referTypeWithFrom(const pf::Value& from) {
  if (from.isNil())
    return "";
  switch (from.integerValue()) {
    case 7:
      return "bookDetail";
    case 8:
      return "comment";
    case 9:
      return "star";
    case 10:
      return "hot";
    case 13:
    case 14:
    case 18:
      return "person";
    default:
      return "";
  }
}

// -- The detail.

void QVBookReviewsDetailViewController::inner_LoadBookReviewsDetail() {
  // Runs from viewDidLoad and again when the user retries from the information view, so it reuses
  // the manager and hides the old message first.
  auto service = newService();
  if (!service)
    return;
  pf::Dictionary parameter{{"action", "bookReviewDetail"}};
  QVSetObjectForKeySafely(parameter, iReviewId_, "reviewId");
  parameter.set("textFieldType", "txt");
  parameter.set("referType", referTypeWithFrom(iFrom()));
  pf::logDebug(kLog, "detailAdditionalParam:%@", pf::Value(parameter));
  forgetVerdict(*detailDataManager_);
  service->setIDataManager(detailDataManager_);
  hideInformation();
  showLoadingGIF();
  // The request can outlast the screen. With a weak reference the completion does not keep the
  // screen alive, and an answer that comes too late is dropped.
  pf::Weak<QVBookReviewsDetailViewController> weak = weakSelf<QVBookReviewsDetailViewController>();
  service->startWithParam_withCompletion(
      QVServiceParam::serviceParamWithBaseURLString_withParameter(
          QVServiceParam::baseHostURLString(), parameter),
      [weak](const pf::Ref<QVService>&, uint32_t state) {
        if (auto screen = weak.lock())
          screen->detailCompleted(state);
      });
}

void QVBookReviewsDetailViewController::detailCompleted(uint32_t state) {
  // The completion is also called when the request starts; the rest of the method is for its end.
  if (state == kQVServiceStarted)
    return;
  // Read for each final state and before the reload below, because the row counts depend on it.
  bookReviewsCount_ = detailDataManager_->dataTotalCountWithSection(kReviewKey);
  if (state == kQVServiceStored && detailDataManager_->iSuccess()) {
    // The records must be completed and the page managers filled before the reload, since the list
    // rows are read from those managers and not from the detail.
    inner_MoveData();
    tableView()->reloadData();
    inner_ShowLoaddingMore();
    // The stored path counts rows of the reply list. With the praisers chosen, the same path would
    // point at an unrelated row, so no scroll is made.
    if (replyIndexPath_ &&
        navigateView_->iCurrentNavigate() == QVBookReviewsDetailNavigateView::kNavigateReply) {
      // Lays out the reloaded table first, so that the scroll works with the new rows and their
      // heights.
      tableView()->layoutIfNeeded();
      tableView()->scrollToRowAtIndexPath_atScrollPosition_animated(
          *replyIndexPath_, pf::ui::TableViewScrollPosition::Top, false);
    }
  } else if (isRefusal(*detailDataManager_, state)) {
    // This branch has to stay ahead of the kQVServiceReplyError one: a refusal can carry that
    // state too, and would otherwise be shown as a failed load.
    showInforamtion_withTip(QVInformationTypeEmptyWithButton, pf::String(kServerTip));
  } else if (state == kQVServiceTimedOut || state == kQVServiceConnectionFailed) {
    showInforamtion_withTip_offsetTop(QVInformationTypeNoNetworkRefresh, pf::String(kNetworkTip),
                                      kFailureOffsetTop);
  } else if (state == kQVServiceReplyError) {
    showInforamtion_withTip_offsetTop(QVInformationTypeLoadFailed, pf::String(kServerTip),
                                      kFailureOffsetTop);
  }
  // Reached for each final state, so the loading picture also goes away for a state that has no
  // branch above.
  hideLoadingGIF();
}

// Nil before the manager exists or while it holds no dictionary. countOf and arrayOf turn that
// into a section without rows.
pf::Value QVBookReviewsDetailViewController::detailList(const char* key) const {
  const pf::Dictionary* lists =
      detailDataManager_ ? detailDataManager_->iData().dictionary() : nullptr;
  return lists ? lists->get(key) : pf::Value();
}

// The first record of the review list, or null when there is none. Callers change the record
// through this reference, and the rows then show the changed values.
pf::Ref<QVBookReivewsDetail> QVBookReviewsDetailViewController::review() const {
  const pf::Value list = detailList(kReviewKey);
  const pf::Array* reviews = arrayOf(list);
  if (reviews == nullptr || reviews->count() == 0)
    return nullptr;
  return reviews->at(0).object<QVBookReivewsDetail>();
}

// Spreads a good answer over the screen: fills gaps in the book and review records from each
// other, sets the praise button, gives each list to its page manager and looks for the reply the
// user came for.
void QVBookReviewsDetailViewController::inner_MoveData() {
  const pf::Value reviews = detailList(kReviewKey);
  const pf::Value books = detailList(kBookKey);
  const pf::Value replies = detailList(kReplyKey);
  const pf::Value praisers = detailList(kPraiseKey);
  const pf::Dictionary* extra = detailDataManager_->iAdditionalData().dictionary();
  auto additional = [extra](const char* key) { return extra ? extra->get(key) : pf::Value(); };
  auto record = review();

  // The book and the review complete each other here, so both must be present; a reply without a
  // book leaves the review's bookName_ as decoded.
  if (record && countOf(books) > 0) {
    // Goes through text to a number, so the books get a number whichever of the two forms the
    // review's flag has.
    const pf::Value isEbook(
        pf::Value(pf::String(QVStringOrEmpty(record->isEbook_))).integerValue());
    auto navigation = QVBookReviewsControllerNavigation::defaultNavigation();
    for (const pf::Value& item : *arrayOf(books)) {
      auto book = item.object<QVBookReviewsEBook>();
      if (!book)
        continue;
      book->isEbook_ = isEbook;
      // With several books, the name of the last one that decoded stays on the review.
      record->bookName_ = book->bookName_;
      // A paper book's card tests the paper edition when the e-book has no id.
      const bool hasProduct = !book->productId_.isNil() && book->productId_.integerValue() > 0;
      const pf::Value& id = hasProduct ? book->productId_ : book->paperProductId_;
      // With productId_ 0 and paperProductId_ 77, the navigation is asked about "77"; with
      // productId_ 5 it is asked about "5". The card's "show more" follows the answer.
      book->canShowMore_ =
          pf::Value(navigation->canPushWithProductId(pf::Value(pf::String(QVStringOrEmpty(id)))));
    }
    // A true "isPraise" means the review may still be praised; false or
    // absent, that it is praised already.
    const bool mayPraise = isTrue(additional("isPraise"));
    // The button's state is the inverse of the flag: a review that may still be praised leaves it
    // off, with the unpraised picture set just below.
    toolView_->setButton_animation(QVBookReviewDetailToolView::kButtonPraise, !mayPraise);
    toolView_->setImage_withButton(
        QVUtility::imageNamed(mayPraise ? "BR_UNPRAISE_WHITE" : "BR_PRAISE"),
        QVBookReviewDetailToolView::kButtonPraise);
  }

  // Puts a page manager in the state it would have after a successful refresh of its own, so that
  // paging and the load-more texts need no special case for the first page.
  auto moveInto = [&](QVBookReviewsPageDataManager& manager, const char* key, const pf::Value& list,
                      const char* nextKey) {
    pf::Dictionary data;
    // A nil list is left out of the dictionary. The manager then holds no such key, and the
    // section shows its no-data row.
    if (!list.isNil())
      data.set(key, list);
    manager.setILoadDataType(kQVLoadDataRefresh);
    manager.setIData(pf::Value(std::move(data)));
    // The server says whether there is a next page, the manager stores whether this is the last: a
    // true flag becomes false here, and a missing flag marks the list as complete.
    manager.setIIsTail(!isTrue(additional(nextKey)));
    manager.setILoadDataCount(static_cast<uint32_t>(countOf(list)));
    manager.setISuccess(true);
    // The detail brought page 1: the first load more asks for page 2.
    manager.setIStoredPage(1);
  };
  moveInto(*replyDataManager_, kReplyKey, replies, "replyHasNext");

  // Cleared first, because a repeated load may bring a list that no longer contains the reply, and
  // the old path would scroll to another row.
  replyIndexPath_.reset();
  const std::string replyId = QVStringOrEmpty(iReplyId_);
  if (iFrom().integerValue() == kFromReplyMessage && !replyId.empty()) {
    if (const pf::Array* list = arrayOf(replies)) {
      for (size_t i = 0; i < list->count(); ++i) {
        auto reply = list->at(i).object<QVBookReviewsReply>();
        if (reply && QVStringOrEmpty(reply->replyId_) == replyId) {
          // The row number equals the index in the list, as the reply list has no summary row. The
          // loop runs on, so of two equal ids the later row would be kept.
          replyIndexPath_ = pf::ui::IndexPath{kSectionList, static_cast<int64_t>(i)};
        }
      }
    }
  }

  moveInto(*praiseListDataManager_, kPraiseKey, praisers, "priaseHasNext");

  // A title that is empty or only blanks is replaced by the first book's name. The record itself
  // is changed, so the row and its layout both see the new title.
  if (record && QVTrimmedString(QVStringOrEmpty(record->title_)).empty() && countOf(books) > 0) {
    if (auto book = arrayOf(books)->at(0).object<QVBookReviewsEBook>())
      record->title_ = book->bookName_;
  }
  // Cached layouts were measured from earlier records or from values changed above. They have to
  // go before the table asks for heights again.
  for (auto& [key, cache] : layoutCaches_)
    cache->clear();
}

// -- Paging.

void QVBookReviewsDetailViewController::inner_UpdateReplyList(uint32_t loadType) {
  updateList(loadType, true);
}

void QVBookReviewsDetailViewController::inner_UpdatePraiseList(uint32_t loadType) {
  updateList(loadType, false);
}

// The one paging path for both lists. Each list has its own pending service, so a request for the
// praisers does not cancel one for the replies.
void QVBookReviewsDetailViewController::updateList(uint32_t loadType, bool replies) {
  QVBookReviewsReviewPageDataManager* manager =
      replies ? static_cast<QVBookReviewsReviewPageDataManager*>(replyDataManager_.get())
              : praiseListDataManager_.get();
  if (manager == nullptr)
    return;
  // A reference to the member, so that clearing and setting it below changes the screen's own
  // record of the running request.
  pf::Ref<QVService>& pending = replies ? replyPageService_ : praisePageService_;
  if (pending) {
    // Cancelled before the manager is touched: its answer must not be read
    // as this request's.
    pending->cancel();
    pending = nullptr;
  }
  // The load type goes in before the parameters are loaded, because the request below sends what
  // the manager then holds.
  manager->setILoadDataType(loadType);
  manager->loadServiceParameter();
  forgetVerdict(*manager);
  auto service = newService();
  if (!service)
    return;
  pending = service;
  if (replies) {
    service->setIDataManager(replyDataManager_);
  } else {
    service->setIDataManager(praiseListDataManager_);
  }
  showLoadingGIF();
  pf::Weak<QVBookReviewsDetailViewController> weak = weakSelf<QVBookReviewsDetailViewController>();
  // The list and the load type travel with the request. The user may switch lists while it runs,
  // and the answer must still go to the list that asked for it.
  service->startWithParam_withCompletion(
      manager->iServiceParameter(),
      [weak, loadType, replies](const pf::Ref<QVService>&, uint32_t state) {
        if (auto screen = weak.lock())
          screen->pageCompleted(state, loadType, replies);
      });
}

// Finishes a page request for the list that asked, which need not be the one on screen: its cache
// and pending service are handled either way, but the scroll is made only if it is shown.
void QVBookReviewsDetailViewController::pageCompleted(uint32_t state, uint32_t loadType,
                                                      bool replies) {
  if (state == kQVServiceStarted)
    return;
  (replies ? replyPageService_ : praisePageService_) = nullptr;
  QVBookReviewsPageDataManager* manager =
      replies ? static_cast<QVBookReviewsPageDataManager*>(replyDataManager_.get())
              : praiseListDataManager_.get();
  const unsigned list = replies ? QVBookReviewsDetailNavigateView::kNavigateReply
                                : QVBookReviewsDetailNavigateView::kNavigatePraise;
  if (state == kQVServiceStored && manager->iSuccess()) {
    // Rows of this list may now hold other records or another kind of cell.
    layoutCaches_[replies ? kReplyKey : kPraiseKey]->clear();
    tableView()->reloadData();
    // A refresh starts the list anew, so the switch row is brought to the top; an appended page
    // leaves the reader in place. The row count is tested because scrolling needs an existing
    // switch row.
    if (navigateView_ && navigateView_->iCurrentNavigate() == list &&
        loadType == kQVLoadDataRefresh &&
        tableView_numberOfRowsInSection(*tableView(), kSectionNavigate) > 0) {
      tableView()->scrollToRowAtIndexPath_atScrollPosition_animated(
          pf::ui::IndexPath{kSectionNavigate, 0}, pf::ui::TableViewScrollPosition::Top, true);
    }
  } else if (isRefusal(*manager, state)) {
    // A refusal shows the server's own message, or an empty text if it sent none. Other failures
    // go to the general error display with their state number.
    showTips_hideAfterDelay(
        manager->iMessage().isNil() ? pf::String() : manager->iMessage().stringValue(),
        kPageTipSeconds);
  } else {
    showSystemErrorInfo(static_cast<int>(state));
  }
  hideLoadingGIF();
  // Comes last because it reads the outcome from the manager. It describes the list now shown,
  // which may be a different one from the list that answered.
  inner_ShowLoaddingMore();
}

void QVBookReviewsDetailViewController::tableViewControllerLoadMore(QVTableViewController&) {
  const unsigned current = navigateView_ ? navigateView_->iCurrentNavigate() : 0;
  if (current == QVBookReviewsDetailNavigateView::kNavigateReply) {
    inner_UpdateReplyList(kQVLoadDataAppend);
  } else if (current == QVBookReviewsDetailNavigateView::kNavigatePraise) {
    inner_UpdatePraiseList(kQVLoadDataAppend);
  } else {
    // Without a chosen list no request follows whose completion could end the loading, so it is
    // ended here.
    endLoadingMore(false);
  }
}

// Null until the switch exists and has a choice. currentKey must keep the same pairing, because
// currentList looks its key up in the data of this manager.
QVBookReviewsPageDataManager* QVBookReviewsDetailViewController::currentManager() const {
  const unsigned current = navigateView_ ? navigateView_->iCurrentNavigate() : 0;
  if (current == QVBookReviewsDetailNavigateView::kNavigateReply)
    return replyDataManager_.get();
  if (current == QVBookReviewsDetailNavigateView::kNavigatePraise)
    return praiseListDataManager_.get();
  return nullptr;
}

const char* QVBookReviewsDetailViewController::currentKey() const {
  const unsigned current = navigateView_ ? navigateView_->iCurrentNavigate() : 0;
  if (current == QVBookReviewsDetailNavigateView::kNavigateReply)
    return kReplyKey;
  if (current == QVBookReviewsDetailNavigateView::kNavigatePraise)
    return kPraiseKey;
  return nullptr;
}

// Read from the page manager and not from the detail, since requests for later pages store their
// results there.
pf::Value QVBookReviewsDetailViewController::currentList() const {
  const QVBookReviewsPageDataManager* manager = currentManager();
  const pf::Dictionary* lists = manager ? manager->iData().dictionary() : nullptr;
  return lists ? lists->get(currentKey()) : pf::Value();
}

void QVBookReviewsDetailViewController::inner_ShowLoaddingMore() {
  const QVBookReviewsPageDataManager* manager = currentManager();
  // Also covers the time before the detail arrives, when the switch already has a choice but there
  // is nothing to page.
  if (bookReviewsCount_ == 0 || manager == nullptr) {
    endLoadingMore(false);
    return;
  }
  // A list whose last page failed offers loading it again.
  endLoadingMore(manager->iSuccess() ? !manager->iIsTail() : true);
}

std::optional<bool> QVBookReviewsDetailViewController::canShowDetailDescription(
    QVLoadMoreControl&) {
  const QVBookReviewsPageDataManager* manager = currentManager();
  if (bookReviewsCount_ == 0 || manager == nullptr)
    return false;
  // After a refresh the description needs a complete list that is not empty; after an append, an
  // empty page is enough. A first page of 10 rows with more to come gives false, while an append
  // that brings 0 rows gives true.
  if (manager->iLoadDataType() == kQVLoadDataRefresh)
    return manager->iIsTail() && manager->iLoadDataCount() != 0;
  return manager->iLoadDataCount() == 0 || manager->iIsTail();
}

void QVBookReviewsDetailViewController::informationView_informationType(QVInformationView&,
                                                                        unsigned type) {
  switch (type) {
    // These kinds all repeat the whole detail request; for another kind the button does nothing
    // here.
    case QVInformationTypeLoadFailed:
    case QVInformationTypeNoNetwork:
    case QVInformationTypeEmptyWithButton:
    case QVInformationTypeNoNetworkRefresh:
      inner_LoadBookReviewsDetail();
      break;
    default:
      break;
  }
}

// -- Counts.

void QVBookReviewsDetailViewController::inner_SetNavigateCountWithReplyCount_withPraiseCount(
    uint64_t replyCount, uint64_t praiseCount) {
  // The larger of the stored and the given count wins, and the record is raised to match. With 12
  // replies stored, a given 10 leaves the record alone and shows 12; a given 15 makes both 15.
  uint64_t replies = replyCount;
  uint64_t praises = praiseCount;
  if (auto record = review()) {
    // Nil and negative counts read as 0. Without the clamp, -1 would become a huge unsigned number
    // and win each comparison.
    const auto stored = [](const pf::Value& v) {
      return v.isNil() ? uint64_t{0}
                       : static_cast<uint64_t>(std::max<int64_t>(0, v.integerValue()));
    };
    if (stored(record->replyCount_) < replyCount)
      record->replyCount_ = pf::Value(static_cast<int64_t>(replyCount));
    if (stored(record->praiseCount_) < praiseCount)
      record->praiseCount_ = pf::Value(static_cast<int64_t>(praiseCount));
    replies = std::max(stored(record->replyCount_), replyCount);
    praises = std::max(stored(record->praiseCount_), praiseCount);
  }
  // Tested after the record was updated, so the counts are kept even when there is no switch to
  // show them.
  if (!navigateView_)
    return;
  navigateView_->setNavigate_withCount(QVBookReviewsDetailNavigateView::kNavigateReply,
                                       static_cast<int64_t>(replies));
  navigateView_->setNavigate_withCount(QVBookReviewsDetailNavigateView::kNavigatePraise,
                                       static_cast<int64_t>(praises));
}

// The total from the review record, not the number of praisers loaded, which grows page by page.
// The summary row shows this number.
uint64_t QVBookReviewsDetailViewController::inner_PraiseCount() const {
  auto record = review();
  if (!record || record->praiseCount_.isNil())
    return 0;
  return static_cast<uint64_t>(std::max<int64_t>(0, record->praiseCount_.integerValue()));
}

// -- Rows.

int64_t QVBookReviewsDetailViewController::tableView_numberOfRowsInSection(pf::ui::TableView&,
                                                                           int64_t section) {
  switch (section) {
    case kSectionReview:
      return countOf(detailList(kReviewKey));
    case kSectionBook:
      return bookReviewsCount_ == 0 ? 0 : countOf(detailList(kBookKey));
    case kSectionNavigate:
      return bookReviewsCount_ == 0 ? 0 : 1;
    case kSectionList: {
      if (bookReviewsCount_ == 0 || currentManager() == nullptr)
        return 0;
      const int64_t n = countOf(currentList());
      // An empty list still has one row, for which listRow supplies the no-data cell.
      if (n == 0)
        return 1;
      if (currentManager() == replyDataManager_.get())
        return n;
      // One summary row plus the praisers' rows, rounded up. If kPraisersPerRow were 5, 11
      // praisers would need (11 + 4) / 5 = 3 rows, so 4 in all.
      return 1 + (n + kPraisersPerRow - 1) / kPraisersPerRow;
    }
    default:
      return 0;
  }
}

// Decides which cell class and data a list row has. The height and cell methods both use it, so
// they agree on the kind of row, and its arithmetic has to match the row count above. No value
// comes back when no list is chosen or the row lies past the end.
std::optional<QVBookReviewsDetailViewController::ListRow>
QVBookReviewsDetailViewController::listRow(const pf::ui::IndexPath& path) {
  if (currentManager() == nullptr)
    return std::nullopt;
  const pf::Value list = currentList();
  const pf::Array* array = arrayOf(list);
  const int64_t n = countOf(list);
  ListRow row;
  if (n == 0) {
    row.cellClassName = "QVBookReviewsNoDataCell";
    row.noData = true;
    return row;
  }
  if (currentManager() == replyDataManager_.get()) {
    if (path.row < 0 || path.row >= n)
      return std::nullopt;
    row.cellClassName = "QVBookReviewsDetailReplyCell";
    row.data = array->at(static_cast<size_t>(path.row));
    return row;
  }
  if (path.row == 0) {
    row.cellClassName = "QVBookReviewsDetailPraiseSummaryCell";
    row.data =
        pf::Value(pf::String(pf::format(kSummaryFormat, static_cast<int>(inner_PraiseCount()))));
    return row;
  }
  // Row 0 is the summary, so praisers start at row 1. With five to a row, row 3 starts at (3 - 1)
  // * 5 = 10.
  const int64_t first = (path.row - 1) * kPraisersPerRow;
  if (first >= n)
    return std::nullopt;
  pf::Array slice;
  // The upper bound is cut at n, so with 11 praisers the row starting at 10 gets a single one.
  for (int64_t i = first; i < std::min(first + kPraisersPerRow, n); ++i)
    slice.add(array->at(static_cast<size_t>(i)));
  row.cellClassName = "QVBookReviewsDetailPraiseCell";
  row.data = pf::Value(std::move(slice));
  return row;
}

// Asks the cache kept for the key for a layout at the table's present width. The height and cell
// methods pass the same class and data for a row, so its height and its content rest on the same
// measurements. An unknown key gives null.
pf::Ref<QVBookReviewsCellLayout> QVBookReviewsDetailViewController::layoutFor(
    const std::string& key, const std::string& cellClassName, const pf::Value& data,
    const pf::ui::IndexPath& path) {
  auto cache = layoutCaches_.find(key);
  if (cache == layoutCaches_.end())
    return nullptr;
  return cache->second->cellLayoutWithClass_withCellWidth_withObject_withIndexPath(
      pf::classNamed(cellClassName), tableView()->bounds().width(), data, path);
}

std::optional<double> QVBookReviewsDetailViewController::tableView_heightForRowAtIndexPath(
    pf::ui::TableView&, const pf::ui::IndexPath& path) {
  // A missing layout or one without a size gives height 0, which hides the row.
  auto heightOf = [](const pf::Ref<QVBookReviewsCellLayout>& layout) {
    auto size = layout ? layout->cellSize() : std::nullopt;
    return size ? size->height : 0.0;
  };
  const pf::Array* list = nullptr;
  const pf::Value reviews = detailList(kReviewKey);
  const pf::Value books = detailList(kBookKey);
  switch (path.section) {
    case kSectionReview:
      list = arrayOf(reviews);
      // A row past the end gets height 0 instead of a read beyond the array.
      if (list == nullptr || path.row >= static_cast<int64_t>(list->count()))
        return 0.0;
      return heightOf(layoutFor(kReviewKey, "QVBookReivewsDetailView",
                                list->at(static_cast<size_t>(path.row)), path));
    case kSectionBook:
      list = arrayOf(books);
      if (list == nullptr || path.row >= static_cast<int64_t>(list->count()))
        return 0.0;
      return heightOf(
          layoutFor(kBookKey, "QVBookDetailView", list->at(static_cast<size_t>(path.row)), path));
    case kSectionNavigate:
      return heightOf(
          navigateLayoutCache_->cellLayoutWithClass_withCellWidth_withObject_withIndexPath(
              pf::classFor<QVBookReviewsDetailNavigateView>(), tableView()->bounds().width(),
              pf::Value(), path));
    case kSectionList: {
      auto row = listRow(path);
      if (!row)
        return 0.0;
      // Floors count from 1, so row 0 is floor 1. The number is written before the layout is
      // requested, as the record is what the layout is made from.
      if (auto reply = row->data.object<QVBookReviewsReply>())
        reply->display_floor_ = pf::Value(path.row + 1);
      return heightOf(
          layoutFor(currentKey(), row->cellClassName, row->noData ? pf::Value() : row->data, path));
    }
    default:
      return 0.0;
  }
}

// Takes a waiting cell with the identifier of this class name, or else makes one. When neither
// works the name is logged and null returned, which the caller's configure turns into a blank
// cell.
pf::Ref<QVBookReviewsCell> QVBookReviewsDetailViewController::cellWithClassName(
    pf::ui::TableView& table, const std::string& name) {
  const std::string identifier = QVBookReviewsCell::identifierWithClassName(name);
  auto cell = std::dynamic_pointer_cast<QVBookReviewsCell>(
      table.dequeueReusableCellWithIdentifier(identifier));
  if (!cell)
    cell = QVBookReviewsCell::cellWithClassName(name, identifier);
  if (!cell)
    pf::logError(kLog, "no cell class %@", name);
  return cell;
}

pf::Ref<pf::ui::TableViewCell> QVBookReviewsDetailViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  // Weak, so that the cells held by the table do not keep the screen alive.
  const pf::Weak<pf::Object> delegate(self());
  // The common last step for rows filled from records. The table needs a cell for each row it asks
  // about, so a missing one is replaced by a plain blank cell.
  auto configure =
      [&](const pf::Ref<QVBookReviewsCell>& cell, const pf::Value& data,
          const pf::Ref<QVBookReviewsCellLayout>& layout) -> pf::Ref<pf::ui::TableViewCell> {
    if (!cell)
      return pf::ui::TableViewCell::cellWithStyle(pf::ui::TableViewCellStyle::Default, "");
    cell->setLayout(layout);
    cell->setData(data);
    cell->setDelegate(delegate);
    cell->setNeedsLayout();
    return cell;
  };
  switch (path.section) {
    case kSectionReview: {
      const pf::Value records = detailList(kReviewKey);
      const pf::Array* list = arrayOf(records);
      const pf::Value record = list && path.row < static_cast<int64_t>(list->count())
                                   ? list->at(static_cast<size_t>(path.row))
                                   : pf::Value();
      if (auto r = record.object<QVBookReivewsDetail>())
        r->rowIndex_ = pf::Value(path.row);
      return configure(cellWithClassName(table, "QVBookReivewsDetailView"), record,
                       layoutFor(kReviewKey, "QVBookReivewsDetailView", record, path));
    }
    case kSectionBook: {
      const pf::Value records = detailList(kBookKey);
      const pf::Array* list = arrayOf(records);
      const pf::Value record = list && path.row < static_cast<int64_t>(list->count())
                                   ? list->at(static_cast<size_t>(path.row))
                                   : pf::Value();
      if (auto book = record.object<QVBookReviewsEBook>()) {
        const std::string productId = QVStringOrEmpty(book->productId_);
        // The favourite and shelf states are looked up each time the row is made, so a reload is
        // enough to bring the card up to date.
        book->isFavorated_ = pf::Value(QVNavigation::isCollectionExit(productId));
        const unsigned shelf = QVNavigation::checkBookInBookShelfWithProductId(productId);
        // Shelf state 0 becomes kFreeTrial and 3 becomes kDownloading; each other value counts as
        // kRead.
        book->EBookState_ = pf::Value(int64_t{shelf == 0   ? QVBookDetailView::kFreeTrial
                                              : shelf == 3 ? QVBookDetailView::kDownloading
                                                           : QVBookDetailView::kRead});
      }
      return configure(cellWithClassName(table, "QVBookDetailView"), record,
                       layoutFor(kBookKey, "QVBookDetailView", record, path));
    }
    case kSectionNavigate: {
      if (!navigateView_)
        makeNavigateView();
      navigateView_->setLayout(
          navigateLayoutCache_->cellLayoutWithClass_withCellWidth_withObject_withIndexPath(
              pf::classFor<QVBookReviewsDetailNavigateView>(), tableView()->bounds().width(),
              pf::Value(), path));
      // The same cell is handed out each time, so its counts and the load-more state are refreshed
      // whenever the table asks for the row.
      inner_ShowLoaddingMore();
      inner_SetNavigateCount();
      navigateView_->setNeedsLayout();
      return navigateView_;
    }
    case kSectionList: {
      auto row = listRow(path);
      if (row && row->noData) {
        // Handled apart from configure, because this cell takes a text chosen by the list's key
        // instead of a record and a layout.
        auto cell = std::dynamic_pointer_cast<QVBookReviewsNoDataCell>(
            table.dequeueReusableCellWithIdentifier(QVBookReviewsNoDataCell::kIdentifier));
        if (!cell) {
          cell = pf::make<QVBookReviewsNoDataCell>(
              &QVBookReviewsNoDataCell::initWithStyle_reuseIdentifier,
              pf::ui::TableViewCellStyle::Default, QVBookReviewsNoDataCell::kIdentifier);
        }
        // It is the section's only row, so it closes the list.
        cell->setCellPosition(kQVBookReviewsCellPositionLast);
        cell->setNoDataDesc(noDataDescriptionWithSectionKey(currentKey()));
        cell->setNeedsLayout();
        return cell;
      }
      if (!row)
        break;
      if (auto reply = row->data.object<QVBookReviewsReply>()) {
        reply->rowIndex_ = pf::Value(path.row);
        const int64_t n = countOf(currentList());
        auto cell = cellWithClassName(table, row->cellClassName);
        if (cell) {
          unsigned position =
              path.row == n - 1 ? kQVBookReviewsCellPositionLast : kQVBookReviewsCellPositionNone;
          // Tested after the last row, so First wins when both apply: a single reply gets First,
          // and three replies get First, None and Last.
          if (path.row == 0)
            position = kQVBookReviewsCellPositionFirst;
          cell->setCellPosition(position);
        }
        return configure(cell, row->data,
                         layoutFor(kReplyKey, row->cellClassName, row->data, path));
      }
      // The summary row's data is text, so it has no array here and goes straight to configure.
      if (const pf::Array* praisers = row->data.array()) {
        // The index counts through the whole list, not within the row: with five to a row, the
        // second praiser of row 2 gets 5 + 1 = 6.
        const int64_t first = (path.row - 1) * kPraisersPerRow;
        for (size_t i = 0; i < praisers->count(); ++i) {
          if (auto praise = praisers->at(i).object<QVBookReviewsPraise>()) {
            praise->rowIndex_ = pf::Value(first + static_cast<int64_t>(i));
          }
        }
      }
      return configure(cellWithClassName(table, row->cellClassName), row->data,
                       layoutFor(kPraiseKey, row->cellClassName, row->data, path));
    }
    default:
      break;
  }
  // Reached for an unknown section, or for a list row that listRow could not supply.
  return pf::ui::TableViewCell::cellWithStyle(pf::ui::TableViewCellStyle::Default, "");
}

// -- Switch and tool bar.

void QVBookReviewsDetailViewController::bookReviewsDetailNavigateView_navigate(
    QVBookReviewsDetailNavigateView&, unsigned) {
  // Rows of section 3 change kind: the list shown keeps its own cache.
  tableView()->reloadData();
  // Each list has its own end and its own last result, so the load-more state is worked out again
  // for the new choice.
  inner_ShowLoaddingMore();
}

std::optional<bool> QVBookReviewsDetailViewController::bookReviewDetailCanOperate_WithButton(
    QVBookReviewDetailToolView&, unsigned) {
  // Until a review has been loaded there is nothing for the tool bar's buttons to act on, so they
  // are refused.
  return review() != nullptr;
}

void QVBookReviewsDetailViewController::bookReviewDetailToolViewHasOperation_withButton(
    QVBookReviewDetailToolView&, unsigned) {
  showTips(pf::String(kPraisedTip));
}

void registerBookReviewsDetailViewControllerClasses() {
  static pf::RegistrationOnce once;
  // Runs once however often registration is requested. The base table classes come first, as the
  // class built below names one of them as its parent.
  once([] {
    registerBookReviewsTableViewControllerClasses();
    using C = QVBookReviewsDetailViewController;
    pf::ClassBuilder<C, QVBookReviewsBaseTableViewController>("QVBookReviewsDetailViewController")
        .property("iReviewId", &C::iReviewId, &C::setIReviewId, {.type = "NSNumber"})
        .property("iReplyId", &C::iReplyId, &C::setIReplyId, {.type = "NSString"})
        .commit();
  });
}

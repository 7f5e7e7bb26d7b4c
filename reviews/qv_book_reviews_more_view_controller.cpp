/*
 * Runs the page that lists the reviews of one book. viewDidLoad builds the page and starts the
 * first refresh, paramWithLoadDataType writes each request, and beforeTableViewReloadData turns a
 * reply into the book card, the write button and the rows' permissions. Some state links these
 * steps: paper book ids from one reply go out with the next append, and canWrite_ decides whether
 * the empty page's button opens the composer. iFrom affects the request, the empty page and the
 * way back. iProductId must be set before the view loads, as the first request uses it.
 */
#include "reviews/qv_book_reviews_more_view_controller.h"

#include <cstdio>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "reviews/qv_book_reviews_list_managers.h"
#include "reviews/qv_book_reviews_records.h"
#include "reviews/qv_book_reviews_row_support.h"
#include "reviews/qv_book_reviews_send_view_controller.h"
#include "ui/qv_alert_view.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace {

constexpr const char* kListKey = "bookReviews";
constexpr const char* kBookKey = "bookInfo";

// Gives nil when the reply's additional data is not a dictionary, so callers need only one nil
// test.
pf::Value additional(const QVDataManager& manager, const char* key) {
  const pf::Dictionary* extra = manager.iAdditionalData().dictionary();
  return extra ? extra->get(key) : pf::Value();
}

// A missing flag counts as false.
bool isTrue(const pf::Value& value) { return !value.isNil() && value.boolValue(); }

}  // namespace

// Undoes only what viewDidLoad did: a controller whose view never loaded has neither reported
// itself open nor filled the property group. The close is reported with the current iProductId_,
// so the id must stay the same once the view has loaded.
QVBookReviewsMoreViewController::~QVBookReviewsMoreViewController() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  if (recordedOpen_) {
    QVBookReviewsControllerNavigation::defaultNavigation()->pageDidClose(
        QVBookReviewsControllerNavigation::Page::MoreReviews, iProductId_);
    QVBookReviewsUIProperty::shareProperty()->cleanupDetailUIProperty(QVBookReviewsUIProperty::kGroupMore);
  }
}

void QVBookReviewsMoreViewController::viewDidLoad() {
  QVBookReviewsDataTableViewController::viewDidLoad();
  QVBookReviewsControllerNavigation::defaultNavigation()->pageDidOpen(
      QVBookReviewsControllerNavigation::Page::MoreReviews, iProductId_);
  // Set straight after the report, so that the destructor pairs each pageDidOpen with one
  // pageDidClose.
  recordedOpen_ = true;
  setTitle(pf::String(kTitle));
  if (iIsEBook_.isNil()) iIsEBook_ = pf::Value(kDefaultIsEBook);
  // Has to precede the book cell and the rows: the review cell reads this group when it is
  // initialised.
  QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(QVBookReviewsUIProperty::kGroupMore);

  auto image = QVUtility::imageNamed(kBackgroundImage);
  bookImageView_ = pf::ui::ImageView::imageViewWithImage(image);
  // Without an image the view gets a zero size, but it still exists, which doSomethingWithState
  // relies on.
  const pf::Size size = image ? image->size() : pf::Size{};
  bookImageView_->setFrame(pf::makeRect(0, -64, size.width, size.height));
  // Index 0 puts the picture behind the view's other subviews.
  view()->insertSubview_atIndex(bookImageView_, 0);

  setITableViewKind(KindLoadMore);
  endLoadingMore(false);
  setLeftButton(QVNavigationBarButtonStyleBackWhite);

  const double height = QVBookReviewsBookCell::bookCellHeight();
  // Places the card directly above the table's origin. At a height of 100 it would run from y -100
  // to 0, ending where the first row begins.
  bookCell_ = QVBookReviewsBookCell::cellWithFrame(pf::makeRect(0, -height, view()->bounds().width(), height));
  bookCell_->setIDelegate(pf::Weak<QVBookReviewsBookCellDelegate>(
      std::dynamic_pointer_cast<QVBookReviewsBookCellDelegate>(self())));
  // An empty card (no book came) would show only its cover's shadow.
  bookCell_->setHidden(true);
  movingObject_ = QVBookReviewsMovingObject::objectWithScrollView_withTopView(tableView(), bookCell_);
  movingObject_->setMovingRatio(0);

  // Ties section 0 to the reviews. This must be done before refresh(), since rows and taps look up
  // their records through the section's key.
  iDataSource()[0] = kListKey;
  // Lets a review published from the composer reload this list. The destructor removes the
  // observer.
  pf::NotificationCenter::defaultCenter()->addObserver(self<QVBookReviewsMoreViewController>(),
                                                       &QVBookReviewsMoreViewController::didPublishReview,
                                                       QVBookReviewsSendViewController::kDidPublishNotification);
  refresh();
  styleNavigationBar();
}

// Compares the ids as text, so a number 123 in the notification matches a product id held as the
// string "123". Reviews of other books are ignored.
void QVBookReviewsMoreViewController::didPublishReview(const pf::Notification& notification) {
  if (notification.userInfo.get("productId").description() != iProductId_.description()) return;
  refresh();
}

// The bar belongs to the navigation controller and is shared with the other pages on its stack, so
// it is styled again at each return and not just on load.
void QVBookReviewsMoreViewController::viewWillAppear(bool animated) {
  QVBookReviewsDataTableViewController::viewWillAppear(animated);
  styleNavigationBar();
}

void QVBookReviewsMoreViewController::styleNavigationBar() {
  QVBookReviewsStyleNavigationBar(navigationController(), QVUtility::imageNamed(kBackgroundImage));
}

// A missing iFrom is read as 0 before it is compared with the two reader origins.
bool QVBookReviewsMoreViewController::openedByReader() const {
  const int64_t from = iFrom().isNil() ? 0 : iFrom().integerValue();
  return from == kFromReader || from == kFromReaderOnSale;
}

// Pads a given value to two digits: 1 and the text "01" both become "01", while 12 stays "12". The
// default for nil is written without padding. The buffer has room for any int.
std::string QVBookReviewsMoreViewController::isEbookText() const {
  if (iIsEBook_.isNil()) return std::to_string(kDefaultIsEBook);
  char text[24];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(iIsEBook_.integerValue()));
  return text;
}

// -- Requests.

pf::Ref<QVServiceParam> QVBookReviewsMoreViewController::paramWithLoadDataType(uint32_t loadType) {
  pf::Dictionary parameter{{"action", "bookReviewMore"}};
  // Only a refresh asks for the book and says where the user came from. Other loads send "0" and
  // no referType, because the card is already filled by then or is left alone.
  if (loadType == kQVLoadDataRefresh) {
    parameter.set("needBookInfo", "1");
    const int64_t from = iFrom().isNil() ? 0 : iFrom().integerValue();
    // The reader is tested first, then the book detail page. Any other origin, including none, is
    // sent as "bookReview".
    parameter.set("referType", openedByReader()          ? "reader"
                               : from == kFromBookDetail ? "bookDetail"
                                                         : "bookReview");
  } else {
    parameter.set("needBookInfo", "0");
  }
  parameter.set("textFieldType", "txt");
  parameter.set("isEbook", isEbookText());
  QVSetObjectForKeySafely(parameter, iProductId_, "productId");
  // The ids come from an earlier reply, so they go out only when more pages are added to that
  // result. A refresh starts without them even if some are still held.
  if (loadType == kQVLoadDataAppend && !paperBookIds_.isNil()) {
    parameter.set("paperBookIds", QVStringOrEmpty(paperBookIds_));
  }
  // The page index exists only on the paged managers. With another manager, or none, the request
  // goes out without it.
  if (auto manager = std::dynamic_pointer_cast<QVBookReviewsPageDataManager>(iDataManager())) {
    QVSetObjectForKeySafely(parameter, manager->iPage(), "pageIndex");
  }
  return QVServiceParam::serviceParamWithBaseURLString_withParameter(baseURLString(), parameter);
}

// Must test the same load type as endWoring, or the animation would be shown without being hidden
// again. Appending pages shows none.
void QVBookReviewsMoreViewController::beginWoring(uint32_t loadType) {
  if (loadType == kQVLoadDataRefresh) showLoadingGIF();
}

void QVBookReviewsMoreViewController::endWoring(uint32_t loadType) {
  if (loadType == kQVLoadDataRefresh) hideLoadingGIF();
}

// -- Replies.

void QVBookReviewsMoreViewController::beforeTableViewReloadData() {
  const auto& manager = iDataManager();
  if (!manager) return;
  const pf::Dictionary* lists = manager->iData().dictionary();

  // Fills the card once. After the first book has been set, later refreshes and appended pages
  // leave it alone. Until then the card stays hidden, also when the reply has an empty book list.
  if (bookCell_ && bookCell_->data().isNil() && lists != nullptr) {
    const pf::Value books = lists->get(kBookKey);
    const pf::Array* array = books.array();
    if (array != nullptr && array->count() > 0) {
      if (auto book = array->at(0).object<QVBookReviewsMoreBookInfo>()) {
        // Written before the layout is computed, because the layout and the cell both work from
        // this same record.
        book->isEbook_ = iIsEBook_;
        bookCell_->setLayout(
            QVBookReviewsBookCell::layoutWithData_withCellWidth(array->at(0), tableView()->bounds().width()));
        bookCell_->setData(array->at(0));
        bookCell_->setHidden(false);
        bookCell_->setNeedsLayout();
      }
    }
  }

  // A reply without ids keeps the earlier ones, so the next append can still send them.
  const pf::Value paperBookIds = additional(*manager, "paperBookIds");
  if (!paperBookIds.isNil()) paperBookIds_ = paperBookIds;

  // Goes one way only: the first refresh that allows sending adds the button, and a later reply
  // neither removes it nor adds it twice. Appended pages are not consulted.
  if (manager->iLoadDataType() == kQVLoadDataRefresh && !canWrite_ && isTrue(additional(*manager, "canSend"))) {
    canWrite_ = true;
    setRightButton(QVNavigationBarButtonStyleWriteReview);
  }

  const pf::Value reviews = lists ? lists->get(kListKey) : pf::Value();
  const pf::Array* records = reviews.array();
  const bool empty = records == nullptr || records->count() == 0;
  // Scrolling stops only when a refresh brings no reviews. An append that finds nothing new leaves
  // the list scrollable, and a later refresh with reviews turns scrolling on again.
  tableView()->setScrollEnabled(!(manager->iLoadDataType() == kQVLoadDataRefresh && empty));

  auto navigation = QVBookReviewsControllerNavigation::defaultNavigation();
  if (records != nullptr) {
    for (const pf::Value& item : *records) {
      auto review = item.object<QVBookReviewsMoreContent>();
      if (!review) continue;
      // Both answers are stored on the record before the table reloads. They are worked out again
      // for every review in the list on each reload, so they follow the pages open at that time.
      review->canShowUser_ =
          pf::Value(navigation->canPushWithWithUserId(pf::Value(pf::String(QVStringOrEmpty(review->customerId_)))));
      review->canShowDetail_ =
          pf::Value(navigation->canPushWithReviewId(pf::Value(pf::String(QVStringOrEmpty(review->reviewId_)))));
    }
  }

  // Needs a total above zero together with an empty review list. A result with a total of 0
  // doesn't get this tip.
  if (manager->dataTotalCount() > 0 && empty) {
    showInforamtion_withTip_offsetTop(QVInformationTypeEmpty, pf::String(kNoReviewTip), kNoReviewOffsetTop);
  }
}

// Follows only the loads that replace the list. Append and cache loads return early, and so does a
// state that arrives before viewDidLoad has made the picture. A timeout or lost connection hides
// the picture and the next start shows it again. Other states change nothing.
void QVBookReviewsMoreViewController::doSomethingWithState(uint32_t state) {
  const auto& manager = iDataManager();
  const uint32_t mode = manager ? manager->iLoadDataType() : kQVLoadDataFirst;
  if (mode == kQVLoadDataAppend || mode == kQVLoadDataCache || !bookImageView_) return;
  if (state == kQVServiceStarted) {
    bookImageView_->setHidden(false);
  } else if (state == kQVServiceTimedOut || state == kQVServiceConnectionFailed) {
    bookImageView_->setHidden(true);
  }
}

// Looks at the review section alone, so a reply with just the book shows no tail text.
bool QVBookReviewsMoreViewController::canShowTailDesciption() {
  return iDataManager() && iDataManager()->dataTotalCountWithSection(kListKey) > 0;
}

pf::String QVBookReviewsMoreViewController::noDataDescriptionWithSectionKey(const std::string& key) {
  if (key == kListKey) return pf::String(kNoDataText);
  return QVBookReviewsDataTableViewController::noDataDescriptionWithSectionKey(key);
}

// doSomethingWithInformationView recognises the empty page by comparing its tip with kEmptyTip, so
// both places must keep using the same constant.
std::optional<pf::String> QVBookReviewsMoreViewController::tipsWithInformationType(unsigned type) {
  switch (type) {
    case QVInformationTypeEmptyWithButton:
      return pf::String(kEmptyTip);
    case QVInformationTypeNoNetwork:
    case QVInformationTypeNoNetworkRefresh:
      return pf::String(kNetworkTip);
    default:
      return std::nullopt;
  }
}

void QVBookReviewsMoreViewController::doSomethingWithInformationView(QVInformationView& view) {
  // The empty page of a list opened by the reader offers writing the first
  // review.
  if (openedByReader() && view.tips() == std::optional<pf::String>(pf::String(kEmptyTip))) {
    view.setButtonTitle(pf::String(kWriteTitle));
  }
}

// For a reader's empty page the button means writing a review. The tap ends here even when
// canWrite_ is still false, so it never falls through to the base class's handling.
void QVBookReviewsMoreViewController::informationView_informationType(QVInformationView& view, unsigned type) {
  if (type == QVInformationTypeEmptyWithButton && openedByReader()) {
    if (canWrite_) openWriteReview();
    return;
  }
  QVBookReviewsDataTableViewController::informationView_informationType(view, type);
}

// -- Actions.

void QVBookReviewsMoreViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (button == nullptr) return;
  switch (button->style()) {
    case QVNavigationBarButtonStyleBack:
    case QVNavigationBarButtonStyleBackWhite:
      // The reader presents this page modally, so it has to be dismissed. From elsewhere it was
      // pushed and is popped.
      if (openedByReader()) {
        pf::ui::ViewController* presented = navigationController();
        // Without a navigation controller the page itself was presented, so it is the one to
        // dismiss.
        if (presented == nullptr) presented = this;
        presented->dismissViewControllerAnimated_completion(true, nullptr);
      } else if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
      }
      break;
    case QVNavigationBarButtonStyleWriteReview:
      openWriteReview();
      break;
    default:
      break;
  }
}

// Reached from the bar button and from the reader's empty page. It does nothing without a product
// id or when no composer is made. The composer is presented over the navigation controller if
// there is one, otherwise over this page.
void QVBookReviewsMoreViewController::openWriteReview() {
  const std::string productId = QVStringOrEmpty(iProductId_);
  if (productId.empty()) return;
  auto composer = QVNavigation::openSendBookReviewsWithProductId_from(productId, kEnterFromMore);
  if (!composer) return;
  pf::ui::ViewController* parent = navigationController();
  if (parent == nullptr) parent = this;
  QVControllerManager::shareManager()->present_parent(composer, parent->self<pf::ui::ViewController>());
}

void QVBookReviewsMoreViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                                        const pf::ui::IndexPath& path) {
  auto cell = table.cellForRowAtIndexPath(path);
  // The placeholder row for an empty list can be tapped too, but has no review behind it.
  if (!cell || std::dynamic_pointer_cast<QVBookReviewsNoDataCell>(cell)) return;
  auto review = objectAtIndex_source(path.row, listWithSection(path.section)).object<QVBookReviewsMoreContent>();
  if (!review || review->reviewId_.isNil()) return;
  // The navigation may refuse a review's page, in which case the tap has no effect.
  if (!QVBookReviewsControllerNavigation::defaultNavigation()->canPushWithReviewId(review->reviewId_)) return;
  // The detail page is made by its registered class name, and the review id is handed over under
  // the property name "iReviewId".
  auto detail = QVControllerManager::shareManager()->controllerWithClassName_parameter(
      "QVBookReviewsDetailViewController", pf::Value(pf::Dictionary{{"iReviewId", review->reviewId_}}));
  QVControllerManager::shareManager()->navigateTo_parent(detail, self<pf::ui::ViewController>());
}

// Area 1 opens the book's detail page if the navigation allows it. Areas 2 to 4 only show a
// message, and other numbers are ignored.
void QVBookReviewsMoreViewController::bookReviewsBookCell_area(QVBookReviewsBookCell& cell, unsigned area) {
  switch (area) {
    case 1: {
      auto book = cell.data().object<QVBookReviewsEBook>();
      if (!book) return;
      const std::string productId = QVStringOrEmpty(book->productId_);
      if (!QVBookReviewsControllerNavigation::defaultNavigation()->canPushBookWithProductId(pf::Value(productId))) {
        return;
      }
      auto detail = QVNavigation::openDetailViewControllerWithProductId_From(productId, kEnterFromMore);
      QVControllerManager::shareManager()->navigateTo_parent(detail, self<pf::ui::ViewController>());
      break;
    }
    case 2:
      QVAlertViewHelper::showMessage(pf::String("抱歉 此书暂未上架"));
      break;
    case 3:
      QVAlertViewHelper::showMessage(pf::String("抱歉，此书暂不支持iPhone购买，建议更换设备"));
      break;
    case 4:
      QVAlertViewHelper::showMessage(pf::String("抱歉，此书暂不支持iPad购买，建议更换设备"));
      break;
    default:
      break;
  }
}

// Opens the page of the reviewer whose avatar was tapped. The record is taken from the cell, so no
// index path is needed.
void QVBookReviewsMoreViewController::bookReviewsIntroduceCell_area(QVBookReviewsIntroduceCell& cell,
                                                                    unsigned area) {
  if (area != 1) return;
  auto review = cell.data().object<QVBookReviewsMoreContent>();
  if (!review) return;
  auto person = QVNavigation::openBookReviewsPersonFrom_userId(kEnterFromMore, QVStringOrEmpty(review->customerId_));
  if (!person) return;
  // Set before the push, because the navigation controller reads it while pushing.
  person->setHidesBottomBarWhenPushed(false);
  if (auto* navigation = navigationController()) navigation->pushViewController_animated(person, true);
}

// The guard keeps repeated calls from registering twice. The base controller's and the review
// cell's classes are registered along with this one, so a caller needs no other call for them.
void registerBookReviewsMoreViewControllerClasses() {
  static pf::RegistrationOnce once;
  once([] {
    registerBookReviewsTableViewControllerClasses();
    registerBookReviewsIntroduceCellClasses();
    using C = QVBookReviewsMoreViewController;
    pf::ClassBuilder<C, QVBookReviewsDataTableViewController>("QVBookReviewsMoreViewController")
        .property("iProductId", &C::iProductId, &C::setIProductId, {.type = "NSString"})
        // A number, or its two-digit text as the review detail sends it.
        .property("iIsEBook", &C::iIsEBook, &C::setIIsEBook)
        .commit();
  });
}

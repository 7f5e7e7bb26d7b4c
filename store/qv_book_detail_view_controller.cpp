/*
 * Runs the page of a single book: it fetches the book and its reviews, shows them as a header
 * block and a table, and carries out reading, borrowing, buying, favouriting, sharing and adding
 * to the cart. Requests go through send, whose replies fill model_ and the review lists;
 * rebuildRows then turns these into the cells that the table methods read straight from rows_. The
 * two replies may come in either order, so the drawing methods cope with a missing model. Shelf
 * actions look up the book's existing record first and choose between creating, replacing and
 * reusing it, and then redraw the buttons.
 */
#include "store/qv_book_detail_view_controller.h"

#include <algorithm>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_reply_numbers.h"
#include "foundation/qv_utility.h"
#include "model/qv_database_manager.h"
#include "platform/core/base64.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/system/screen.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_command.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_manager.h"
#include "service/qv_http_client.h"
#include "store/qv_book_detail_preview.h"
#include "store/qv_store_bd_cells.h"
#include "store/store_reply.h"
#include "ui/qv_navigation_bar_button.h"

using pf::gfx::Color;
using pf::makeRect;

namespace {

constexpr const char* kLog = "QVBookDetailViewController";
constexpr double kCoverHeight = 160;
// The page background is cut out of a larger picture: the band starting 64 points down and 240
// high. It is then placed at the top of the view, so both numbers refer to the picture and only
// the height also refers to the page.
constexpr double kStripTop = 64;
constexpr double kStripHeight = 240;
constexpr double kCartMargin = 15;
constexpr double kAlsoBuyInset = 15;
constexpr double kAlsoBuyHeight = 194;
constexpr double kFavouriteBounce = 0.3;
constexpr double kFavouriteScale = 1.3;

// Shelf record types.
constexpr int32_t kSample = 0;
constexpr int32_t kWhole = 1;
constexpr int32_t kBorrowed = 2;
constexpr int32_t kNearbySample = 3;

// Either kind of sample has to give way when a borrowed copy is fetched. Code that compares with
// kSample alone treats the nearby kind differently, as newShelfRecord does for the borrowing
// period.
bool isSampleType(int32_t type) { return type == kSample || type == kNearbySample; }

// The bookstore's refusal code of a book it does not have.
constexpr int64_t kNoSuchBookCode = 1005;
constexpr const char* kGoneFromStoreTip = "这本书已从书城下架，无法下载";

// The code of the bookstore's refusal a failed download carries (the Base64
// of {"code": N, ...}, under the refusal header's name); nullopt without one.
std::optional<int64_t> refusalCode(const pf::Dictionary& userInfo) {
  // Each stage may fail on its own: no string under the key, bad Base64, bad JSON, a body that is
  // no object, or a code that is no number. All of them end in nullopt, which never equals a real
  // code, so the caller can compare the result directly.
  const pf::Value header = userInfo.get("addRunErrorCode");
  if (!header.string()) return std::nullopt;
  const auto bytes = pf::base64Decode(header.stringValue().utf8());
  const auto refusal = bytes ? pf::jsonParse(bytes->view()) : std::nullopt;
  const pf::Dictionary* fields = refusal ? refusal->dictionary() : nullptr;
  if (!fields || !fields->get("code").isNumber()) return std::nullopt;
  return fields->get("code").integerValue();
}

const pf::Dictionary* dictionaryOf(const pf::Value& value) { return value.dictionary(); }

// A missing key or a value that is no dictionary yields nil instead of failing, so lookups can be
// nested, as in field(field(reply, "status"), "code"), without checking each level.
pf::Value field(const pf::Value& value, const char* key) {
  const pf::Dictionary* d = value.dictionary();
  return d ? d->get(key) : pf::Value();
}

// A dictionary reply the server refused.
bool refusedReply(const pf::Value& reply) {
  const pf::Dictionary* d = dictionaryOf(reply);
  // A reply that is no dictionary gives false here and false from acceptedReply too. Replies thus
  // fall into three groups, and "not refused" must not be read as "accepted".
  return d != nullptr && store_reply::refused(*d);
}

// A dictionary reply that says so: a status whose code is 0 (a body that is
// no JSON object, an error page, is none).
bool acceptedReply(const pf::Value& reply) {
  const pf::Dictionary* d = dictionaryOf(reply);
  if (d == nullptr || field(reply, "status").dictionary() == nullptr) return false;
  // The code must be present as well as not refused: a status object without a code does not count
  // as a yes.
  return !store_reply::refused(*d) && !field(field(reply, "status"), "code").isNil();
}

double now() { return pf::Date::now().timeIntervalSince1970(); }

// Splits at semicolons and drops empty parts. With "A;;B" it takes A, finds nothing between
// positions 2 and 2, and then takes B up to the end of the text; start becomes 5, past the size of
// 4, and the loop stops. Empty text gives an empty list.
std::vector<pf::String> splitAuthors(const std::string& text) {
  std::vector<pf::String> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(';', start), text.size());
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Makes a value fit for a shelf record: nil and the literal word "null" both become an empty
// string, so neither is stored as a title or author.
pf::String textOr(const pf::Value& value) {
  if (value.isNil()) return pf::String("");
  const pf::String text = value.stringValue();
  return text == pf::String("null") ? pf::String("") : text;
}

}  // namespace

// Maps the place the page was opened from to the referral name sent with the book request. The
// flag says whether the product id goes along as the referral's parameter; of the listed types
// just 23 asks for that.
QVBookDetailViewController::Refer QVBookDetailViewController::referForEntryType(unsigned type) {
  switch (type) {
    case 24: return {"shopCar", false};
    case 25: return {"msg", false};
    case 4: return {"category", false};
    case 6: return {"wishlist", false};
    case 23: return {"item", true};
    case 8: return {"detailComment", false};
    default: return {"", false};
  }
}

QVBookDetailViewController::~QVBookDetailViewController() {
  // The page may go while requests are still running. Their callbacks hold it weakly, so
  // cancelling saves work but is not what keeps them from touching a dead page.
  for (auto& request : requests_) request->cancel();
  // The close is reported only if viewDidLoad reported the open, which keeps the two calls paired
  // for a page that was never loaded or does not record itself.
  if (recordedInReviewNavigation_) {
    QVBookReviewsControllerNavigation::defaultNavigation()->pageDidClose(
        QVBookReviewsControllerNavigation::Page::BookDetail, productId_);
  }
  // A page dropped before it was shown has no view, and none is made now.
  if (auto cart = QVShoppingCarBtn::sharedShoppingCarBtn(); cart && isViewLoaded()) {
    // The cart button is shared by several pages. By now another page may have taken it, and it
    // must then stay there, so it is removed only when this page's view still holds it.
    if (cart->superview() == view().get()) cart->removeFromSuperview();
  }
}

bool QVBookDetailViewController::init() {
  if (!QVTableViewController::init()) return false;
  if (QVIsIOS7OrLater()) {
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(0);
  }
  setTitle(kTitle);
  // The notification blocks stay registered with the centre, so they capture the page weakly; a
  // strong capture would keep it alive for as long as they are registered.
  pf::Weak<QVBookDetailViewController> weak = self<QVBookDetailViewController>();
  auto center = pf::NotificationCenter::defaultCenter();
  auto reload = [weak](const pf::Notification&) {
    if (auto me = weak.lock()) me->reloadForShelf();
  };
  auto askAgain = [weak](const pf::Notification&) {
    if (auto me = weak.lock()) me->requestBookInfo();
  };
  // These events change what is on the shelf, not what the store says of the book, so redrawing
  // the header and the table is enough and no request is sent.
  for (const char* name : {DownloadBookFileCompletedNotification, kAddEbookToshelfNotification,
                           "kDeleteEbookToshelfNotification"}) {
    observers_.push_back(center->addObserverForName(name, nullptr, reload));
  }
  observers_.push_back(center->addObserverForName(DownloadBookFileFailedNotification, nullptr,
                                                  [weak](const pf::Notification& note) {
                                                    if (auto me = weak.lock()) me->downloadFailed(note);
                                                  }));
  // Logging in or out and paying can change whether the account owns or borrows the book. Only the
  // server can tell, so these fetch the book again.
  for (const char* name : {didLoginNotification, didLogoutNotification, kPaySuccessNotification}) {
    observers_.push_back(center->addObserverForName(name, nullptr, askAgain));
  }
  // The user's own review changes the book's rating and count: both are
  // asked for again, so the page agrees with the book's list of reviews.
  observers_.push_back(center->addObserverForName(
      QVBookReviewsControllerNavigation::kReviewPublishedNotification, nullptr, [weak](const pf::Notification& note) {
        auto me = weak.lock();
        if (!me || me->productId_.isNil()) return;
        // Ids are compared as text, since one may be held as a number and the other as a string.
        // Reviews of other books are ignored.
        if (note.userInfo.get("productId").stringValue() != me->productId_.stringValue()) return;
        me->requestBookInfo();
        me->requestBookComment();
      }));
  return true;
}

void QVBookDetailViewController::viewDidLoad() {
  QVTableViewController::viewDidLoad();
  saveClickWithAction("bookinfo");
  if (recordsReviewNavigation() && !productId_.isNil()) {
    QVBookReviewsControllerNavigation::defaultNavigation()->pageDidOpen(
        QVBookReviewsControllerNavigation::Page::BookDetail, productId_);
    recordedInReviewNavigation_ = true;
  }
  setTitle_withColor(kTitle, Color::whiteColor());
  const double width = pf::Screen::mainScreen()->bounds().width();
  view()->setBackgroundColor(Color::colorWithHex(0xF7F7F7));
  pf::Ref<pf::gfx::Image> strip;
  if (auto image = QVUtility::imageNamed("IPHONE_BG_5")) {
    strip = image->imageByCroppingToRect(makeRect(0, kStripTop, width, kStripHeight));
  }
  // The strip lies at index 0, behind a table with a clear background, and shows through the
  // header block. Both stay hidden until a book has arrived, so an empty page shows neither.
  strip_ = pf::ui::ImageView::imageViewWithImage(strip);
  strip_->setFrame(makeRect(0, 0, width, kStripHeight));
  strip_->setHidden(true);
  view()->insertSubview_atIndex(strip_, 0);

  auto table = tableView();
  table->setHidden(true);
  table->setBounces(false);
  table->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::None);
  table->setBackgroundColor(Color::clearColor());
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  topInfoView_ = QVBookDetailTopInfoView::viewWithFrame(makeRect(0, 0, width, kCoverHeight));
  table->setTableHeaderView(topInfoView_);

  // The header block has to exist before these calls, because their replies write into it. The
  // also-bought controller is made afterwards, which is fine because rebuildRows checks it for
  // null.
  requestBookInfo();
  requestBookComment();

  alsoBuy_ = pf::make<QVAlsoBuyViewController>();
  // The id and the delegate are set before view() is first used, so they are in place by the time
  // that view loads.
  alsoBuy_->setProductId(productId_);
  alsoBuy_->setIAlsoBuyDelegate(self<QVBookDetailViewController>());
  alsoBuy_->view()->setFrame(makeRect(kAlsoBuyInset, 0, width - 2 * kAlsoBuyInset, kAlsoBuyHeight));
  alsoBuy_->view()->setBackgroundColor(Color::clearColor());
}

void QVBookDetailViewController::viewWillAppear(bool animated) {
  QVTableViewController::viewWillAppear(animated);
  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  // As the one cart button moves from page to page, each appearance claims it again: its delegate
  // is pointed here and it is added to this view. Doing this only at load would leave the button
  // with the page last visited after coming back.
  cart->setIshopCarBtnDelegate(self<QVBookDetailViewController>());
  view()->addSubview(cart);
  placeCartButton();
  // The favourite and cart states may have changed on a page opened from here, so the share row is
  // refreshed on return.
  if (auto share = shareCell()) share->updateWithModel(model_);
}

void QVBookDetailViewController::viewWillLayoutSubviews() {
  QVTableViewController::viewWillLayoutSubviews();
  // The page is opened from the store's pages with the tab bar showing and
  // from the shelf without it: the list keeps to the room between the bars
  // either way, so its last rows can be scrolled into view.
  const pf::Rect area = areaBetweenBars();
  // The frame is assigned only when it differs, so a layout pass that changes nothing does not
  // touch the table.
  if (tableView()->frame() != area) tableView()->setFrame(area);
  placeCartButton();
  centreLoadingBox();
}

void QVBookDetailViewController::showLoadingWithTip(const std::optional<pf::String>& tip) {
  // The base class has to run first, since it puts up the box that is then centred.
  QVTableViewController::showLoadingWithTip(tip);
  centreLoadingBox();
}

// The loading box sits in the middle of the room between the bars, where
// the book will show: asked for before the page had its frame, it would
// keep the corner it was made in.
void QVBookDetailViewController::centreLoadingBox() {
  const auto& box = hud();
  // The box may be missing or hosted in some other view, where coordinates worked out for this
  // page would be wrong.
  if (!box || box->superview() != view().get()) return;
  const pf::Rect area = areaBetweenBars();
  box->setCenter(pf::Point{area.minX() + area.width() / 2, area.minY() + area.height() / 2});
}

// 15 points in from the right and above the table's bottom, once the table
// has its frame; the table's end then scrolls clear of it.
void QVBookDetailViewController::placeCartButton() {
  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  // Once another page has taken the shared button, this page must no longer move it, even if it is
  // still being laid out.
  if (cart->superview() != view().get()) return;
  const pf::Rect tableFrame = tableView()->frame();
  const pf::Rect frame = cart->frame();
  // With a view 320 wide, a table ending at y 500 and a button of 50 by 50, the origin is 320 - 15
  // - 50 = 255 and 500 - 15 - 50 = 435.
  cart->setFrame(makeRect(view()->bounds().width() - kCartMargin - frame.width(),
                          tableFrame.maxY() - kCartMargin - frame.height(), frame.width(), frame.height()));
  view()->bringSubviewToFront(cart);
  // The end of the reviews scrolls clear of the cart, so their last line is
  // never left under it.
  cart->keepClearOfListEnd(*tableView(), kCartMargin);
}

std::string QVBookDetailViewController::productIdText() const {
  // The id in the one text form used for requests, shelf lookups and comparisons. Using the raw
  // value in one place and this form in another could make the same book look like two.
  return QVHTTPClient::parameterText(productId_);
}

bool QVBookDetailViewController::hasPendingRequest() const { return !requests_.empty(); }

// Finds the share row by its type, as its position depends on the other rows. It is null until
// rows with a share cell have been built, and callers check for that. Look it up anew after
// waiting, because rebuildRows replaces the list.
pf::Ref<QVStoreBDShareCell> QVBookDetailViewController::shareCell() const {
  for (const auto& row : rows_) {
    if (auto share = pf::cast<QVStoreBDShareCell>(row)) return share;
  }
  return nullptr;
}

// Common path of the page's own requests. The request is kept in requests_ so that the destructor
// can cancel it, and both callbacks drop it from there before the handler runs. Handlers take the
// page as a reference that is locked for the length of the call, so they should not store it. A
// null failure handler means that transport errors are just logged.
void QVBookDetailViewController::send(const pf::Dictionary& params, Completion completed, Failure failed) {
  pf::Weak<QVBookDetailViewController> weak = self<QVBookDetailViewController>();
  auto forget = [weak](pf::net::Request& request) -> pf::Ref<QVBookDetailViewController> {
    auto me = weak.lock();
    if (!me) return nullptr;
    auto& list = me->requests_;
    // Matched by object identity, so two requests with the same parameters are told apart.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == &request; }),
               list.end());
    return me;
  };
  auto request = QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [forget, completed](pf::net::Request& request, const pf::Value& result, const pf::Value&) {
        if (auto me = forget(request)) completed(*me, result);
      },
      [forget, failed](pf::net::Request& request, const pf::Dictionary& error) {
        pf::logInfo(kLog, "request failed: %@", pf::Value(error).description());
        if (auto me = forget(request)) {
          if (failed) failed(*me);
        }
      });
  if (request) requests_.push_back(request);
}

// -- The book and its reviews.

void QVBookDetailViewController::requestBookInfo() {
  // Without an id nothing is asked and no loading box appears, which would otherwise have no reply
  // to take it down.
  if (productId_.isNil() || productId_.stringValue().isEmpty()) return;
  showLoading();
  pf::Dictionary params{{"action", "getBookInfo"},
                        {"productId", pf::String(productIdText())},
                        {"textFieldType", "txt"}};
  // Referral details handed to the page replace the pair derived from the entry type. The derived
  // pair is worked out once and kept, so a retry sends the same values. Type 23 with product 42,
  // for instance, sends "item" and "42".
  const bool hasReferInfo = !iReferInfo_.isNil();
  if (hasReferInfo) {
    params.set("referType", iReferInfo_);
  } else {
    const Refer refer = referForEntryType(enterFromVCType_);
    if (noH5ReferType_.isNil()) noH5ReferType_ = pf::String(refer.type);
    if (noH5ReferParams_.isNil()) {
      noH5ReferParams_ = pf::String(refer.paramsAreProductId ? productIdText() : std::string());
    }
    params.set("referType", noH5ReferType_);
    params.set("referParams", noH5ReferParams_);
  }
  send(params, [](QVBookDetailViewController& me, const pf::Value& reply) { me.handleBookReply(reply); },
       [](QVBookDetailViewController& me) {
         me.showTips(pf::String(kNetworkTip));
         // The loading box goes before the state appears, so the two are not shown together.
         me.hideLoading();
         me.showBookState(kNoNetworkInformation);
       });
}

void QVBookDetailViewController::showBookState(unsigned type) {
  // A book already shown stays: the state is for a page with nothing else.
  if (!tableView()->isHidden()) return;
  auto information = showInforamtion_withTip(
      type, type == kNoNetworkInformation ? std::optional<pf::String>(pf::String(kCheckNetworkTip)) : std::nullopt);
  if (information) information->setCanTouchThrough(true);
}

void QVBookDetailViewController::handleBookReply(const pf::Value& reply) {
  // A refusal, an HTTP error or a body that is no JSON object names no book
  // and says nothing of one: the page would stay blank, so it shows the
  // failed state, whose button asks again.
  if (refusedReply(reply) || reply.dictionary() == nullptr) {
    hideLoading();
    showBookState(QVInformationTypeLoadFailed);
    return;
  }
  // A reply can be an object and still carry no book data. The earlier model_ is kept in that
  // case, but ebook below becomes null, so the reply is treated as naming no book instead of
  // redrawing the old one.
  const pf::Value data = field(reply, "data");
  if (data.dictionary() != nullptr) {
    hideInformation();
    isBuy_ = field(data, "isBuy").boolValue();
    isBorrow_ = field(data, "isBorrow").boolValue();
    model_ = QVObject::withDictionary<QVStoreBookInfoModel>(data);
  }
  auto ebook = data.dictionary() && model_ ? model_->ebook() : nullptr;
  // A book without a name counts as no book at all: the table keeps its present visibility and the
  // "no book" state is shown.
  if (ebook && !ebook->bookName_.stringValue().isEmpty()) {
    tableView()->setHidden(false);
    strip_->setHidden(false);
    // The block is filled before the rows are built. On the first reply the section header does
    // not exist yet, and rebuildRows creates and fills it; on later replies updateBookBlock
    // refreshes the existing one.
    updateBookBlock();
    rebuildRows();
  } else {
    // Kind 8 draws its button bare unless given a title; this one asks again.
    if (auto information = showInforamtion_withTip(kNoBookInformation, pf::String(kNoBookTip))) {
      information->setButtonTitle(pf::String(kRetryTitle));
    }
  }
  hideLoading();
}

void QVBookDetailViewController::requestBookComment() {
  if (productId_.isNil() || productId_.stringValue().isEmpty()) return;
  const pf::Dictionary params{{"action", "bookInfoGetBookReview"}, {"productId", pf::String(productIdText())}};
  // No failure handler is passed: when the connection fails, the reviews already shown stay as
  // they are, and the book request is the one that reports network trouble.
  send(params, [](QVBookDetailViewController& me, const pf::Value& reply) { me.handleCommentReply(reply); },
       nullptr);
}

void QVBookDetailViewController::handleCommentReply(const pf::Value& reply) {
  const pf::Value data = field(reply, "data");
  // An answer that is not a clear yes empties both lists and builds the rows without reviews. The
  // book itself stays on the page.
  if (!acceptedReply(reply) || data.dictionary() == nullptr) {
    starReviews_.clear();
    userReviews_.clear();
    rebuildRows();
    return;
  }
  const pf::Value lists = field(data, "bookReviews");
  // Reads one named list into models. A missing list gives an empty result, and entries that are
  // no dictionary are skipped, so one bad entry does not cost the others.
  auto read = [&](const char* key) {
    std::vector<pf::Ref<QVStoreBookReviewModel>> out;
    const pf::Value list = field(lists, key);
    if (const pf::Array* entries = list.array()) {
      for (const pf::Value& entry : *entries) {
        if (entry.dictionary() == nullptr) continue;
        if (auto review = QVObject::withDictionary<QVStoreBookReviewModel>(entry)) out.push_back(review);
      }
    }
    return out;
  };
  userReviews_ = read("recommendBookReview");
  starReviews_ = read("starBookReview");
  // These are the server's totals, not the lengths of the lists just read, which may hold only
  // part of the reviews.
  userTotal_ = field(data, "recommendCount").integerValue();
  starTotal_ = field(data, "starCount").integerValue();
  rebuildRows();
  // The block shows the sum of both totals, so it is filled again once they are known.
  updateBookBlock();
}

void QVBookDetailViewController::updateBookBlock() {
  auto ebook = model_ ? model_->ebook() : nullptr;
  // Reviews can arrive before the book. Nothing is drawn then, but the totals are already stored,
  // and the book's reply calls this method again and picks them up.
  if (!ebook || !topInfoView_) return;
  const std::string cover = store_reply::replacingLastCoverSize(ebook->imgUrl_.stringValue().utf8(), "cover_b_");
  const std::string authors = model_->authorformat_.stringValue().utf8();
  topInfoView_->setCoverUrl_bookName_honor_commentNumber_author_eventAuthors_delegate_fileSize(
      // The count beside the stars is every review the rating is made of:
      // the well-known readers' and the others'.
      pf::String(cover), ebook->bookName_.stringValue(), ebook->honor_.floatValue(), userTotal_ + starTotal_,
      ebook->author_.stringValue(), authors.empty() ? std::vector<pf::String>() : splitAuthors(authors),
      self<QVBookDetailViewController>(),
      QVReplyNumbers::bytes(ebook->fullFileSize_));
  if (header_) header_->updateInfoWith(model_);
}

void QVBookDetailViewController::rebuildRows() {
  // The whole list is replaced, so the delegates and button targets below have to be attached
  // again each time. A new kind of cell with its own events needs its hookup in this loop.
  rows_ = QVBookDetailPreview::rowsFor(model_, starReviews_, userReviews_, starTotal_, userTotal_);
  pf::Weak<QVStoreBDStarReviewCellDelegate> starDelegate = self<QVBookDetailViewController>();
  pf::Weak<QVStoreBDNormalReviewCellDelegate> userDelegate = self<QVBookDetailViewController>();
  for (auto& row : rows_) {
    if (auto star = pf::cast<QVStoreBDStarReviewCell>(row)) star->setIDelegate(starDelegate);
    if (auto user = pf::cast<QVStoreBDNormalReviewCell>(row)) user->setIDelegate(userDelegate);
    if (auto share = pf::cast<QVStoreBDShareCell>(row)) {
      share->shareLabel()->setText("分享");
      const auto target = self<QVBookDetailViewController>();
      share->collectBtn()->addTarget_action_forControlEvents(
          target, pf::ui::Action(&QVBookDetailViewController::addBookToCollection), pf::ui::ControlEventTouchUpInside);
      share->shareBtn()->addTarget_action_forControlEvents(
          target, pf::ui::Action(&QVBookDetailViewController::begainToShareBook), pf::ui::ControlEventTouchUpInside);
      share->shoppingCarBtn()->addTarget_action_forControlEvents(
          target, pf::ui::Action(&QVBookDetailViewController::addBookToShoppingCar),
          pf::ui::ControlEventTouchUpInside);
    }
  }
  // The also-bought card sits before the publishing facts, while it has books.
  if (alsoBuy_ && !alsoBuy_->otherBooksArray().empty() && rows_.size() >= 2) {
    auto alsoBuyRow = pf::make<QVStoreBDAlsoBuyCell>(&pf::ui::TableViewCell::initWithStyle_reuseIdentifier,
                                                     pf::ui::TableViewCellStyle::Default, std::string());
    alsoBuyRow->setAlsoBuyView(alsoBuy_->view());
    // The size check above makes end() - 2 valid. Rows A, B, C, D become A, B, card, C, D, with
    // the last two taken to be the publishing facts.
    rows_.insert(rows_.end() - 2, alsoBuyRow);
  }
  // The header is made once, for a book on sale, and then kept across rebuilds. That matters
  // because it also remembers that the store no longer has the book; a new header would offer the
  // download again.
  if (model_ && QVBookDetailPreview::isOnSale(*model_) && !header_) {
    header_ = QVBookDetailSectionHeaderView::headerWithFrame(
        makeRect(0, 0, view()->bounds().width(), QVBookDetailSectionHeaderView::kHeight));
    header_->setIDelegate(self<QVBookDetailViewController>());
    header_->updateInfoWith(model_);
  }
  // The table methods read rows_ directly, so the reload must come after the last change to the
  // list.
  tableView()->reloadData();
}

// A download of this book the bookstore refused because it no longer has
// the book can never work: the page says so once, and the header offers it
// no more.
void QVBookDetailViewController::downloadFailed(const pf::Notification& note) {
  auto book = pf::cast<QVEBook>(note.object);
  // All the conditions guard the single tip: the failure must concern this book, carry the refusal
  // code for a missing book, and not have been reported before. Once the header is marked, a
  // repeat falls through to the plain redraw, as do other failures.
  if (header_ && book && book->bookId().utf8() == productIdText() && !header_->goneFromStore() &&
      refusalCode(note.userInfo) == kNoSuchBookCode) {
    header_->setGoneFromStore(true);
    showTips(pf::String(kGoneFromStoreTip));
  }
  reloadForShelf();
}

void QVBookDetailViewController::reloadForShelf() {
  if (header_ && model_) header_->updateInfoWith(model_);
  tableView()->reloadData();
}

// -- Table.

int64_t QVBookDetailViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  return static_cast<int64_t>(rows_.size());
}

pf::Ref<pf::ui::TableViewCell> QVBookDetailViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView&, const pf::ui::IndexPath& path) {
  const auto row = static_cast<size_t>(path.row);
  // The cells are the page's own objects, kept in rows_, not taken from a reuse queue, so their
  // delegates and button states last while they scroll. The cast to size_t turns a negative row
  // into a huge one, which the bounds check also catches.
  return row < rows_.size() ? rows_[row] : nullptr;
}

std::optional<double> QVBookDetailViewController::tableView_heightForRowAtIndexPath(pf::ui::TableView&,
                                                                                    const pf::ui::IndexPath& path) {
  const auto row = static_cast<size_t>(path.row);
  // Hidden rows stay in the list and take no height, so row numbers keep matching rows_.
  if (row >= rows_.size() || rows_[row]->isHidden()) return 0;
  return rows_[row]->heightOfCell();
}

std::optional<double> QVBookDetailViewController::tableView_heightForHeaderInSection(pf::ui::TableView&, int64_t) {
  // The height and the view of the section header use the same test. Change both together, or the
  // table gets a gap without a header or a header without room.
  return model_ && QVBookDetailPreview::isOnSale(*model_) ? QVBookDetailSectionHeaderView::kHeight : 0;
}

pf::Ref<pf::ui::View> QVBookDetailViewController::tableView_viewForHeaderInSection(pf::ui::TableView&, int64_t) {
  return model_ && QVBookDetailPreview::isOnSale(*model_) ? header_ : nullptr;
}

void QVBookDetailViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                                   const pf::ui::IndexPath& path) {
  table.deselectRowAtIndexPath_animated(path, true);
  const auto row = static_cast<size_t>(path.row);
  if (row >= rows_.size()) return;
  switch (rows_[row]->eventType()) {
    // The two kinds of review row lead to the same screen, which lists all reviews of the book.
    case QVStoreBookDetailCell::kEventCelebrityReviews:
    case QVStoreBookDetailCell::kEventUserReviews:
      pushScreen(QVNavigation::openAllBookReviews_from(productIdText(), kFromDetail));
      break;
    case QVStoreBookDetailCell::kEventCatalog: {
      auto ebook = model_ ? model_->ebook() : nullptr;
      auto catalog = QVControllerManager::shareManager()->controllerWithClassName("QVBookCatalogViewController");
      // The screen is made by class name and filled through key paths, so the strings here must
      // match its property names; the compiler does not check them. Title and author are passed
      // only when the book is known.
      if (catalog) {
        QVNavigation::inner_Safe_value_forKeyPath(catalog, productId_, "productId");
        if (ebook) {
          QVNavigation::inner_Safe_value_forKeyPath(catalog, ebook->bookName_, "bookName");
          QVNavigation::inner_Safe_value_forKeyPath(catalog, ebook->author_, "author");
        }
      }
      pushScreen(pf::cast<pf::ui::ViewController>(catalog));
      break;
    }
    default: break;
  }
}

// -- Navigation.

void QVBookDetailViewController::pushScreen(const pf::Ref<pf::ui::ViewController>& screen) {
  if (!screen) return;
  // Without a navigation controller the page cannot push by itself, so it posts the screen as the
  // notification's object and leaves the push to whoever listens.
  if (auto* navigation = navigationController()) {
    navigation->pushViewController_animated(screen, true);
  } else {
    pf::NotificationCenter::defaultCenter()->postNotificationName(
        "QVNotificationName_BookStore_PushViewController", screen);
  }
}

void QVBookDetailViewController::presentScreen(const pf::Ref<pf::ui::ViewController>& screen) {
  if (!screen) return;
  // The navigation controller presents when there is one; otherwise the page does it itself.
  pf::ui::ViewController* presenter = navigationController();
  if (presenter == nullptr) presenter = this;
  presenter->presentViewController_animated_completion(screen, true, nullptr);
}

void QVBookDetailViewController::authorNameWordClicked(const pf::String& word) {
  auto list = QVControllerManager::shareManager()->controllerWithClassName("QVStoreBookListViewController");
  if (!list) return;
  QVNavigation::inner_Safe_value_forKeyPath(list, pf::Value(12), "bookListStyle");
  // The tapped name is handed over as the list's title.
  QVNavigation::inner_Safe_value_forKeyPath(list, word, "title");
  pushScreen(pf::cast<pf::ui::ViewController>(list));
}

void QVBookDetailViewController::enterStarDynamicPage(QVStoreBDStarReviewCell& cell) {
  // A cell may have no review yet, and a tap on it then does nothing. The same check opens the
  // three handlers that follow.
  if (!cell.reviewModel()) return;
  pushScreen(QVNavigation::openBookReviewsPersonFrom_userId(
      kFromDetail, QVHTTPClient::parameterText(cell.reviewModel()->customerId_)));
}

void QVBookDetailViewController::enterStarBookDetailCommentPage(QVStoreBDStarReviewCell& cell) {
  if (!cell.reviewModel()) return;
  pushScreen(QVNavigation::openBookReviewsDetailWithReviewId_from(
      static_cast<long>(cell.reviewModel()->reviewId_.integerValue()), kFromDetail));
}

void QVBookDetailViewController::enterNormalDynamicPage(QVStoreBDNormalReviewCell& cell) {
  if (!cell.reviewModel()) return;
  pushScreen(QVNavigation::openBookReviewsPersonFrom_userId(
      kFromDetail, QVHTTPClient::parameterText(cell.reviewModel()->customerId_)));
}

void QVBookDetailViewController::enterNormalBookDetailCommentPage(QVStoreBDNormalReviewCell& cell) {
  if (!cell.reviewModel()) return;
  pushScreen(QVNavigation::openBookReviewsDetailWithReviewId_from(
      static_cast<long>(cell.reviewModel()->reviewId_.integerValue()), kFromDetail));
}

void QVBookDetailViewController::alsoBuyDataUpdated() {
  // The related books load on their own schedule. If they come before the book there is nothing to
  // insert them into yet, and the rebuild after the book's reply finds them already there.
  if (model_) rebuildRows();
}

void QVBookDetailViewController::aBookClicked(const pf::Value& productId) {
  pushScreen(QVNavigation::openDetailViewControllerWithProductId_From(QVHTTPClient::parameterText(productId),
                                                                      kFromDetail));
}

void QVBookDetailViewController::shoppingCarButtonClicked(QVShoppingCarBtn&) {
  auto cart = pf::cast<pf::ui::ViewController>(
      QVControllerManager::shareManager()->controllerWithClassName("QVShoppingCarViewController"));
  if (!cart) return;
  cart->setHidesBottomBarWhenPushed(true);
  pushScreen(cart);
}

void QVBookDetailViewController::informationView_informationType(QVInformationView&, unsigned) {
  // Asking again is the loading state, never shown under the state it ends.
  hideInformation();
  // Both requests are repeated, since a page that failed to load may lack its reviews as well as
  // its book.
  requestBookInfo();
  requestBookComment();
}

// -- Getting the book onto the shelf.

bool QVBookDetailViewController::requireLogin() {
  // A false result ends the caller's action, and nothing here resumes it after the login; the user
  // has to press again. The login notification does fetch the book again, so the buttons will then
  // fit the account.
  if (QVNavigation::isLogin()) return true;
  presentScreen(QVNavigation::openLoginViewControllerWithDelegate_FormType(nullptr, 7));
  return false;
}

// Builds a record for the shelf from the store's data but neither saves nor downloads it; that is
// up to the caller. Without a model the record carries just the id and the default fields.
pf::Ref<QVEBook> QVBookDetailViewController::newShelfRecord(int32_t type) const {
  auto ebook = model_ ? model_->ebook() : nullptr;
  std::optional<std::string> category;
  if (ebook && ebook->mainCategory()) category = ebook->mainCategory()->name_.stringValue().utf8();
  auto book = QVNavigation::buildEBookWithCategoryName(category);
  book->setBookId(pf::String(productIdText()));
  if (ebook) {
    book->setName(textOr(ebook->bookName_));
    book->setAuthor(textOr(ebook->author_));
    book->setCover(textOr(ebook->imgUrl_));
    book->setPress(textOr(ebook->publisher_));
    book->setPTime(textOr(ebook->publishDate_));
    book->setDesc(textOr(ebook->desc_));
  }
  book->setType(type);
  book->setDownloadState(1);
  book->setDownloadProgress(0);
  book->setCert(pf::String(""));
  book->setOperationTime(now());
  book->setImported(0);
  // A whole book gets 0 here and other kinds -1. The value 1 is set in replaceWithWholeBook, for a
  // copy obtained by a receipt.
  book->setAppStore(type == kWhole ? 0 : -1);
  if (type != kSample && model_) {
    // The server counts in milliseconds and the shelf in seconds: a duration of 86,400,000 becomes
    // 86,400, one day. Plain samples carry no period and skip this.
    book->setBorrowCreateTime(model_->createDate_.doubleValue() / 1000);
    book->setBorrowDuration(model_->borrowDuration_.doubleValue() / 1000);
  }
  return book;
}

// Turns the existing record into a whole book in place, so the shelf does not end up with two
// entries for one product. Progress, state and certificate are reset because they belong to the
// old file. The overlay call comes last, when all fields are set.
void QVBookDetailViewController::replaceWithWholeBook(const pf::Ref<QVEBook>& book, int32_t appStore) {
  book->setType(kWhole);
  book->setAppStore(appStore);
  book->setDownloadProgress(0);
  book->setDownloadState(1);
  book->setCert(pf::String(""));
  book->setOperationTime(now());
  if (appStore == 1) {
    if (auto ebook = model_ ? model_->ebook() : nullptr) book->setDesc(textOr(ebook->desc_));
    book->setImported(0);
  }
  QVNavigation::overlayEBookWithEBook(book);
}

void QVBookDetailViewController::getFreeBook() {
  // An existing record of whatever kind is reused, and a sample record is made only if the shelf
  // has none.
  auto book = QVNavigation::eBookFromBookShelfWithProductId(productIdText());
  if (!book) book = newShelfRecord(kSample);
  QVNavigation::downloadBookWithReadBook(book);
  reloadForShelf();
}

// Whether a borrowing or free-binding reply granted the book; a refusal shows
// the server's message, anything else (transport, an error page) the network tip.
bool QVBookDetailViewController::granted(const pf::Value& reply) {
  if (acceptedReply(reply)) return true;
  showTips(refusedReply(reply) ? field(field(reply, "status"), "message").stringValue() : pf::String(kNetworkTip));
  return false;
}

void QVBookDetailViewController::getBorrowBook() {
  if (!requireLogin()) return;
  showTips(pf::String("正在获取借阅权限"));
  send(pf::Dictionary{{"action", "addAuthorizeEbook"}, {"productId", pf::String(productIdText())}},
       [](QVBookDetailViewController& me, const pf::Value& reply) {
         if (!me.granted(reply)) return;
         const pf::Value data = field(reply, "data");
         if (me.model_) {
           // The new period goes into the model before the download starts, because newShelfRecord
           // reads it from there. In the other order the record would get the old period.
           me.model_->createDate_ = pf::Value(field(data, "createDate").doubleValue());
           me.model_->borrowDuration_ = pf::Value(field(data, "borrowDuration").doubleValue());
         }
         me.downloadBorrowBook();
       },
       [](QVBookDetailViewController& me) { me.showTips(pf::String(kNetworkTip)); });
}

void QVBookDetailViewController::downloadBorrowBook() {
  // Four cases follow: no record gets a new borrowed one, a whole book is kept as it is since it
  // outranks a loan, a sample is converted, and an earlier loan is extended.
  auto book = QVNavigation::eBookFromBookShelfWithProductId(productIdText());
  if (!book) {
    QVNavigation::downloadBookWithReadBook(newShelfRecord(kBorrowed));
  } else if (book->type() == kWhole) {
    QVNavigation::downloadBookWithReadBook(book);
  } else if (isSampleType(book->type())) {
    // The sample gives way to the borrowed copy, which then takes the period.
    auto fresh = newShelfRecord(kBorrowed);
    // The fresh record is never put on the shelf; it just supplies the period already converted to
    // seconds.
    book->setType(kBorrowed);
    book->setAppStore(-1);
    book->setCert(pf::String(""));
    QVNavigation::overlayEBookWithEBook(book);
    book->setBorrowCreateTime(fresh->borrowCreateTime());
    book->setBorrowDuration(fresh->borrowDuration());
    // The period was set after the overlay, so it needs this separate save to be stored.
    QVDatabaseManager::defaultManager()->updateModelWithModelObject(book);
  } else {
    // An earlier borrowed copy takes the new period and keeps its file unless
    // that never came down whole.
    auto fresh = newShelfRecord(kBorrowed);
    book->setBorrowCreateTime(fresh->borrowCreateTime());
    book->setBorrowDuration(fresh->borrowDuration());
    // A renewed loan must not stay marked as expired. If its file is complete, saving the record
    // is all that happens and nothing is downloaded again.
    book->setBorrowExpired(0);
    book->setOperationTime(now());
    QVDatabaseManager::defaultManager()->updateModelWithModelObject(book);
    if (book->downloadState() != QVEBook::kDownloadDone) QVNavigation::downloadBookWithReadBook(book);
  }
  reloadForShelf();
}

void QVBookDetailViewController::buyFreeBook() {
  if (!requireLogin()) return;
  showTips(pf::String("正在获取权限"));
  send(pf::Dictionary{{"action", "bindFreeBookAuthority"}, {"productId", pf::String(productIdText())}},
       [](QVBookDetailViewController& me, const pf::Value& reply) {
         if (!me.granted(reply)) return;
         // The model is marked as bought before getFullBook runs, since that method asks the model
         // whether the account holds the book. Without this it could take the receipt road
         // instead.
         if (me.model_) me.model_->isBuy_ = pf::Value(1);
         me.getFullBook();
       },
       [](QVBookDetailViewController& me) { me.showTips(pf::String(kNetworkTip)); });
}

void QVBookDetailViewController::getFullBook() {
  // Paid on this device but not (yet) the account's: the book comes down
  // by its receipt.
  const bool accountHoldsIt = model_ && model_->isBuy() && !model_->isBorrow();
  // A book that is bought and not borrowed comes through the account even when a receipt exists. A
  // borrowed or unowned book with a receipt takes the receipt road. With neither, the code goes on
  // to the ordinary download below.
  if (!accountHoldsIt && QVDownloadManager::receiptForBook(productIdText())) {
    getAppstoreFullBook();
    return;
  }
  auto book = QVNavigation::eBookFromBookShelfWithProductId(productIdText());
  if (!book) {
    QVNavigation::downloadBookWithReadBook(newShelfRecord(kWhole));
  } else if (book->type() == kWhole) {
    QVNavigation::downloadBookWithReadBook(book);
  } else {
    // A sample or a loan becomes the whole book, with 0 marking it as coming through the account.
    replaceWithWholeBook(book, 0);
  }
  reloadForShelf();
}

void QVBookDetailViewController::buyFullBook() {
  saveClickWithAction("payment");
  // This box covers the window for the whole purchase and is taken down in purchaseEnded, so each
  // way a purchase can end has to arrive there.
  showLoadingGIFOnWindowWithTip(pf::String("交易请求中，请不要退出应用"));
  QVNavigation::IapBuyBookWithProductId_withDelegate_From(productIdText(), self<QVBookDetailViewController>(),
                                                          kFromDetail);
}

void QVBookDetailViewController::processViewStyle(bool success) {
  // A plain yes or no is translated into an outcome, so both kinds of report share one ending.
  purchaseEnded(success ? QVPurchaseOutcome::kPaid : QVPurchaseOutcome::kFailed);
}

void QVBookDetailViewController::purchaseEnded(QVPurchaseOutcome outcome) {
  hideLoadingGIF();
  if (outcome != QVPurchaseOutcome::kPaid) {
    showPurchaseOutcomeAlert(outcome);
    // Paid but not confirmed (or paid before): the header offers the book
    // by its receipt instead of the price.
    if (!purchaseChargedNothing(outcome)) reloadForShelf();
    return;
  }
  // The book is asked for again so that the page shows it as owned. The alert does not wait for
  // that reply, as its download goes by the receipt and not by the refreshed model.
  requestBookInfo();
  auto alert = pf::ui::AlertView::alert(pf::String("购买成功"), pf::String("是否立即下载到我的书架进行阅读"),
                                        weakSelf<QVBookDetailViewController>(), pf::String("取消"),
                                        {pf::String("下载")});
  alert->setTag(kBoughtAlertTag);
  alert->show();
  const std::string id = productIdText();
  // A book bought directly may also be waiting in the cart. It is removed there so it is not
  // offered for payment again, and the badge and the share row follow. If it was not in the cart,
  // nothing needs updating.
  if (QVUtility::getCartBooks().get(id).isNil()) return;
  QVUtility::deleteBooksWithProductID(id);
  QVShoppingCarBtn::sharedShoppingCarBtn()->updateBundleNumber();
  if (auto share = shareCell()) share->updateWithModel(model_);
}

void QVBookDetailViewController::alertView_clickedButtonAtIndex(pf::ui::AlertView& alert, int64_t index) {
  // The tag tells this alert from others that might report here, and index 1 is the download
  // button after cancel at 0.
  if (alert.tag() != kBoughtAlertTag || index != 1) return;
  getAppstoreFullBook();
  QVNavigation::gotoBookshelf();
}

void QVBookDetailViewController::getAppstoreFullBook() {
  auto book = QVNavigation::eBookFromBookShelfWithProductId(productIdText());
  // A whole copy already on the shelf is left alone and the user is told so. A sample or loan is
  // replaced, with 1 marking the receipt as its source. With no record, one is made from the
  // store's data, and without a model nothing is fetched.
  if (book && book->type() == kWhole) {
    pf::ui::AlertView::alert(pf::String(""), pf::String("书架上已经存在此电子书的全本文件"), {}, pf::String("确定"))
        ->show();
    return;
  }
  if (book) {
    replaceWithWholeBook(book, 1);
  } else if (auto ebook = model_ ? model_->ebook() : nullptr) {
    QVNavigation::downloadBookWithReadBook(ebook->AppstoreBookconvertToQVEbook());
  }
  reloadForShelf();
}

void QVBookDetailViewController::openBook() {
  auto book = QVNavigation::eBookFromBookShelfWithProductId(productIdText());
  if (!book) return;
  // The shelf's own road: the record's file is worked out from its kind,
  // so the sample, the borrowed and the bought copy open alike.
  auto* navigation = navigationController();
  // The reader is opened from the navigation controller, so a page without one cannot open the
  // book. That case and a refusal by the shelf both end in a log entry.
  if (!navigation ||
      !QVNavigation::openShelfBookWithEBook_viewController_dismissHandler_from(
          book, navigation->self<pf::ui::ViewController>(), nullptr, kReaderFromDetail)) {
    pf::logWarning(kLog, "the book %@ cannot be opened from here", productIdText());
  }
}

void QVBookDetailViewController::outDateWarning() { showTips(pf::String("免费时光飞逝，请购买图书")); }

// -- Reviews, favourites, sharing, the cart.

void QVBookDetailViewController::writeBookReview() {
  if (productId_.isNil()) return;
  if (!requireLogin()) return;
  send(pf::Dictionary{{"action", "bookReviewPubActionCheck"},
                      {"productId", pf::String(productIdText())},
                      {"textFieldType", "txt"}},
       [](QVBookDetailViewController& me, const pf::Value& reply) {
         // The server is asked first whether this user may still write a review. A refusal or a
         // reply without a result is passed over silently, true opens the editor, and false
         // explains that each person may post once.
         if (refusedReply(reply)) return;
         const pf::Value result = field(field(reply, "data"), "result");
         if (result.isNil()) return;
         if (result.boolValue()) {
           me.presentScreen(QVNavigation::openSendBookReviewsWithProductId_from(me.productIdText(), kFromDetail));
         } else {
           me.showTips(pf::String("您已秀过观点，每人仅限一次"));
         }
       },
       nullptr);
}

void QVBookDetailViewController::addBookToCollection(pf::ui::Button* button) {
  if (button == nullptr || !requireLogin()) return;
  // What to do is fixed at the moment of the press and carried along with the request. The reply
  // then applies what was asked for, even if the button has changed in the meantime.
  const bool removing = button->isSelected();
  // Held weakly because a rebuild may throw the row away before the reply arrives.
  pf::Weak<pf::ui::Button> weakButton = button->self<pf::ui::Button>();
  const std::string id = productIdText();
  auto fail = [removing](QVBookDetailViewController& me) {
    me.showTips(pf::String(removing ? "取消收藏失败" : "收藏失败，请稍后重试"));
  };
  send(pf::Dictionary{{"action", removing ? "deleteFavorite" : "addFavoriteNew"}, {"productId", pf::String(id)}},
       [fail, removing, weakButton, id](QVBookDetailViewController& me, const pf::Value& reply) {
         // The button has not been changed yet, so a failure needs no undoing: the tip is shown
         // and the old state stands.
         if (!acceptedReply(reply)) {
           fail(me);
           return;
         }
         // The stored favourites are updated before the button is looked up, so they are right
         // even if the row is gone by now.
         if (removing) {
           QVNavigation::deleteCollection(id);
         } else {
           QVNavigation::addCollection(id);
         }
         auto button = weakButton.lock();
         if (!button) return;
         button->setSelected(!removing);
         pf::Weak<QVBookDetailViewController> weak = me.self<QVBookDetailViewController>();
         // Out to 1.3 and back, then the row's captions follow the new state.
         pf::ui::View::animateWithDuration_animations_completion(
             kFavouriteBounce,
             [button] { button->setTransform(pf::gfx::AffineTransform::makeScale(kFavouriteScale, kFavouriteScale)); },
             [button, weak](bool) {
               // The way back starts when the way out has ended, 0.3 seconds each and 0.6 in all.
               // Started together, the two would work on the same transform.
               pf::ui::View::animateWithDuration_animations_completion(
                   kFavouriteBounce, [button] { button->setTransform(pf::gfx::AffineTransform::identity()); },
                   [button, weak](bool) {
                     button->setTransform(pf::gfx::AffineTransform::identity());
                     if (auto me = weak.lock()) {
                       // The share row is looked up again because the rows may have been rebuilt
                       // while the animation ran.
                       if (auto share = me->shareCell()) share->updateWithModel(me->model_);
                     }
                   });
             });
         if (auto share = me.shareCell()) share->updateWithModel(me.model_);
       },
       fail);
}

void QVBookDetailViewController::begainToShareBook() {
  pf::Dictionary share{{"content", ""}};
  // Fields the book lacks are left out of the dictionary instead of being passed as nil. The
  // picture is the one the cover shows right now, which may still be the placeholder.
  if (!productId_.isNil()) share.set("productId", pf::String(productIdText()));
  if (auto ebook = model_ ? model_->ebook() : nullptr) {
    if (!ebook->bookName_.isNil()) share.set("bookName", ebook->bookName_);
    if (!ebook->desc_.isNil()) share.set("bookDesc", ebook->desc_);
  }
  if (topInfoView_) {
    if (auto image = topInfoView_->getBookCoverImage()) share.set("shareImage", pf::Value(image));
  }
  sharePanel_ = QVNavigation::openShareThirdPlatViewWithDic_delegate_from(share, self<QVBookDetailViewController>(), 2);
}

void QVBookDetailViewController::addBookToShoppingCar(pf::ui::Button* button) {
  // A selected button means that the book has already been put in the cart, so a second press does
  // nothing.
  if (button == nullptr || button->isSelected()) return;
  button->setSelected(true);
  auto ebook = model_ ? model_->ebook() : nullptr;
  if (!ebook || ebook->productId_.isNil()) {
    showTips(pf::String("加入购物车失败，请稍后重试"));
    return;
  }
  // Unlike favourites, this needs no login and sends no request from here. The badge and the share
  // row are refreshed after the book is added, as they show the cart's new content.
  QVUtility::addBookIntoCartWith(QVHTTPClient::parameterText(ebook->productId_), model_->getBookStoreeBookInfo());
  QVShoppingCarBtn::sharedShoppingCarBtn()->updateBundleNumber();
  if (auto share = shareCell()) share->updateWithModel(model_);
}

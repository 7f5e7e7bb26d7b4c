/*
 * Shows a paged list of store books whose source, parameters and row heights follow from
 * bookListStyle_. A first load, a pull or a load more ends up in sendRequest, and its answer in
 * handleReply or handleFailure, which update bookModelArray_, the tail flag and the empty state.
 * One request is held at a time in bookListRequest_, and a new one cancels the one before. Style,
 * title and referral should be set before the view loads, because viewDidLoad sends the first
 * request. The floating cart is one shared view that lists take over from each other as they
 * appear.
 */
#include "store/qv_store_book_list_view_controller.h"

#include <algorithm>
#include <string>

#include "app/frame/qv_controller_manager.h"
#include "app/services/qv_analytics.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/screen.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_http_client.h"
#include "store/qv_book_detail_view_controller.h"
#include "store/store_reply.h"
#include "ui/qv_navigation_bar_button.h"

using pf::gfx::Color;
using pf::makeRect;

namespace {

constexpr const char* kLog = "QVStoreBookListViewController";
constexpr double kCartMargin = 15;
constexpr double kToolbarHeight = 44;
constexpr uint32_t kBackground = 0xF7F7F7;

// What one style asks the server for. The style number is the index into kStyles, so a row put in
// the middle would shift the styles after it. Fields that do not apply are null, and
// getRequestParameterDict must read them just for the styles that fill them.
struct StyleRequest {
  const char* action;
  const char* bangname;   // rankings only
  const char* rangeType;  // rankings only
  const char* fixedColumn;
  const char* returnFields;
};

// Styles 0 to 12, in order.
constexpr StyleRequest kStyles[] = {
    {"rankingList", "bestsell_eprod", "week", nullptr,
     "imgUrl,editorRecommend,freeBook,isBorrow,iosPrice,paperBookPrice"},
    {"rankingList", "newhot_eprod", "month", nullptr,
     "imgUrl,editorRecommend,saleQutity,freeBook,isBorrow,publishDate,iosPrice,paperBookPrice"},
    {"rankingList", "hotcomment_eprod", "24hours", nullptr,
     "imgUrl,editorRecommend,commentQutity,freeBook,isBorrow,iosPrice,paperBookPrice"},
    {"rankingList", "salesoar_eprod", "24hours", nullptr,
     "imgUrl,editorRecommend,riseNum,freeBook,isBorrow,iosPrice,paperBookPrice"},
    {"rankingList", "fivestar_eprod", "24hours", nullptr,
     "imgUrl,editorRecommend,freeBook,isBorrow,honor,iosPrice,paperBookPrice"},
    {"bookList", nullptr, nullptr, nullptr, "imgUrl,editorRecommend,freeBook,isBorrow,iosPrice,paperBookPrice"},
    {"searchBooks", nullptr, nullptr, nullptr, "imgUrl,editorRecommend,freeBook,isBorrow,iosPrice,paperBookPrice"},
    {"getBookListOfCategory", nullptr, nullptr, nullptr,
     "imgUrl,editorRecommend,freeBook,isBorrow,paperBookPrice,iosPrice"},
    {"guessulike", nullptr, nullptr, nullptr, "imgUrl,editorRecommend,iosPrice,paperBookPrice,freeBook,isBorrow"},
    {"bookList", nullptr, nullptr, "iphone40_teFreeRob", "imgUrl,editorRecommend,freeBook,isBorrow"},
    {"bookList", nullptr, nullptr, "iPhone_borrowRead", "imgUrl,editorRecommend,freeBook,isBorrow"},
    {"bookList", nullptr, nullptr, nullptr,
     "imgUrl,editorRecommend,saleQutity,freeBook,isBorrow,iosPrice,paperBookPrice"},
    {"searchBooksByAuthor", nullptr, nullptr, nullptr,
     "imgUrl,editorRecommend,freeBook,isBorrow,iosPrice,paperBookPrice"},
};

// The category's sort as the server names it: "displayType", "displayOrder".
std::pair<const char*, const char*> categorySort(unsigned displayType) {
  // Types 1 and 4 both order by "saleprice" and differ in the first value alone. Type 0 and any
  // number above 4 fall to "saled".
  switch (displayType) {
    case 1: return {"asc", "saleprice"};
    case 2: return {"editorRecommend", "pubdate"};
    case 3: return {"editorRecommend", "score"};
    case 4: return {"editorRecommend", "saleprice"};
    default: return {"editorRecommend", "saled"};
  }
}

// Styles whose rows carry a count line.
bool hasCountLine(unsigned style) { return style == 1 || style == 2 || style == 3 || style == 11; }

struct TitleRefer {
  const char* title;
  const char* type;
  const char* params;
};
// Matched against the screen's title byte for byte, so a title reworded on either side loses its
// referral without an error.
constexpr TitleRefer kTitleRefers[] = {{"为你推荐", "shelfread", ""},
                                       {"今日免费", "shelfread", "iphone40_teFreeRob"},
                                       {"限时借阅", "shelfread", "iPhone_borrowRead"},
                                       {"猜你喜欢", "", ""}};

// Points into the constant table, so the result stays valid; null sends the callers on to the
// style's own referral.
const TitleRefer* referForTitle(const pf::String& title) {
  for (const auto& refer : kTitleRefers) {
    if (title.utf8() == refer.title) return &refer;
  }
  return nullptr;
}

// The list of a reply's "data"."ebookList" and its "ebookTotalNum"; a
// "data" or a list of another kind reads as empty, an element that is no
// dictionary is passed over.
struct Page {
  std::vector<pf::Ref<QVBook>> books;
  int64_t total = 0;
};
Page readPage(const pf::Dictionary& reply) {
  Page page;
  // Values are held while their containers are read.
  const pf::Value data = reply.get("data");
  const pf::Dictionary* fields = data.dictionary();
  if (fields == nullptr) return page;
  page.total = fields->get("ebookTotalNum").integerValue();
  const pf::Value list = fields->get("ebookList");
  if (const pf::Array* elements = list.array()) {
    for (const pf::Value& element : *elements) {
      if (element.dictionary() == nullptr) continue;
      // A record that could not be built is left out, so the row code can use each book without a
      // null check.
      if (auto book = QVObject::withDictionary<QVBook>(element)) page.books.push_back(book);
    }
  }
  return page;
}

}  // namespace

QVStoreBookListViewController::~QVStoreBookListViewController() {
  cancelRequest();
  // The shared cart outlives this list, so it is taken out of the view, but only while it still
  // sits here: another list may already have it. isViewLoaded is asked first so that view() is
  // used for an existing view alone.
  if (auto cart = QVShoppingCarBtn::sharedShoppingCarBtn(); cart && isViewLoaded()) {
    if (cart->superview() == view().get()) cart->removeFromSuperview();
  }
}

bool QVStoreBookListViewController::init() {
  if (!QVTableViewController::init()) return false;
  if (QVIsIOS7OrLater()) {
    // The table's frame is worked out by hand in layoutControllerView; automatic insets or an
    // extended layout would shift the rows a second time.
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(0);
  }
  // The list's own bar: shown, opaque, with the store's picture. The stack
  // puts it on while the list is on top and takes it off after.
  pf::ui::BarAppearance bar;
  bar.hidden = false;
  bar.translucent = false;
  bar.backgroundImage = QVUtility::getImage(kNavigationBackgroundKey);
  setNavigationBarAppearance(bar);
  return true;
}

void QVStoreBookListViewController::viewDidLoad() {
  QVTableViewController::viewDidLoad();
  if (!noSearchBtn_ && bookListStyle_ != kStyleAuthor) setRightButton(QVNavigationBarButtonStyleSearchWhite);
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setTitle_withColor(title(), Color::whiteColor());
  view()->setBackgroundColor(Color::colorWithHex(kBackground));
  tableView()->setBackgroundColor(Color::colorWithHex(kBackground));
  // The table keeps to its bounds: rows drawn past them would lie over the
  // tab bar and over the screen's snapshot checks alike.
  tableView()->registerCellClass<QVListTableViewCell>(QVListTableViewCell::kReuseIdentifier);
  // Search and category lists get no pull to refresh.
  const bool loadMoreOnly = bookListStyle_ == kStyleSearch || bookListStyle_ == kStyleCategory;
  setITableViewKind(loadMoreOnly ? KindLoadMore : KindBoth);
  // Comes last because a style above kMaxStyle is answered inside this very call, which reloads
  // the table and needs the cell class and table kind in place.
  firstLoadData();
}

void QVStoreBookListViewController::viewWillAppear(bool animated) {
  QVTableViewController::viewWillAppear(animated);
  // Repeated on each appearance, as another screen may have taken the shared cart in the meantime.
  if (bookListStyle_ != kStyleCategory) addShoppingCarButton();
  if (auto* navigation = navigationController()) {
    auto bar = navigation->navigationBar();
    pf::gfx::TextAttributes attributes;
    attributes.foregroundColor = Color::whiteColor();
    attributes.font = QVFont::systemFontOfSize(18);
    bar->setTitleTextAttributes(attributes);
  }
}

void QVStoreBookListViewController::viewDidAppear(bool animated) {
  QVTableViewController::viewDidAppear(animated);
  // Still empty on coming back: ask again, unless the first page is on its
  // way (the view has just loaded), which asking again would only cancel.
  if (bookModelArray_.empty() && !bookListRequest_) firstLoadData();
}

void QVStoreBookListViewController::viewDidDisappear(bool animated) {
  QVTableViewController::viewDidDisappear(animated);
  QVHTTPClient::defaultClient()->removeRequestForKey(std::string(kRequestKey));
  // The handlers go with the request: a pull or a load more it was running
  // must end here, or on return the list could neither refresh nor load more.
  cancelRequest();
  endRefreshing();
  // A cancelled load more says nothing about the list's end, so the tail state known before is
  // kept.
  endLoadingMore(!isTail());
  hideLoadingGIF();
}

void QVStoreBookListViewController::viewWillLayoutSubviews() {
  QVTableViewController::viewWillLayoutSubviews();
  // The place depends on the tab bar and the screen, so it is worked out again on each layout.
  // Nothing happens while the cart sits in another view.
  placeShoppingCarButton();
}

void QVStoreBookListViewController::layoutControllerView(const pf::Rect& rect) {
  QVTableViewController::layoutControllerView(rect);
  pf::Rect frame = view()->bounds();
  // The table ends where the tab bar starts: a 568-point view over a 49-point bar leaves 519. A
  // view shorter than the bar gets height 0, not a negative one.
  frame.size.height = std::max(0.0, frame.height() - tabBarHeight());
  tableView()->setFrame(frame);
}

// The old word's books go at once, so they never stand under the new word or get its pages
// appended. Before the view has loaded only the word is stored, and viewDidLoad sends the request
// through firstLoadData.
void QVStoreBookListViewController::setSearchKeyWord(const pf::String& keyword) {
  searchKeyWord_ = keyword;
  setBookModelArray({});
  if (isViewLoaded() && bookListStyle_ == kStyleSearch) requestGetDataIsRefreshing(true);
}

// Takes its own copy, so callers may pass bookModelArray_ itself to end a pull and redraw the same
// rows, as the failure paths of a POST do.
void QVStoreBookListViewController::setBookModelArray(std::vector<pf::Ref<QVBook>> books) {
  bookModelArray_ = std::move(books);
  if (!isViewLoaded()) return;
  endRefreshing();
  tableView()->reloadData();
}

void QVStoreBookListViewController::cancelRequest() {
  if (!bookListRequest_) return;
  // The handlers are cleared along with the request, so a cancelled load neither adds books nor
  // shows a failure.
  bookListRequest_->clearDelegatesAndCancel();
  bookListRequest_ = nullptr;
}

// Builds what depends on the style; sendRequest adds the referral and the page number. It also
// sets ranking_, so it must run before anything picks a parameter name by that flag.
pf::Dictionary QVStoreBookListViewController::getRequestParameterDict() {
  // Also keeps the index below inside kStyles.
  if (bookListStyle_ > kMaxStyle) return {};
  const StyleRequest& style = kStyles[bookListStyle_];
  pf::Dictionary params{{"action", style.action}, {"textFieldType", "txt"}, {"ebookReturnFields", style.returnFields}};
  if (isRanking(bookListStyle_)) {
    ranking_ = true;
    params.set("bangname", style.bangname);
    params.set("rangeType", style.rangeType);
  }
  switch (bookListStyle_) {
    case kStyleColumn:
    case 11:
      params.set("columnCode", pf::String(QVHTTPClient::parameterText(columnCode_)));
      break;
    case kStyleSearch:
      params.set("key", searchKeyWord_);
      break;
    case kStyleCategory: {
      const auto [type, order] = categorySort(displayType_);
      params.set("cat", pf::String(QVHTTPClient::parameterText(categoryCat_)));
      params.set("displayType", type);
      params.set("displayOrder", order);
      break;
    }
    case 9:
    case 10:
      params.set("columnCode", style.fixedColumn);
      break;
    case kStyleAuthor:
      // The author's name is the screen's title, so an author list needs its title before the
      // first request.
      params.set("author", title());
      break;
    default:
      break;
  }
  // The server spells the name differently for rankings. sendRequest makes the same choice between
  // "page" and "pageNum".
  params.set(ranking_ ? "pagesize" : "pageSize", pf::String(std::to_string(kPageSize)));
  // Counted each time parameters are built, so a refresh and each further page count too.
  if (bookListStyle_ == 9 || bookListStyle_ == 11) qvAnalytics()->event(kFreeBookEvent);
  return params;
}

pf::String QVStoreBookListViewController::getReferTypeEnterBookList() const {
  // The title goes before the style, and a match ends the lookup even when its text is empty:
  // "猜你喜欢" gives an empty type on a search list as well.
  if (const TitleRefer* refer = referForTitle(title())) return refer->type;
  return bookListStyle_ == kStyleSearch ? pf::String("search") : pf::String();
}

pf::String QVStoreBookListViewController::getReferParamsEnterBookList() const {
  // Uses the same lookup as the type, so the two stay a pair: "今日免费" gives "shelfread" with
  // "iphone40_teFreeRob".
  if (const TitleRefer* refer = referForTitle(title())) return refer->params;
  return bookListStyle_ == kStyleSearch ? searchKeyWord_ : pf::String();
}

// A page that came back short still counts as fetched. If a page held 10 books, 0 shown would ask
// for page 1, 20 for page 3, and 25 for page 4, since the 5 left over were page 3.
int QVStoreBookListViewController::nextPageNumber(size_t shown) {
  const size_t pages = shown / kPageSize;
  return static_cast<int>(shown % kPageSize == 0 ? pages + 1 : pages + 2);
}

double QVStoreBookListViewController::rowHeightForStyle(unsigned style, const pf::String& bookName) {
  // Measures the title as displayed, not the raw name, so the font and the other arguments have to
  // match what the cell draws, or a second line would not fit its row.
  const bool twoLines = QVListTableViewCell::takesTwoLines(QVListTableViewCell::displayTitle(bookName),
                                                           QVFont::systemFontOfSize(14), 4, 20);
  // These are the styles whose returned fields include a sales, comment or rise count, and that
  // line needs extra height.
  if (hasCountLine(style)) return twoLines ? 145 : 120;
  return twoLines ? 130 : 110;
}

void QVStoreBookListViewController::firstLoadData() {
  // Without a word there is nothing to search for; the request follows once setSearchKeyWord
  // brings one.
  if (bookListStyle_ == kStyleSearch && searchKeyWord_.isEmpty()) return;
  if (usesPost()) {
    requestPostDataIsRefreshing(true);
  } else {
    requestGetDataIsRefreshing(true);
  }
}

void QVStoreBookListViewController::requestGetDataIsRefreshing(bool refreshing) { sendRequest(refreshing, false); }

void QVStoreBookListViewController::requestPostDataIsRefreshing(bool refreshing) { sendRequest(refreshing, true); }

// Both request methods end here. `refreshing` asks for page 1 and replaces the books, otherwise
// the next page is appended; `post` picks the client call and how a failure is shown.
void QVStoreBookListViewController::sendRequest(bool refreshing, bool post) {
  // Done before anything else, so a late reply to the old request cannot be mixed into the new
  // list.
  cancelRequest();
  if (bookListStyle_ > kMaxStyle) {
    // No list of that style exists: nothing to ask, the empty state.
    pf::logWarning(kLog, "no book list of style %@", pf::Value(bookListStyle_).description());
    // A made-up reply without "data" reads as an empty page, so the loading state is ended by the
    // same code as after a real one.
    handleReply(pf::Dictionary{{"status", pf::Dictionary{{"code", 0}}}}, refreshing, post);
    return;
  }
  // Must come before the page parameter below, whose name depends on the ranking_ flag set in this
  // call.
  pf::Dictionary params = getRequestParameterDict();
  // A referral handed in by the opener replaces the list's own type, and "referParams" is then
  // left out.
  params.set("referType", iReferInfo_.isNil() ? pf::Value(getReferTypeEnterBookList()) : iReferInfo_);
  if (iReferInfo_.isNil()) params.set("referParams", getReferParamsEnterBookList());
  const int page = refreshing ? 1 : nextPageNumber(bookModelArray_.size());
  params.set(ranking_ ? "page" : "pageNum", pf::String(std::to_string(page)));
  if (refreshing) showLoadingGIF();

  // Held weakly, so a pending request does not keep a closed list alive; each handler returns when
  // the list is gone.
  pf::Weak<QVStoreBookListViewController> weak = self<QVStoreBookListViewController>();
  auto completed = [weak, refreshing, post](pf::net::Request& request, const pf::Value& result, const pf::Value&) {
    auto me = weak.lock();
    if (!me) return;
    // Cleared only when it is still this request, so a newer one stays cancellable. It happens
    // before the reply is handled, so a load started from there finds no finished request to
    // cancel.
    if (me->bookListRequest_.get() == &request) me->bookListRequest_ = nullptr;
    me->handleReply(result, refreshing, post);
  };
  auto failed = [weak, post](pf::net::Request& request, const pf::Dictionary& error) {
    auto me = weak.lock();
    if (!me) return;
    if (me->bookListRequest_.get() == &request) me->bookListRequest_ = nullptr;
    pf::logInfo(kLog, "book list request failed: %@", pf::Value(error).description());
    me->handleFailure(post, error.get("code").intValue());
  };
  auto client = QVHTTPClient::defaultClient();
  bookListRequest_ = post ? client->POST_userInfo_params_completed_failed("", pf::Value(), params, completed, failed)
                          : client->GET_userInfo_params_completed_failed("", pf::Value(), params, completed, failed);
  // Filed under the key by which viewDidDisappear removes it.
  client->setRequest_forKey(bookListRequest_, std::string(kRequestKey));
}

// The common end of a load, reached from each branch of handleReply and from handleFailure. A
// branch that skipped it would leave the loading picture or the pull control running.
void QVStoreBookListViewController::endLoading(bool more) {
  hideLoadingGIF();
  endRefreshing();
  setDataIsTail(!more);
}

// Sorts a reply into three cases: refused or not a dictionary, accepted without books, and
// accepted with books. Books already shown are kept in the first two.
void QVStoreBookListViewController::handleReply(const pf::Value& result, bool refreshing, bool post) {
  const pf::Dictionary* reply = result.dictionary();
  if (reply == nullptr || store_reply::refused(*reply)) {
    if (post) {
      showTips(kRequestFailedTip);
      // Passes the same books back to end the pull and redraw the rows.
      setBookModelArray(bookModelArray_);
    }
    if (bookModelArray_.empty()) showLoadEnd(QVLoadEnd::Failed);
    // With books on screen the list stays open for another load more, so the failed page can be
    // asked for again; an empty list is marked as ended.
    endLoading(!bookModelArray_.empty());
    return;
  }
  Page page = readPage(*reply);
  // A page without books ends the list whatever total the server names; otherwise load more would
  // ask for the same page again and again.
  if (page.books.empty()) {
    if (!post && bookModelArray_.empty()) showLoadEnd(QVLoadEnd::Empty);
    if (bookListStyle_ == kStyleSearch && bookModelArray_.empty()) {
      // The result screen that embeds this page hears its own list only.
      pf::NotificationCenter::defaultCenter()->postNotificationName(kSearchEmptyNotification, self());
    }
    endLoading(false);
    return;
  }
  std::vector<pf::Ref<QVBook>> books;
  // A refresh starts from nothing and so replaces the list; a load more starts from the books
  // shown and appends.
  if (!refreshing) books = bookModelArray_;
  books.insert(books.end(), page.books.begin(), page.books.end());
  setBookModelArray(std::move(books));
  hideInformation();
  // Compared after the new books are in: 40 of 45 leaves more to load, 45 of 45 is the tail.
  endLoading(static_cast<int64_t>(bookModelArray_.size()) < page.total);
}

void QVStoreBookListViewController::handleFailure(bool post, int clientCode) {
  showTips(kNetworkTip);
  // The state picture is for an empty list; with books on screen the tip alone tells of the
  // failure.
  if (bookModelArray_.empty()) showLoadEnd(QVInformationView::loadEndForClientCode(clientCode));
  if (post) setBookModelArray(bookModelArray_);
  endLoading(!bookModelArray_.empty());
}

void QVStoreBookListViewController::showLoadEnd(QVLoadEnd end) {
  // Just the offline state brings a tip text of its own; the others pass none.
  const std::optional<pf::String> tip =
      end == QVLoadEnd::Offline ? std::optional<pf::String>(pf::String(kCheckNetworkTip)) : std::nullopt;
  if (auto information = showInforamtion_withTip(QVInformationView::typeForLoadEnd(end), tip)) {
    information->setCanTouchThrough(true);
  }
}

void QVStoreBookListViewController::tableViewControllerRefresh(QVTableViewController&) {
  if (usesPost()) {
    requestPostDataIsRefreshing(true);
  } else {
    requestGetDataIsRefreshing(true);
  }
}

void QVStoreBookListViewController::tableViewControllerLoadMore(QVTableViewController&) {
  // Passing false makes sendRequest ask for the next page and handleReply append it.
  if (usesPost()) {
    requestPostDataIsRefreshing(false);
  } else {
    requestGetDataIsRefreshing(false);
  }
}

void QVStoreBookListViewController::informationView_informationType(QVInformationView&, unsigned) {
  // The loading picture stands in for the state while the page is asked
  // for again.
  hideInformation();
  firstLoadData();
}

void QVStoreBookListViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  // Column lists, category lists and style 11 open the search screen from here. Other styles, and
  // other buttons such as back, are left to the base class.
  const bool searchStyle =
      bookListStyle_ == kStyleColumn || bookListStyle_ == kStyleCategory || bookListStyle_ == 11;
  if (button == nullptr || !searchStyle || button->style() != QVNavigationBarButtonStyleSearchWhite) {
    QVTableViewController::navigationBarButtonAction(button);
    return;
  }
  auto search = pf::cast<pf::ui::ViewController>(
      QVControllerManager::shareManager()->controllerWithClassName("QVHotWordViewController"));
  if (!search) {
    pf::logWarning(kLog, "no screen of class %@", "QVHotWordViewController");
    return;
  }
  if (auto* navigation = navigationController()) navigation->pushViewController_animated(search, true);
}

// Adding the shared cart here takes it out of the view it was in, and the delegate moves along so
// that taps reach the list on screen. Placing it comes last, because placeShoppingCarButton does
// nothing until this view is the cart's parent.
void QVStoreBookListViewController::addShoppingCarButton() {
  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  cart->setIshopCarBtnDelegate(self<QVStoreBookListViewController>());
  view()->addSubview(cart);
  placeShoppingCarButton();
}

void QVStoreBookListViewController::placeShoppingCarButton() {
  auto cart = QVShoppingCarBtn::sharedShoppingCarBtn();
  if (cart->superview() != view().get()) return;
  const pf::Rect frame = cart->frame();
  const double bottomBar = hidesBottomBarWhenPushed() ? 0 : tabBarHeight();
  // On a 320-point wide screen with a frame height of 460, a 50 by 50 cart and no bottom bar, the
  // origin is x = 320 - 15 - 50 = 255 and y = 460 - 50 - 15 - 44 = 351.
  cart->setFrame(makeRect(pf::Screen::mainScreen()->bounds().width() - kCartMargin - frame.width(),
                          QVApplicationFrameHeight() - frame.height() - kCartMargin - kToolbarHeight - bottomBar,
                          frame.width(), frame.height()));
  view()->bringSubviewToFront(cart);
  // The list's end scrolls clear of the floating cart, so the last row's
  // price is never left under it.
  if (auto table = tableView()) cart->keepClearOfListEnd(*table, kCartMargin);
}

void QVStoreBookListViewController::shoppingCarButtonClicked(QVShoppingCarBtn&) {
  auto cart = pf::cast<pf::ui::ViewController>(
      QVControllerManager::shareManager()->controllerWithClassName("QVShoppingCarViewController"));
  if (!cart) return;
  // Set before the screen is shown, since the stack looks at it when pushing.
  cart->setHidesBottomBarWhenPushed(true);
  showScreen(cart);
}

// A list embedded without a navigation controller cannot push, so it posts the screen as the
// notification's object for its host to show.
void QVStoreBookListViewController::showScreen(const pf::Ref<pf::ui::ViewController>& screen) {
  if (auto* navigation = navigationController()) {
    navigation->pushViewController_animated(screen, true);
  } else {
    pf::NotificationCenter::defaultCenter()->postNotificationName(kPushNotification, screen);
  }
}

int64_t QVStoreBookListViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  return static_cast<int64_t>(bookModelArray_.size());
}

pf::Ref<pf::ui::TableViewCell> QVStoreBookListViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<QVListTableViewCell>(
      table.dequeueReusableCellWithIdentifier_forIndexPath(QVListTableViewCell::kReuseIdentifier, path));
  if (!cell) return nullptr;
  cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  // A path the list no longer covers gets the cell unfilled instead of reading past the end.
  if (path.row < 0 || path.row >= static_cast<int64_t>(bookModelArray_.size())) return cell;
  cell->setCellListStyle(bookListStyle_);
  cell->setListBookModel(bookModelArray_[static_cast<size_t>(path.row)]);
  // Set for every row, not just the last, because a reused cell keeps the state of the row it
  // showed before.
  cell->segLineImgView()->setHidden(path.row + 1 == static_cast<int64_t>(bookModelArray_.size()));
  return cell;
}

std::optional<double> QVStoreBookListViewController::tableView_heightForRowAtIndexPath(pf::ui::TableView&,
                                                                                      const pf::ui::IndexPath& path) {
  // The same bounds as for the cell, so a row without a book takes no space.
  if (path.row < 0 || path.row >= static_cast<int64_t>(bookModelArray_.size())) return 0.0;
  return rowHeightForStyle(bookListStyle_, bookModelArray_[static_cast<size_t>(path.row)]->bookName_.stringValue());
}

void QVStoreBookListViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                                     const pf::ui::IndexPath& path) {
  table.deselectRowAtIndexPath_animated(path, true);
  if (path.row < 0 || path.row >= static_cast<int64_t>(bookModelArray_.size())) return;
  auto detail = pf::make<QVBookDetailViewController>();
  if (!detail) return;
  // The id as the text it came in: a long id survives whole.
  detail->setProductId(
      pf::String(QVHTTPClient::parameterText(bookModelArray_[static_cast<size_t>(path.row)]->productId_)));
  // Follows the rule of sendRequest: a referral from the opener is handed on unchanged, otherwise
  // the detail gets this list's own type and params as a pair.
  if (!iReferInfo_.isNil()) {
    detail->setIReferInfo(iReferInfo_);
  } else {
    detail->setNoH5ReferType(getReferTypeEnterBookList());
    detail->setNoH5ReferParams(getReferParamsEnterBookList());
  }
  showScreen(detail);
}

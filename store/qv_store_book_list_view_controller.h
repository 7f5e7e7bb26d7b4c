// QVStoreBookListViewController: the store's one native list of books, in
// thirteen styles: the five rankings (0 best sellers, 1 new and hot, 2 most
// commented, 3 rising sales, 4 five stars), a column (5), a search result
// (6), a category's books (7), guess-you-like (8), free today (9),
// limited-time borrowing (10), the free chart (11) and an author's books
// (12). The opener sets the style and its inputs by key ("bookListStyle",
// "columnCode", "categoryCat", "displayType", "searchKeyWord",
// "iReferInfo", "noSearchBtn", "title") before the view loads, then pushes
// the page or embeds its view.
//
// The page asks for ten books a page (a category's by POST, every other
// style by GET), shows them in QVListTableViewCell rows with pull to refresh
// and load more, and opens a book's detail on a tap: pushed, or handed to
// the store tab when the page is embedded. A style above 12 asks for
// nothing and shows the empty state.
//
// With no rows shown, a load that ends empty, offline or failed shows the
// information view's state for it, whose button (or the network coming
// back) asks for the first page again; the list under it can still be
// pulled. With rows shown, a failure only says so in a tip and keeps them.
//
// One request runs at a time: a new one cancels the running one with its
// handlers, so an old keyword's late reply never reaches the list. Leaving
// the page cancels its request the same way and ends a running refresh or
// load more. Replies reach the page weakly. Main thread only.
#pragma once

#include <vector>

#include "app/screens/qv_table_view_controller.h"
#include "platform/net/request.h"
#include "service/qv_book.h"
#include "store/qv_list_table_view_cell.h"
#include "store/qv_shopping_car_btn.h"

class QVStoreBookListViewController : public QVTableViewController, public QVShoppingCarBtnEventCallBack {
 public:
  static constexpr unsigned kMaxStyle = 12;
  static constexpr unsigned kStyleColumn = 5;
  static constexpr unsigned kStyleSearch = 6;
  static constexpr unsigned kStyleCategory = 7;
  static constexpr unsigned kStyleAuthor = 12;
  static constexpr int kPageSize = 10;
  static constexpr const char* kRequestKey = "k_CurrentSearchRequest";
  static constexpr const char* kSearchEmptyNotification = "NotificationName_SearchResultNULL_ShowGuessULike";
  static constexpr const char* kPushNotification = "QVNotificationName_BookStore_PushViewController";
  static constexpr const char* kFreeBookEvent = "freebook";
  static constexpr const char* kNetworkTip = "网络连接失败";
  static constexpr const char* kRequestFailedTip = "网络请求失败";
  static constexpr const char* kCheckNetworkTip = QVInformationView::kOfflineText;
  static constexpr const char* kNavigationBackgroundKey = "IPHONE_STORE_NAVBG";

  ~QVStoreBookListViewController() override;
  std::string className() const override { return "QVStoreBookListViewController"; }
  bool init() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;
  // The table fills the view above the tab bar (all of it when the page
  // hides the bottom bar).
  void layoutControllerView(const pf::Rect& rect) override;

  // -- What the opener sets.
  unsigned bookListStyle() const { return bookListStyle_; }
  void setBookListStyle(unsigned style) { bookListStyle_ = style; }
  const pf::Value& columnCode() const { return columnCode_; }
  void setColumnCode(const pf::Value& code) { columnCode_ = code; }
  const pf::Value& categoryCat() const { return categoryCat_; }
  void setCategoryCat(const pf::Value& cat) { categoryCat_ = cat; }
  unsigned displayType() const { return displayType_; }
  void setDisplayType(unsigned type) { displayType_ = type; }
  const pf::String& searchKeyWord() const { return searchKeyWord_; }
  // Empties the list; on a loaded search page asks for the keyword's first
  // page at once.
  void setSearchKeyWord(const pf::String& keyword);
  const pf::Value& iReferInfo() const { return iReferInfo_; }
  void setIReferInfo(const pf::Value& info) { iReferInfo_ = info; }
  bool noSearchBtn() const { return noSearchBtn_; }
  void setNoSearchBtn(bool on) { noSearchBtn_ = on; }

  // -- What the page holds.
  const std::vector<pf::Ref<QVBook>>& bookModelArray() const { return bookModelArray_; }
  // Replaces the list: a running refresh ends and the table reloads.
  void setBookModelArray(std::vector<pf::Ref<QVBook>> books);
  const pf::Ref<pf::net::Request>& bookListRequest() const { return bookListRequest_; }

  // -- Requests.
  // The style's own parameters (no refer codes, no page number); empty for a
  // style above 12.
  pf::Dictionary getRequestParameterDict();
  pf::String getReferTypeEnterBookList() const;
  pf::String getReferParamsEnterBookList() const;
  // One page: the first when refreshing, else the one after the books shown.
  void requestGetDataIsRefreshing(bool refreshing);
  void requestPostDataIsRefreshing(bool refreshing);
  // The first page, by the style's method; a search page waits for its
  // keyword.
  void firstLoadData();
  // Ends the running request without a word to the page.
  void cancelRequest();
  // What a page's reply does to the list: `refreshing` for the first page,
  // `post` for the category's form.
  void handleReply(const pf::Value& result, bool refreshing, bool post);

  void tableViewControllerRefresh(QVTableViewController& controller) override;
  void tableViewControllerLoadMore(QVTableViewController& controller) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  // -- The cart button.
  void addShoppingCarButton();
  void shoppingCarButtonClicked(QVShoppingCarBtn& button) override;

  // The page number after `shown` books, ten to a page.
  static int nextPageNumber(size_t shown);
  // The row height of a book of `bookName` in `style`.
  static double rowHeightForStyle(unsigned style, const pf::String& bookName);
  static bool isRanking(unsigned style) { return style <= 4; }

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

 private:
  bool usesPost() const { return bookListStyle_ == kStyleCategory; }
  void sendRequest(bool refreshing, bool post);
  void handleFailure(bool post, int clientCode);
  // The state of a load that left no rows.
  void showLoadEnd(QVLoadEnd end);
  void endLoading(bool more);
  void showScreen(const pf::Ref<pf::ui::ViewController>& screen);
  void placeShoppingCarButton();

  unsigned bookListStyle_ = 0;
  pf::Value columnCode_;
  pf::Value categoryCat_;
  unsigned displayType_ = 0;
  pf::String searchKeyWord_;
  pf::Value iReferInfo_;
  bool noSearchBtn_ = false;
  bool ranking_ = false;
  std::vector<pf::Ref<QVBook>> bookModelArray_;
  pf::Ref<pf::net::Request> bookListRequest_;
};

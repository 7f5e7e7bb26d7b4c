// QVBSCloudSearchViewController: the search over the books of the shelf and
// of the cloud shelf. The keyword is typed into a field in the navigation
// bar and searched when the keyboard's search key is pressed (never while
// typing): shelf books first, then the bought and borrowed cloud rows, each
// book once. Before the first search the page suggests up to three bought
// books not downloaded yet. A row opens its book, or starts, pauses or
// resumes its download; an expired borrowed book is refused with an alert.
// A search without result offers the store's search for the same keyword.
//
// Opened by class name from the shelf's more menu ("comeFrom" 0) and the
// cloud shelf's search button (1). It sends no request of its own: the
// lists come from the database, downloads go through the download manager
// and their notifications move the rows. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "cloud/qv_bs_table_view_cell.h"
#include "model/qv_cloud_book.h"
#include "model/qv_ebook.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/gestures.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

class QVBSCloudSearchViewController : public QVBaseViewController,
                                      public pf::ui::TableViewDataSource,
                                      public pf::ui::TableViewDelegate,
                                      public pf::ui::TextFieldDelegate {
 public:
  static constexpr const char* kPlaceholder = "搜索";
  static constexpr const char* kClearImageKey = "QV_SEARCH_CLEAR";
  static constexpr const char* kSuggestionTitle = "您是在找这些书吗？";
  static constexpr const char* kNoResultImageKey = "iPhone_Search_None_Result";
  static constexpr const char* kNoResultText = "没有找到您想要的书籍，去书城看看吧";
  static constexpr const char* kGoToStoreTitle = "去书城搜索";
  static constexpr const char* kExpiredText = "已过期";
  static constexpr const char* kAlertTitle = "提示";
  static constexpr const char* kExpiredMessage = "该书已过期，请购买后阅读";
  static constexpr const char* kConfirmTitle = "确定";
  static constexpr const char* kCoverPlaceholderKey = "iPhone_CoverPlaceHolder_56x80";
  static constexpr const char* kTxtCoverKey = "iPhone_Cloud_TxtCover";
  static constexpr const char* kPdfCoverKey = "iPhone_Cloud_PDF_Default";
  static constexpr const char* kPdfTagKey = "iPhone_Cloud_PDFTag";
  static constexpr const char* kStoreCoverKey = "iPhone_Book_Default";
  // The store's tab and the key its root screen takes the keyword by.
  static constexpr size_t kStoreTab = 1;
  static constexpr const char* kStoreSearchKey = "searchKeyword";

  std::string className() const override { return "QVBSCloudSearchViewController"; }
  static void registerClass();
  bool init() override;
  ~QVBSCloudSearchViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  int comeFrom() const { return comeFrom_; }
  void setComeFrom(int from) { comeFrom_ = from; }

  // -- Text field.
  std::optional<bool> textFieldShouldBeginEditing(pf::ui::TextField& field) override;
  std::optional<bool> textFieldShouldReturn(pf::ui::TextField& field) override;

  // -- Table.
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;

  void configurateSearchResultDataWithSearchText(const std::string& text);
  void tableView_configurateCell_forEbook(pf::ui::TableView& table, QVBSTableViewCell& cell,
                                          const pf::Ref<QVEBook>& book);
  void tableView_configurateCell_forCloudBook(pf::ui::TableView& table, QVBSTableViewCell& cell,
                                              const pf::Ref<QVBSCloudBook>& book);
  void tableView_didSelectEbookRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path);
  void tableView_didSelectCloudBookRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path);
  void didSelectedHasDownloadRowAtIndexPath(const pf::ui::IndexPath& path);
  void openBookWithEbook(const pf::Ref<QVEBook>& book);
  void showExpiredBookAlertMessageAtIndexPath(const pf::ui::IndexPath& path);
  bool isEbookAtIndexPath(const pf::ui::IndexPath& path) const;
  // The row's shelf book or cloud book.
  pf::Ref<pf::Object> searchResultBookAtIndexPath(const pf::ui::IndexPath& path) const;

  // -- Downloads.
  void downloadFinished(const pf::Notification& n);
  void downloadPause(const pf::Notification& n);
  void downloadFailed(const pf::Notification& n);
  void modifyCloudBookDownloadState_productID(int state, const std::string& productId);

  // -- Views and actions.
  void showDisableViewOverlay();
  void hiddenDisableViewOverlay();
  void dismissKeyboard(pf::ui::TapGestureRecognizer* recognizer);
  void clearTextFieldText(pf::ui::Control* sender = nullptr);
  pf::Ref<pf::ui::View> tableHeadView();
  void showNoResultView();
  void gotoBookStore(pf::ui::Control* sender = nullptr);
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  // -- State, for tests and the tour.
  bool isSearchResultList() const { return isSearchResultList_; }
  const std::vector<pf::Ref<QVEBook>>& searchResultBookShelfBooks() const { return searchResultBookShelfBooks_; }
  const std::vector<pf::Ref<QVBSCloudBook>>& searchResultCloudBooks() const { return searchResultCloudBooks_; }
  const std::vector<pf::Ref<QVBSCloudBook>>& undownloadTopThreeBooks() const { return undownloadTopThreeBooks_; }
  const pf::Ref<pf::ui::TextField>& textField() const { return textField_; }
  const pf::Ref<pf::ui::TableView>& tableView() const { return tableView_; }
  const pf::Ref<pf::ui::View>& noResultView() const { return noResultView_; }
  const pf::Ref<pf::ui::View>& disableViewOverlay() const { return disableViewOverlay_; }

 private:
  static bool isBorrowedEbook(const QVEBook& book);
  static bool isBorrowedCloudBook(const QVBSCloudBook& book);
  void downloadStateChanged(const pf::Notification& n, int state);
  // Marks the borrowed cloud row expired when its period ended; YES when it is.
  static bool checkCloudBookExpired(const pf::Ref<QVBSCloudBook>& book);
  void reloadRow(pf::ui::TableView& table, int64_t row);
  void showAlert(const char* message);

  bool isSearchResultList_ = false;
  bool isViewHasAppeared_ = false;
  int comeFrom_ = 0;
  pf::Ref<pf::ui::TextField> textField_;
  pf::Ref<pf::ui::View> disableViewOverlay_;
  pf::Ref<pf::ui::TableView> tableView_;
  std::vector<pf::Ref<QVEBook>> searchResultBookShelfBooks_;
  std::vector<pf::Ref<QVBSCloudBook>> searchResultCloudBooks_;
  std::vector<pf::Ref<QVBSCloudBook>> undownloadTopThreeBooks_;
  pf::Ref<pf::ui::View> noResultView_;
};

// QVBSAppStoreViewController: the books bought earlier through the device's
// store account. The list comes once per screen from the bookstore, by the
// receipts that restoring the store purchases brings back; rows not bound
// to a reader's account yet show "未同步", and "同步" binds them all to the
// logged-in account. A row downloads its book as a purchase of nobody's
// account, or opens it once its download has finished.
//
// Opened by class name from the cloud shelf's header entry. The list and
// the binding go through QVAppStoreBookManager, whose blocks hold the
// screen weakly. A failed or empty list closes the screen after its
// message. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "cloud/qv_app_store_book.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "store/purchase/qv_app_store_book_manager.h"

class QVBSAppStoreViewController : public QVBaseViewController,
                                   public pf::ui::TableViewDataSource,
                                   public pf::ui::TableViewDelegate {
 public:
  static constexpr const char* kTitle = "App Store已购电子书";
  static constexpr const char* kSyncTitle = "同步";
  static constexpr const char* kNotSyncedText = "未同步";
  static constexpr const char* kCoverPlaceholderKey = "iPhone_CoverPlaceHolder_56x80";
  static constexpr const char* kAlertTitle = "提示";
  static constexpr const char* kConfirmTitle = "确定";
  static constexpr const char* kNoBooksMessage = "您没有app store书籍";
  static constexpr const char* kNotLoggedInTip = "您还没有登录，请您登录后同步书籍";
  static constexpr const char* kNoRowsTip = "暂无同步书籍";
  static constexpr const char* kAllBoundTip = "您没有可同步书籍";
  static constexpr const char* kSyncFailedTip = "同步失败";
  static constexpr const char* kSyncPartlyTip = "同步完成，同步了%d本，失败了%d本";
  static constexpr const char* kSyncDoneTip = "同步成功";
  static constexpr const char* kNotFinishedMessage = "该本书还没有下载完成";

  std::string className() const override { return "QVBSAppStoreViewController"; }
  static void registerClass();
  bool init() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // -- The list and the binding.
  void didGetAppStoreBooksWithEbookList(const pf::Value& list);
  void getAppStoreBooksFailed(int kind);
  void syncCurrentBooks(pf::ui::Control* sender = nullptr);
  void didSyncAppStoreBooksSuccessfullyWithSuccessCount_failedCount(int successCount, int failedCount);
  void didSyncAppStoreBooksFailed(int kind);
  void showAlertWithMessage(const std::string& message);

  // -- Table.
  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;
  void didSelectedHasDownloadRowAtIndexPath(const pf::ui::IndexPath& path);

  // -- For tests and the tour.
  const std::vector<pf::Ref<QVAppStoreBook>>& appStoreData() const { return appStoreData_; }
  const pf::Ref<pf::ui::TableView>& tableView() const { return tableView_; }
  const pf::Ref<QVAppStoreBookManager>& appStoreBookManager() const { return appStoreBookManager_; }
  const pf::Ref<pf::ui::Button>& syncButton() const { return syncButton_; }

 private:
  // The list's failure messages by kind; null for none.
  static const char* listFailureMessage(int kind);
  static const char* syncFailureMessage(int kind);

  bool isViewDidAppear_ = false;
  pf::Ref<pf::ui::TableView> tableView_;
  std::vector<pf::Ref<QVAppStoreBook>> appStoreData_;
  pf::Ref<QVAppStoreBookManager> appStoreBookManager_;
  pf::Ref<pf::ui::Button> syncButton_;
};

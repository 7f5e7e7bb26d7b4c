// QVBSAddEbooksViewController: how TXT and PDF books reach the device. Kind
// 0 (Wi-Fi transfer) runs the upload server while it is on screen and shows
// the address to type into a computer's browser; kind 1 (iTunes transfer)
// shows a picture of the file-sharing folder.
//
// Books that arrive are filed at once, on the server connection's thread
// (the move and the shelf record); only the atomic isTransferByWiFi flag is
// left for the main thread, which tells the delegate once, on leaving, that
// the shelf should reload. The rest runs on the main thread.
#pragma once

#include <atomic>

#include "app/screens/qv_base_view_controller.h"
#include "bookshelf/wifi/qv_http_uploader_manager.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

class QVBSAddEBooksDelegate {
 public:
  virtual ~QVBSAddEBooksDelegate() = default;
  virtual void refreshBookShelfWhenTransferFileByWiFi() {}
};

class QVBSAddEbooksViewController : public QVBaseViewController {
 public:
  enum TransferType { kTransferWiFi = 0, kTransferITunes = 1 };
  static constexpr const char* kTipText = "温馨提示:Quorvina读书支持PDF及TXT格式书籍导入阅读";

  std::string className() const override { return "QVBSAddEbooksViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  int transferType() const { return transferType_; }
  void setTransferType(int type) { transferType_ = type; }
  pf::Weak<QVBSAddEBooksDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVBSAddEBooksDelegate>& delegate) { delegate_ = delegate; }
  const pf::Ref<QVHTTPUploaderManager>& httpManager() const { return httpManager_; }
  bool isTransferByWiFi() const { return isTransferByWiFi_; }
  const pf::Ref<pf::ui::View>& contentView() const { return contentView_; }
  const pf::Ref<pf::ui::ImageView>& wifiImageView() const { return wifiImageView_; }
  const pf::Ref<pf::ui::Label>& wifiStatusLabel() const { return wifiStatusLabel_; }
  const pf::Ref<pf::ui::View>& tipView() const { return tipView_; }
  const pf::Ref<pf::ui::Label>& ipExplainLabel() const { return ipExplainLabel_; }
  const pf::Ref<pf::ui::Label>& ipLabel() const { return ipLabel_; }
  const pf::Ref<pf::ui::Label>& tipLabel() const { return tipLabel_; }
  const pf::Ref<pf::ui::ScrollView>& scrollView() const { return scrollView_; }

  void initAndStartHttpServer();
  void changeWiFiTransferViewWithConnected(bool connected);
  // Notification handlers; the first runs on the connection's thread.
  void wifiTransferFileSuccess(const pf::Notification& notification);
  void wifiTransferFileConnectedSuccess(const pf::Notification& notification);
  void applicationDidBecomeActive(const pf::Notification& notification);

 private:
  void initContentView();
  void layoutContentView();
  void initWiFiView();
  void initITunesView();
  void showCurrentState();

  int transferType_ = kTransferWiFi;
  pf::Weak<QVBSAddEBooksDelegate> delegate_;
  pf::Ref<QVHTTPUploaderManager> httpManager_;
  std::atomic<bool> isTransferByWiFi_{false};
  pf::Ref<pf::ui::View> contentView_;
  pf::Ref<pf::ui::ScrollView> scrollView_;
  pf::Ref<pf::ui::ImageView> wifiImageView_;
  pf::Ref<pf::ui::Label> wifiStatusLabel_;
  pf::Ref<pf::ui::View> tipView_;
  pf::Ref<pf::ui::Label> ipExplainLabel_;
  pf::Ref<pf::ui::Label> ipLabel_;
  pf::Ref<pf::ui::Label> tipLabel_;
};

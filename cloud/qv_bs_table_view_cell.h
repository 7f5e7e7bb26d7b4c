// QVBSTableViewCell: a book row of the cloud shelf's lists, of the search
// over shelf and cloud and of the App Store purchases (110 points high): a
// 56 x 80 cover with its shadow, the not-downloaded badge and the download
// overlay, the title, the author, two lines of description and a separator.
// The borrowed rows add the remaining borrowing time and, in the cloud
// shelf, a buy button. The cell lays its views out once when it is made;
// its users fill it.
//
// While a book downloads the cell follows the handler's "downloadProgress"
// by itself (QVDownloadProgressObserver: on the main thread, only from the
// handler held then): 1.0 hides the overlay, 102 (paused or failed) gives
// the overlay its pause look, and a value above 0.999999 also hides the
// badge and ends the observation. NaN and values outside 0...1 show nothing.
//
// Main thread only, but for the observation's first hop.
#pragma once

#include <string>

#include "model/qv_ebook.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_progress_observer.h"
#include "ui/qv_bs_loading_progress_view.h"

class QVBSTableViewCell;

class QVBSTableViewCellDelegate {
 public:
  virtual ~QVBSTableViewCellDelegate() = default;
  virtual void didClickedBuyButtonWithCell(QVBSTableViewCell& cell) = 0;
};

class QVBSTableViewCell : public pf::ui::TableViewCell {
 public:
  static constexpr const char* kBuyCellReuseIdentifier = "cloudBuyCellReuseIdentifier";
  static constexpr const char* kBorrowCellReuseIdentifier = "cloudBorrowCellReuseIdentifier";
  static constexpr const char* kAppStoreCellReuseIdentifier = "cloudAppStoreCellReuseIdentifier";
  static constexpr const char* kSearchBorrowCellReuseIdentifier = "cloudSearchBorrrowCellReuseIdentifier";
  static constexpr const char* kShadowImageKey = "iPhone_BookCover_Shadow_56x80";
  static constexpr const char* kUndownloadImageKey = "iPhone_Cloud_Undownload";
  static constexpr const char* kBuyTitle = "购买";
  static constexpr double kRowHeight = 110;
  static constexpr double kCoverWidth = 56;
  static constexpr double kCoverHeight = 80;
  static constexpr double kCoverInset = 15;
  // The download display ends above this value.
  static constexpr float kFinishedProgress = 0.999999f;

  enum Style : int { kStyleBuy = 0, kStyleBorrow = 1, kStyleAppStore = 2, kStyleSearchBorrow = 3 };

  std::string className() const override { return "QVBSTableViewCell"; }
  ~QVBSTableViewCell() override;
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;

  // A new cell of the style's class with its reuse identifier; nil for any
  // other style.
  static pf::Ref<QVBSTableViewCell> tableViewCellForStyle(int style);
  // Every list's row height: the bought row's.
  static double cellHeight();

  // -- Download display.
  void addLoadingView();
  void hiddenLoadingView();
  void setDownloadProgress(float progress);
  void turnToDownloadPauseState();
  void resumeDownload();
  // Shows a value 0...1 (NaN and others change nothing); above
  // kFinishedProgress the overlay and the badge go and the observation ends.
  void changeUIWithProgress(float progress);

  // The download display of a cloud row in state `cloudState` (1
  // downloading, 2 paused, else none) whose product has the shelf record
  // `record` (may be null). A downloading row follows the download
  // manager's handler of the record, the download started again when none
  // runs (the application ended while the row said it downloaded).
  void showCloudDownloadState(int cloudState, const pf::Ref<QVEBook>& record);

  // -- Progress observation.
  const pf::Ref<QVDownloadHandler>& handler() const { return progressObserver_.handler(); }
  void setHandler(const pf::Ref<QVDownloadHandler>& handler);
  void clearProgressObservers();
  bool isObservingProgress() const { return progressObserver_.isActive(); }

  void prepareForReuse() override;

  pf::Ref<QVBSTableViewCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const pf::Weak<QVBSTableViewCellDelegate>& d) { delegate_ = d; }
  const pf::Ref<QVEBook>& eBook() const { return eBook_; }
  void setEBook(const pf::Ref<QVEBook>& book) { eBook_ = book; }

  const pf::Ref<pf::ui::ImageView>& bookCoverView() const { return bookCoverView_; }
  const pf::Ref<pf::ui::Label>& bookNameLabel() const { return bookNameLabel_; }
  const pf::Ref<pf::ui::Label>& bookAuthorLabel() const { return bookAuthorLabel_; }
  const pf::Ref<pf::ui::Label>& bookDescriptionLabel() const { return bookDescriptionLabel_; }
  const pf::Ref<pf::ui::Label>& expiredTimeLabel() const { return expiredTimeLabel_; }
  const pf::Ref<pf::ui::ImageView>& undownloadView() const { return undownloadView_; }
  const pf::Ref<pf::ui::ImageView>& tagView() const { return tagView_; }
  const pf::Ref<pf::ui::Button>& buyButton() const { return buyButton_; }
  const pf::Ref<pf::ui::Label>& syncLabel() const { return syncLabel_; }
  const pf::Ref<pf::ui::ImageView>& shadowImageView() const { return shadowImageView_; }
  const pf::Ref<QVBSLoadingProgressView>& loadingProgressView() const { return loadingProgressView_; }
  const pf::Ref<pf::ui::View>& separatorView() const { return separatorView_; }

 protected:
  // The subclasses' additions, made after the base's views.
  pf::Ref<pf::ui::Label> makeExpiredTimeLabel();
  double contentWidth() const;

  pf::Ref<pf::ui::Label> expiredTimeLabel_;
  pf::Ref<pf::ui::ImageView> tagView_;
  pf::Ref<pf::ui::Button> buyButton_;
  pf::Ref<pf::ui::Label> syncLabel_;
  pf::Ref<pf::ui::Label> bookNameLabel_;
  pf::Ref<pf::ui::Label> bookAuthorLabel_;
  pf::Ref<pf::ui::Label> bookDescriptionLabel_;

 private:
  void progressChanged(float value);

  pf::Weak<QVBSTableViewCellDelegate> delegate_;
  pf::Ref<QVEBook> eBook_;
  QVDownloadProgressObserver progressObserver_;
  pf::Ref<pf::ui::ImageView> bookCoverView_;
  pf::Ref<pf::ui::ImageView> undownloadView_;
  pf::Ref<pf::ui::ImageView> shadowImageView_;
  pf::Ref<QVBSLoadingProgressView> loadingProgressView_;
  pf::Ref<pf::ui::View> separatorView_;
};

class QVBSBuyTableViewCell : public QVBSTableViewCell {
 public:
  std::string className() const override { return "QVBSBuyTableViewCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  static double cellHeight() { return 95 + 15; }
};

class QVBSBorrowTableViewCell : public QVBSTableViewCell {
 public:
  static constexpr double kNarrowing = 80;
  std::string className() const override { return "QVBSBorrowTableViewCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  void buyButtonDidTaped(pf::ui::Control* sender);
};

class QVBSAppStoreCell : public QVBSTableViewCell {
 public:
  std::string className() const override { return "QVBSAppStoreCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
};

class QVBSSearchBorrowCell : public QVBSTableViewCell {
 public:
  std::string className() const override { return "QVBSSearchBorrowCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
};

// QVPersonHistoryViewController ("阅历"): the account's reading experience
// as a timeline, newest first, twenty entries a request. A pull asks for the
// entries newer than the top record and puts them on top; reaching the end
// asks for those older than the bottom record while the server says more
// exist; once a page says none do, the closing entry stands at the bottom.
// A year row stands wherever the year drops from one record to the next
// (none above the newest record). The header's "阅历数据" button opens the
// reading-experience page.
//
// One request at a time: a pull or a load-more while one runs sends
// nothing (the pull's control still ends after a second, a load-more's
// footer goes back to its state). A load-more that appends nothing leaves
// the footer ready while older entries exist, complete otherwise. A
// request cancelled by leaving shows nothing; a timeline still empty when
// the screen comes back asks again. Main thread only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "personal/qv_paged_list.h"
#include "personal/qv_experience.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"
#include "ui/qv_label.h"
#include "ui/qv_load_more_control.h"
#include "ui/qv_refresh_control.h"

// A record's row: date and time at the left, the type's icon on the
// timeline's line, the description to its right.
class QVPersonHistoryCell : public pf::ui::TableViewCell {
 public:
  static constexpr double kMinimumHeight = 72;
  static constexpr double kContentWidth = 207;
  static constexpr double kLineSpacing = 6;

  std::string className() const override { return "QVPersonHistoryCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  void prepareForReuse() override;
  void layoutSubviews() override;
  void willMoveToSuperview(pf::ui::View* newSuperview) override;

  // Stores the type and shows its icon (none for a type without one).
  void setType(uint32_t type);
  void setDetailContent(const pf::Ref<pf::gfx::AttributedString>& content);
  // 0 for the no-data entry (the row takes the table's height); otherwise
  // the larger of 72 and the description's height + 47.
  double height() const;
  // The no-data layout: the icon and labels in the middle of the row.
  void centeredImage();
  // The icon key of a type; "" for none.
  static std::string iconKeyForType(uint32_t type);

  uint32_t iActionType() const { return iActionType_; }
  const pf::Ref<pf::ui::View>& iVerticalLineView() const { return iVerticalLineView_; }
  const pf::Ref<pf::ui::ImageView>& iImageView() const { return iImageView_; }
  const pf::Ref<pf::ui::Label>& iDateLabel() const { return iDateLabel_; }
  const pf::Ref<pf::ui::Label>& iTimeLabel() const { return iTimeLabel_; }
  const pf::Ref<QVLabel>& iContentLabel() const { return iContentLabel_; }

 private:
  double contentHeight() const;
  void resetFrames();

  uint32_t iActionType_ = 0;
  pf::Ref<pf::ui::View> iVerticalLineView_;
  pf::Ref<pf::ui::ImageView> iImageView_;
  pf::Ref<pf::ui::Label> iDateLabel_;
  pf::Ref<pf::ui::Label> iTimeLabel_;
  pf::Ref<QVLabel> iContentLabel_;
};

// A year row: the year in a badge on the timeline's line.
class QVSingleYearCell : public pf::ui::TableViewCell {
 public:
  static constexpr double kHeight = 77;
  std::string className() const override { return "QVSingleYearCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  double height() const { return kHeight; }
  const pf::Ref<pf::ui::Label>& iYearLabel() const { return iYearLabel_; }

 private:
  pf::Ref<pf::ui::Label> iYearLabel_;
};

class QVPersonHistoryViewController : public QVBaseViewController,
                                      public pf::ui::TableViewDataSource,
                                      public pf::ui::TableViewDelegate,
                                      public QVRefreshControlDeleagte,
                                      public QVLoadMoreControlDelegate {
 public:
  static constexpr int kPageSize = 20;
  static constexpr const char* kRequestKey = "getExperienceListData";
  static constexpr const char* kServerFailureText = "抱歉，服务器故障，刷新再试试";
  static constexpr const char* kNetworkFailureText = QVInformationView::kOfflineText;
  static constexpr const char* kTodayText = "今天";
  static constexpr double kRefreshEndDelay = 1.0;
  static constexpr const char* kRotationKey = "rotationAnimation1";

  std::string className() const override { return "QVPersonHistoryViewController"; }
  ~QVPersonHistoryViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void navigationBarButtonAction(QVNavigationBarButton* button) override;

  const pf::String& referType() const { return referType_; }
  void setReferType(const pf::String& type) { referType_ = type; }

  const std::vector<pf::Ref<QVExperience>>& iDataArray() const { return iDataArray_; }
  bool iHasNextPage() const { return iHasNextPage_; }
  int64_t iRequestRecordTime() const { return iRequestRecordTime_; }
  int64_t iServerTime() const { return iServerTime_; }
  const pf::Ref<pf::ui::TableView>& iTableView() const { return iTableView_; }
  const pf::Ref<QVRefreshControl>& iRefreshControl() const { return iRefreshControl_; }
  const pf::Ref<QVLoadMoreControl>& iLoadMoreControl() const { return iLoadMoreControl_; }
  const pf::Ref<pf::ui::ImageView>& bgImageView() const { return bgImageView_; }
  const pf::Ref<pf::ui::ImageView>& bgHeaderPhoto() const { return bgHeaderPhoto_; }
  const pf::Ref<pf::ui::ImageView>& experienceDataButton() const { return experienceDataButton_; }
  bool isListLoading() const { return list_.isRunning(); }
  bool isSyncAnimating() const;

  void requestData_isShowLoading(bool refresh, bool showLoading);
  void addYearData();
  void addNodataData();
  void startSyncAnimation();
  void stopSyncAnimation();
  void goToDetaileExprenceDataViewController();
  void updateRefreshcontrolState();
  // What the date label of `entry` shows: "今天" on the server's day.
  pf::String dateTextForEntry(const QVExperience& entry) const;

  // What a reply with code 0 does with its "data": the entries on top (a
  // refresh) or at the bottom, the year rows, the no-data entry, the table.
  void digest(const pf::Dictionary& data, bool refresh);

  void refreshControlDidLoadding(QVRefreshControl& control) override;
  void loadMoreControlDidLoadding(QVLoadMoreControl& control) override;
  void informationView_informationType(QVInformationView& view, unsigned type) override;

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::ui::TableView& table,
                                                          const pf::ui::IndexPath& path) override;

 private:
  void createTopBgView();
  void createTopBar();
  void createTopInfo();
  void createExprenceDataView();
  void createTableView();
  void showFailure(QVLoadEnd end, const char* text);
  double informationOffset();
  double headerTop();
  void finish(bool loadMore, bool appended);

  pf::String referType_;
  std::vector<pf::Ref<QVExperience>> iDataArray_;
  bool iHasNextPage_ = false;
  bool closed_ = false;
  int64_t iRequestRecordTime_ = 0;
  int64_t iServerTime_ = 0;
  pf::Ref<pf::ui::TableView> iTableView_;
  pf::Ref<QVRefreshControl> iRefreshControl_;
  pf::Ref<QVLoadMoreControl> iLoadMoreControl_;
  pf::Ref<pf::ui::ImageView> bgImageView_;
  pf::Ref<pf::ui::ImageView> bgHeaderPhoto_;
  pf::Ref<pf::ui::ImageView> experienceDataButton_;
  // Row heights by entry: a description is measured once, not at every
  // reload (a page added to a long timeline reloads every row).
  std::unordered_map<pf::Ref<QVExperience>, double> heights_;
  // The list request (the timeline pages by record time, not by page).
  QVPagedList list_;
};

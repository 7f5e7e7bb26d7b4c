// QVPullTableView: a table that carries its own pull-to-refresh header and
// load-more footer, each a QVPullTableActionView. The owner forwards the
// table's scroll and end-of-drag events (bottomScrollViewDidScroll,
// bottomScrollViewDidEndDragging_willDecelerate) and answers through
// QVPullTableViewDelegate. Only one load runs at a time: a refresh takes the
// footer out of the table and a load-more the header, until
// loaddingComplete. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/gfx/image.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/indicators.h"
#include "platform/ui/label.h"
#include "platform/core/observation.h"
#include "platform/ui/table_view.h"

class QVPullTableView;

// The arrow of the action views: a head a third of the height over a shaft
// half the width, fading from the tip (direction 1 points up, 2 down).
pf::Ref<pf::gfx::Image> QVPullArrowImage(double width, double height, int direction);
// The arrow kept as PNG under the user's custom image folder: loaded when
// the file decodes, otherwise drawn and written again.
pf::Ref<pf::gfx::Image> QVPullArrowImageCached(const std::string& fileName, int direction);

class QVPullTableActionView : public pf::ui::View {
 public:
  static constexpr double kViewHeight = 160;
  static constexpr double kRefreshHeight = 68;
  static constexpr double kButtonHeight = 44;
  static constexpr double kPullFooterHeight = 64;
  static constexpr double kTurnDuration = 0.3;
  static constexpr const char* kRefreshArrowFile = "QVPullTableViewRefreshArrow.png";
  static constexpr const char* kLoadMoreArrowFile = "QVPullTableViewLoadMoreArrow.png";

  std::string className() const override { return "QVPullTableActionView"; }
  // 1 refresh header, 2 load-more button footer, 3 load-more pull footer.
  bool initWithFrame_withType(const pf::Rect& frame, int type);
  static pf::Ref<QVPullTableActionView> viewWithFrame_withType(const pf::Rect& frame, int type) {
    return pf::make<QVPullTableActionView>(&QVPullTableActionView::initWithFrame_withType, frame, type);
  }

  int viewType() const { return viewType_; }
  // 0 normal, 1 release, 3 loading.
  unsigned dragState() const { return dragState_; }
  void setDragState(unsigned state);
  void layoutInnerRefreshView();
  // The header's last-update line; other types ignore it.
  void setUpdateInforamtion(const pf::String& text);
  // Made on first use, behind every other subview.
  pf::Ref<pf::ui::ImageView> getBackgroundImageView();

  const pf::Ref<pf::ui::View>& contentView() const { return contentView_; }
  const pf::Ref<pf::ui::ImageView>& anmationImageView() const { return anmationImageView_; }
  const pf::Ref<pf::ui::ActivityIndicatorView>& activityIndicatorView() const { return activityIndicatorView_; }
  const pf::Ref<pf::ui::Label>& labelMessage() const { return labelMessage_; }
  const pf::Ref<pf::ui::Label>& labelUpdateInfo() const { return labelUpdateInfo_; }
  const pf::Ref<pf::ui::ImageView>& loadMoreBackground() const { return loadMoreBackground_; }
  const pf::Ref<pf::ui::Button>& loadMoreButton() const { return loadMoreButton_; }

  // The message of `state` for `type`.
  static pf::String messageFor(int type, unsigned state);

 private:
  void turnArrow(double angle);

  int viewType_ = 1;
  unsigned dragState_ = 0;
  pf::Ref<pf::ui::View> contentView_;
  pf::Ref<pf::ui::ImageView> anmationImageView_;
  pf::Ref<pf::ui::ActivityIndicatorView> activityIndicatorView_;
  pf::Ref<pf::ui::Label> labelMessage_;
  pf::Ref<pf::ui::Label> labelUpdateInfo_;
  pf::Ref<pf::ui::ImageView> loadMoreBackground_;
  pf::Ref<pf::ui::Button> loadMoreButton_;
  pf::Ref<pf::ui::ImageView> backgroundImageView_;
};

// Every call is optional.
class QVPullTableViewDelegate {
 public:
  virtual ~QVPullTableViewDelegate() = default;
  virtual void tableViewRefreshDataSource(QVPullTableView& table) {}
  virtual void tableViewNextDataSource(QVPullTableView& table) {}
  virtual std::optional<pf::String> tableViewUpdateInformation(QVPullTableView& table) {
    return std::nullopt;
  }
};

class QVPullTableView : public pf::ui::TableView {
 public:
  // The pull that arms the header, and where a refresh from code pulls to.
  static constexpr double kManualOffset = 78;
  static constexpr double kManualSettleDelay = 0.3;
  static constexpr double kButtonFooterInset = 48;

  std::string className() const override { return "QVPullTableView"; }
  bool initWithFrame_style(const pf::Rect& frame, pf::ui::TableViewStyle style) override;
  static pf::Ref<QVPullTableView> tableWithFrame(const pf::Rect& frame) {
    return pf::make<QVPullTableView>(&QVPullTableView::initWithFrame_style, frame,
                                     pf::ui::TableViewStyle::Plain);
  }
  ~QVPullTableView() override;

  pf::Weak<QVPullTableViewDelegate> parentDelegate() const { return parentDelegate_; }
  void setParentDelegate(const pf::Weak<QVPullTableViewDelegate>& d) { parentDelegate_ = d; }

  int refreshDataType() const { return refreshDataType_; }
  void setRefreshDataType(int type);
  int loadMoreDataType() const { return loadMoreDataType_; }
  void setLoadMoreDataType(int type);
  int loadDataType() const { return loadDataType_; }
  bool isManual() const { return isManual_; }
  const pf::Ref<QVPullTableActionView>& refreshView() const { return refreshView_; }
  const pf::Ref<QVPullTableActionView>& loadMoreView() const { return loadMoreView_; }
  pf::EdgeInsets normalInsets() const { return normalInsets_; }

  void setRefreshDataBackgroundImage(const pf::Ref<pf::gfx::Image>& image);
  void setRefreshDataBackgroundColor(const pf::Ref<pf::gfx::Color>& color);
  void setLoadMoreDataBackgroundImage(const pf::Ref<pf::gfx::Image>& image);
  void setLoadMoreDataBackgroundColor(const pf::Ref<pf::gfx::Color>& color);
  void setLoadMoreButtonBackgroundImage(const pf::Ref<pf::gfx::Image>& image);

  void bottomScrollViewDidScroll(pf::ui::ScrollView& scrollView);
  void bottomScrollViewDidEndDragging_willDecelerate(pf::ui::ScrollView& scrollView, bool decelerate);
  void manualScrollViewDidEndDragging();
  void refreshDataSource();
  void loaddingComplete();
  void setUpdateInfomation(const pf::String& text);

  // The footer stays out of the table while the rows change.
  void reloadData();
  void reloadSections_withRowAnimation(const std::vector<int64_t>& sections, pf::ui::TableViewRowAnimation a);
  void reloadRowsAtIndexPaths_withRowAnimation(const std::vector<pf::ui::IndexPath>& paths,
                                               pf::ui::TableViewRowAnimation a);

  // The pull beyond the bottom edge that arms the footer.
  double footerThreshold() const;

  void layoutSubviews() override;

 private:
  void setLoadDataType(int type);
  void recomputeNormalInsets();
  void applyBackground(QVPullTableActionView& view, bool header);
  void placeFooter();
  void withFooterHidden(const std::function<void()>& reload);
  void contentSizeChanged();
  void askUpdateInformation();
  void manualScrolled();
  void finishManual();
  void inner_LoadMoreAction();
  pf::Ref<QVPullTableViewDelegate> owner() const { return parentDelegate_.lock(); }

  pf::Weak<QVPullTableViewDelegate> parentDelegate_;
  int refreshDataType_ = 0;
  int loadMoreDataType_ = 0;
  int loadDataType_ = 0;
  bool isManual_ = false;
  pf::Ref<QVPullTableActionView> refreshView_;
  pf::Ref<QVPullTableActionView> loadMoreView_;
  pf::Ref<pf::gfx::Image> refreshDataBackgroundImage_;
  pf::Ref<pf::gfx::Color> refreshDataBackgroundColor_;
  pf::Ref<pf::gfx::Image> loadMoreDataBackgroundImage_;
  pf::Ref<pf::gfx::Color> loadMoreDataBackgroundColor_;
  pf::Ref<pf::gfx::Image> loadMoreButtonBackgroundImage_;
  pf::Size oldSize_;
  pf::EdgeInsets normalInsets_;
  bool dragStarted_ = false;
  bool raisingContent_ = false;
  pf::Observation contentSizeObservation_;
  pf::MainLoop::TaskId manualTask_ = 0;
};

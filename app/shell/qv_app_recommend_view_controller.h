// QVAppRecommendViewController: the "精彩推荐" list of other applications
// the recommendation service promotes. It wraps the service's table in the
// application's frame, covers it with a waiting view until the first page
// arrives (or with the no-network picture when nothing could be loaded) and
// asks for more entries as the user nears the end.
#pragma once

#include "app/screens/qv_base_view_controller.h"
#include "app/shell/qv_app_recommend_table_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/indicators.h"
#include "platform/ui/label.h"

class QVAppRecommendViewController : public QVBaseViewController,
                                     public pf::ui::TableViewDataSource,
                                     public pf::ui::TableViewDelegate,
                                     public QVAppRecommendLoadDelegate {
 public:
  // The key the service issued for this application.
  static constexpr const char* kAppKey = "5322a1f356240b8a1c0b2d3e";
  static constexpr double kRowHeight = 70;
  static constexpr const char* kWaitingText = "正在加载数据，请稍等...";
  static constexpr const char* kFailedText = "抱歉，网络连接不畅，请稍后再试！";
  static constexpr const char* kLoadingRowText = "加载中...";
  static constexpr const char* kEntryCellId = "QVAppRecommendEntryCell";
  static constexpr const char* kLoadingCellId = "QVAppRecommendLoadingCell";

  std::string className() const override { return "QVAppRecommendViewController"; }
  ~QVAppRecommendViewController() override;
  void viewDidLoad() override;

  const pf::Ref<QVAppRecommendTableView>& mTableView() const { return mTableView_; }
  const pf::Ref<pf::ui::View>& mLoadingWaitView() const { return mLoadingWaitView_; }
  const pf::Ref<pf::ui::Label>& mLoadingStatusLabel() const { return mLoadingStatusLabel_; }
  const pf::Ref<pf::ui::ActivityIndicatorView>& mLoadingActivityIndicator() const {
    return mLoadingActivityIndicator_;
  }
  const pf::Ref<pf::ui::ImageView>& mNoNetworkImageView() const { return mNoNetworkImageView_; }

  void setupTableView();
  void setupLoadingWaitView();
  void removeLoadingMaskView();
  void loadDataFailed();

  int64_t tableView_numberOfRowsInSection(pf::ui::TableView& table, int64_t section) override;
  pf::Ref<pf::ui::TableViewCell> tableView_cellForRowAtIndexPath(pf::ui::TableView& table,
                                                                 const pf::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(pf::ui::TableView& table, const pf::ui::IndexPath& path) override;
  void scrollViewDidScroll(pf::ui::ScrollView& scrollView) override;

  void appRecommendTableView_didFinishLoading(QVAppRecommendTableView& table, const pf::Array& entries) override;
  void appRecommendTableView_didFailLoadingWithError(QVAppRecommendTableView& table,
                                                    const pf::Error& error) override;

  bool shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation) override { return true; }
  void willAnimateRotationToInterfaceOrientation_duration(pf::InterfaceOrientation orientation, double duration);

 private:
  // The view's bounds below the navigation bar the view runs under.
  pf::Rect contentFrame();

  pf::Ref<QVAppRecommendTableView> mTableView_;
  pf::Ref<pf::ui::View> mLoadingWaitView_;
  pf::Ref<pf::ui::Label> mLoadingStatusLabel_;
  pf::Ref<pf::ui::ActivityIndicatorView> mLoadingActivityIndicator_;
  pf::Ref<pf::ui::ImageView> mNoNetworkImageView_;
};

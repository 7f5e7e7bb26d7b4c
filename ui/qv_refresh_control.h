// QVRefreshControl: pull-to-refresh behind the content of any scroll view.
// The picture grows with the pull and reaches full size at one picture
// height; a pull past 1.2 picture heights arms it (state 2) and the release
// refreshes (state 1), with the picture kept in view above the content by
// the top inset. endRefreshing sends the content back over 0.3 s. Main
// thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/core/observation.h"
#include "platform/gfx/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

class QVRefreshControl;

class QVRefreshControlDeleagte {
 public:
  virtual ~QVRefreshControlDeleagte() = default;
  virtual void refreshControlDidLoadding(QVRefreshControl& control) {}
};

class QVRefreshControl : public pf::ui::View {
 public:
  enum State : unsigned { Normal = 0, Refreshing = 1, Ready = 2 };
  static constexpr double kArmRatio = 1.2;
  static constexpr double kReturnDuration = 0.3;
  static constexpr double kHiddenScale = 0.01;
  static constexpr double kGIFFramesPerSecond = 30;
  static constexpr const char* kDefaultImageKey = "QV_TABLE_LOADDING_DEFAULT";

  std::string className() const override { return "QVRefreshControl"; }
  // Attaches itself behind the scroll view's content.
  bool initWithScrollView(const pf::Ref<pf::ui::ScrollView>& scrollView);
  static pf::Ref<QVRefreshControl> controlWithScrollView(const pf::Ref<pf::ui::ScrollView>& scrollView) {
    return pf::make<QVRefreshControl>(&QVRefreshControl::initWithScrollView, scrollView);
  }
  ~QVRefreshControl() override;

  pf::Ref<pf::ui::ScrollView> scrollView() const { return scrollView_.lock(); }
  pf::Weak<QVRefreshControlDeleagte> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVRefreshControlDeleagte>& d) { iDelegate_ = d; }
  unsigned refreshState() const { return refreshState_; }
  void setRefreshState(unsigned state);
  bool isRefreshing() const { return refreshing_; }
  bool canRefresh() const { return canRefresh_; }
  void setCanRefresh(bool can) { canRefresh_ = can; }
  bool iNotUserAnimation() const { return iNotUserAnimation_; }
  void setINotUserAnimation(bool on);
  const pf::Ref<pf::ui::ImageView>& imageView() const { return imageView_; }
  const pf::Ref<pf::gfx::Image>& defaultImage() const { return defaultImage_; }
  // The still picture; every pull threshold is a multiple of its height.
  void setDefaultImage(const pf::Ref<pf::gfx::Image>& image);
  pf::Size imageSize() const { return imageSize_; }
  const std::optional<std::string>& innerGIFPath() const { return innerGIFPath_; }
  // Kept for callers that set them; the control never shows them.
  const pf::Ref<pf::ui::Label>& labelMaster() const { return labelMaster_; }
  void setLabelMaster(const pf::Ref<pf::ui::Label>& l) { labelMaster_ = l; }
  const pf::Ref<pf::ui::Label>& labelDetail() const { return labelDetail_; }
  void setLabelDetail(const pf::Ref<pf::ui::Label>& l) { labelDetail_ = l; }

  void beginRefreshing();
  void endRefreshing();
  // Plays the frames of an animated picture while armed and refreshing. A
  // file that cannot be read or decoded leaves the still picture.
  void setLoadingGIFPath(const std::string& path);
  void inner_RestoreAnimation();
  void inner_RestoreAnimationInDragging();

  void willMoveToSuperview(pf::ui::View* newSuperview) override;
  void didMoveToSuperview() override;

 private:
  void offsetChanged();
  void restore(bool tellDelegate);

  pf::Weak<pf::ui::ScrollView> scrollView_;
  pf::Weak<QVRefreshControlDeleagte> iDelegate_;
  unsigned refreshState_ = Normal;
  bool refreshing_ = false;
  bool canRefresh_ = true;
  bool iNotUserAnimation_ = false;
  pf::Ref<pf::ui::ImageView> imageView_;
  pf::Ref<pf::gfx::Image> defaultImage_;
  pf::Size imageSize_;
  std::optional<std::string> innerGIFPath_;
  pf::Ref<pf::ui::Label> labelMaster_;
  pf::Ref<pf::ui::Label> labelDetail_;
  pf::Observation offsetObservation_;
};

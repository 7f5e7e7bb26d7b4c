// QVEdgePullView: a pull-to-refresh band on one side of a scroll view (top,
// bottom, left or right). Pulled past its threshold and released, it loads:
// it keeps itself in view with a content inset, calls its action block and
// tells its delegate, until finishedLoading or its time-out. The indicator
// is a QVRingProgressView that fills with the pull, or an arrow with an
// activity indicator. Main thread only.
#pragma once

#include <functional>
#include <optional>

#include "platform/core/observation.h"
#include "platform/core/value.h"
#include "platform/gfx/color.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/indicators.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

// A ring whose arc shows a progress from 0 to 1, turning while it plays.
class QVRingProgressView : public pf::ui::View {
 public:
  static constexpr const char* kRotationKey = "rotationAnimation1";
  static constexpr double kHalfTurnSeconds = 0.8;

  std::string className() const override { return "QVRingProgressView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  bool initWithFrame_backColor_progressColor_lineWidth(const pf::Rect& frame, const pf::Ref<pf::gfx::Color>& back,
                                                       const pf::Ref<pf::gfx::Color>& progress, double lineWidth);
  static pf::Ref<QVRingProgressView> ringWithFrame(const pf::Rect& frame, const pf::Ref<pf::gfx::Color>& back,
                                                   const pf::Ref<pf::gfx::Color>& progress, double lineWidth) {
    return pf::make<QVRingProgressView>(&QVRingProgressView::initWithFrame_backColor_progressColor_lineWidth,
                                        frame, back, progress, lineWidth);
  }

  const pf::Ref<pf::gfx::Color>& backColor() const { return backColor_; }
  void setBackColor(const pf::Ref<pf::gfx::Color>& color);
  const pf::Ref<pf::gfx::Color>& progressColor() const { return progressColor_; }
  void setProgressColor(const pf::Ref<pf::gfx::Color>& color);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width);
  double progress() const { return progress_; }
  // Kept within 0...1 (NaN counts as 0).
  void updateProgressCircle(double progress);
  void play();
  void pause();
  void revert();
  bool isRotating() const;

  void drawRect(const pf::Rect& rect) override;

 private:
  pf::Ref<pf::gfx::Color> backColor_;
  pf::Ref<pf::gfx::Color> progressColor_;
  double lineWidth_ = 3;
  double progress_ = 0;
};

class QVEdgePullView;

class QVEdgePullViewDelegate {
 public:
  virtual ~QVEdgePullViewDelegate() = default;
  virtual void QVEdgePullViewDataSourceUpdated(QVEdgePullView& view) {}
};

enum QVEdgePullPosition : int {
  QVEdgePullPositionTop = 1,
  QVEdgePullPositionBottom = 2,
  QVEdgePullPositionLeft = 4,
  QVEdgePullPositionRight = 8,
};

class QVEdgePullView : public pf::ui::View {
 public:
  using ActionHandler = std::function<void(QVEdgePullView&)>;
  enum State : int { Normal = 0, Ready = 1, Loading = 2, Hidden = 3 };
  static constexpr double kDefaultThreshold = 60;
  static constexpr double kSideWidth = 60;
  static constexpr double kLoadingInset = 60;
  static constexpr double kStartDuration = 0.2;
  static constexpr double kDismissDuration = 0.3;
  static constexpr double kArrowTurnDuration = 0.1;

  std::string className() const override { return "QVEdgePullView"; }
  bool initWithScrollView_position(const pf::Ref<pf::ui::ScrollView>& scrollView, int position);
  bool initWithScrollView_position_action(const pf::Ref<pf::ui::ScrollView>& scrollView, int position,
                                          ActionHandler action);
  bool initWithScrollView_position_arrowRefresh_action(const pf::Ref<pf::ui::ScrollView>& scrollView, int position,
                                                       bool arrowRefresh, ActionHandler action);
  static pf::Ref<QVEdgePullView> viewWithScrollView(const pf::Ref<pf::ui::ScrollView>& scrollView, int position,
                                                    bool arrowRefresh = false, ActionHandler action = {}) {
    return pf::make<QVEdgePullView>(&QVEdgePullView::initWithScrollView_position_arrowRefresh_action, scrollView,
                                    position, arrowRefresh, std::move(action));
  }
  ~QVEdgePullView() override;

  pf::Ref<pf::ui::ScrollView> scrollView() const { return scrollView_.lock(); }
  int position() const { return position_; }
  bool isSideView() const { return position_ == QVEdgePullPositionLeft || position_ == QVEdgePullPositionRight; }
  int state() const { return state_; }
  double threshold() const { return threshold_; }
  void setThreshold(double threshold) { threshold_ = threshold; }
  double timeout() const { return timeout_; }
  void setTimeout(double seconds) { timeout_ = seconds; }
  bool isArrowRefresh() const { return isArrowRefresh_; }
  void setQvEdgePullViewActionHandler(ActionHandler handler) { qvEdgePullViewActionHandler_ = std::move(handler); }
  pf::Weak<QVEdgePullViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVEdgePullViewDelegate>& delegate) { delegate_ = delegate; }

  const pf::Ref<pf::ui::Label>& statusLabel() const { return statusLabel_; }
  const pf::Ref<pf::ui::Label>& lastUpdatedLabel() const { return lastUpdatedLabel_; }
  const pf::Ref<QVRingProgressView>& qvRingProgressView() const { return qvRingProgressView_; }
  const pf::Ref<pf::ui::Layer>& arrowImage() const { return arrowImage_; }
  const pf::Ref<pf::ui::ActivityIndicatorView>& activityView() const { return activityView_; }
  // The angle the arrow was last turned to (radians, from pointing up).
  double arrowAngle() const { return arrowAngle_; }
  std::optional<pf::Date> lastUpdateDate() const { return lastUpdateDate_; }
  void setLastUpdateDate(std::optional<pf::Date> date) { lastUpdateDate_ = date; }
  std::optional<pf::Date> currentUpdateDate() const { return currentUpdateDate_; }
  void setCurrentUpdateDate(std::optional<pf::Date> date) { currentUpdateDate_ = date; }

  void finishedLoading();
  void hideQVEdgePullViewIfNeed(bool hide);
  void refreshLastUpdatedDate();

  // The state texts.
  static pf::String statusText(int state);
  // The last-refresh line for the seconds from one date to the other (no
  // last date counts as none passed).
  static pf::String lastUpdatedText(std::optional<pf::Date> last, pf::Date current);
  // The ring's share of the threshold the band is pulled past its own
  // edge, from 0 to 1.
  double pullProgress() const;
  bool isPastThreshold() const;
  bool isInView() const;

 private:
  void setState(int state);
  void offsetChanged();
  void contentSizeChanged();
  void turnArrow(bool over);
  void dismiss();
  void cancelTimeout();

  pf::Weak<pf::ui::ScrollView> scrollView_;
  int position_ = QVEdgePullPositionTop;
  int state_ = -1;
  double threshold_ = kDefaultThreshold;
  double timeout_ = 0;
  bool isArrowRefresh_ = false;
  ActionHandler qvEdgePullViewActionHandler_;
  pf::Weak<QVEdgePullViewDelegate> delegate_;
  pf::Ref<pf::ui::Label> statusLabel_;
  pf::Ref<pf::ui::Label> lastUpdatedLabel_;
  pf::Ref<QVRingProgressView> qvRingProgressView_;
  pf::Ref<pf::ui::Layer> arrowImage_;
  pf::Ref<pf::ui::ActivityIndicatorView> activityView_;
  std::optional<pf::Date> lastUpdateDate_;
  std::optional<pf::Date> currentUpdateDate_;
  pf::Observation offsetObservation_;
  pf::Observation sizeObservation_;
  pf::MainLoop::TaskId timeoutTask_ = 0;
  double arrowAngle_ = 0;
};

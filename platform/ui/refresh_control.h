// pf::ui::RefreshControl: pull-to-refresh for a scroll view.
//
// Added to a scroll view (addSubview), it stands above the content. A drag
// that pulls the content down by kTriggerDistance or more below its resting
// place starts refreshing when the finger lifts: the spinner turns, the
// scroll view's top inset grows by the control's height so the content
// rests below it, and the control sends ValueChanged. endRefreshing gives
// the inset back. beginRefreshing (from code) sends nothing. Main thread
// only.
#pragma once

#include "platform/core/observation.h"
#include "platform/ui/control.h"
#include "platform/ui/indicators.h"

namespace pf::ui {

class ScrollView;

class RefreshControl : public Control {
 public:
  static constexpr double kHeight = 60;
  static constexpr double kTriggerDistance = 60;

  std::string className() const override { return "RefreshControl"; }
  bool initWithFrame(const Rect& frame) override;
  static Ref<RefreshControl> refreshControl() {
    return make<RefreshControl>(&RefreshControl::initWithFrame, makeRect(0, 0, 320, kHeight));
  }
  ~RefreshControl() override;

  bool isRefreshing() const { return refreshing_; }
  void beginRefreshing();
  void endRefreshing();

  void didMoveToSuperview() override;
  void layoutSubviews() override;

 private:
  ScrollView* scrollView() const;
  void scrolled();

  Ref<ActivityIndicatorView> spinner_;
  Observation offset_;
  bool refreshing_ = false;
  bool armed_ = false;
};

}  // namespace pf::ui

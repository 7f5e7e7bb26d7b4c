// QVBSLoadingProgressView: what the cloud shelf's rows lay over a cover while
// its book downloads: a dark veil with a small ring in its middle showing the
// percentage, or the pause picture while the download is paused. The rows
// make it hidden and drive it through its three operations. Main thread only.
#pragma once

#include <string>

#include "platform/ui/view.h"
#include "ui/qv_bs_circle_progress_view.h"

class QVBSLoadingProgressView : public pf::ui::View {
 public:
  static constexpr double kRingSide = 30;

  std::string className() const override { return "QVBSLoadingProgressView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBSLoadingProgressView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBSLoadingProgressView>(&QVBSLoadingProgressView::initWithFrame, frame);
  }

  void setCurrentProgress(float progress) { circleProgressView_->setProgress(progress); }
  void turnToPauseState() { circleProgressView_->turnToPauseState(); }
  void resumeDownloadState() { circleProgressView_->resumeOriginalState(); }
  // YES only while the ring is paused: a value arriving after the pause
  // counts as loading again, though the pause picture still shows.
  bool isPause() const {
    return circleProgressView_->currentLoadingState() == QVBSCircleProgressView::kLoadingPaused;
  }

  const pf::Ref<pf::ui::View>& backGroundView() const { return backGroundView_; }
  const pf::Ref<QVBSCircleProgressView>& circleProgressView() const { return circleProgressView_; }

 private:
  pf::Ref<pf::ui::View> backGroundView_;
  pf::Ref<QVBSCircleProgressView> circleProgressView_;
};

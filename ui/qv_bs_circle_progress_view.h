// QVBSCircleProgressView: a ring that fills clockwise from the top with a
// fraction, the percentage in its middle and a pause picture in place of the
// percentage while a download is paused. The cloud shelf's rows show it
// inside QVBSLoadingProgressView; the shelf's book cells show it bare, with
// its percentage off.
//
// Drawing, in the view's bounds of width W: a track ring of width
// lineWidth - 1 (0.5 when that is not above 0) round the centre at radius
// trackWidth / 2 + W / 2 - lineWidth, under an arc of width lineWidth (1 when
// it is 0) at radius W / 2 - arcWidth from the top to progress x 2 pi
// further on. A 30-point ring of line width 1 thus has a 0.5-point track at
// 14.25 and a 1-point arc at 14, their outer edges together.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/gfx/color.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class QVBSCircleProgressView : public pf::ui::View {
 public:
  enum LoadingState : int { kLoadingNotStarted = 0, kLoading = 1, kLoadingPaused = 2 };
  static constexpr const char* kPauseImageKey = "iPhone_BSCloud_loadingPause";

  std::string className() const override { return "QVBSCircleProgressView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBSCircleProgressView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBSCircleProgressView>(&QVBSCircleProgressView::initWithFrame, frame);
  }

  float progress() const { return progress_; }
  // Clamped to 0...1; the state becomes loading. Only a new value changes
  // the percentage and redraws.
  void setProgress(float progress);

  // Hides the percentage, shows the pause picture and goes back to 0.
  void turnToPauseState();
  // Shows the percentage again (still that of the last value) and hides the
  // pause picture.
  void resumeOriginalState();
  int currentLoadingState() const { return loadingState_; }

  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width);
  // Nil draws the arc light grey.
  const pf::Ref<pf::gfx::Color>& lineColor() const { return lineColor_; }
  void setLineColor(const pf::Ref<pf::gfx::Color>& color);
  // Nil stands for grey 200/255, which the next drawing stores.
  const pf::Ref<pf::gfx::Color>& pathwayColor() const { return pathwayColor_; }
  void setPathwayColor(const pf::Ref<pf::gfx::Color>& color);
  const pf::Ref<pf::gfx::Color>& textColor() const { return textColor_; }
  void setTextColor(const pf::Ref<pf::gfx::Color>& color);

  // NO keeps the percentage hidden whatever the state, for a ring that shows
  // its fraction alone.
  bool showsPercentage() const { return showsPercentage_; }
  void setShowsPercentage(bool shows);

  const pf::Ref<pf::ui::Label>& progressLabel() const { return progressLabel_; }
  const pf::Ref<pf::ui::ImageView>& pauseImageView() const { return pauseImageView_; }

  // One stroked circle or arc, in the view's bounds.
  struct Stroke {
    pf::Point center;
    double radius = 0;
    double width = 0;
    double startAngle = 0;
    double endAngle = 0;
  };
  // What the next drawing strokes: the track, then the progress arc.
  Stroke trackStroke() const;
  Stroke progressStroke() const;

  void drawRect(const pf::Rect& rect) override;

 private:
  void updateLabelVisibility();

  float progress_ = 0;
  int loadingState_ = kLoadingNotStarted;
  double lineWidth_ = 0;
  bool showsPercentage_ = true;
  bool textShown_ = true;  // by state: NO while paused
  pf::Ref<pf::gfx::Color> lineColor_;
  pf::Ref<pf::gfx::Color> pathwayColor_;
  pf::Ref<pf::gfx::Color> textColor_;
  pf::Ref<pf::ui::Label> progressLabel_;
  pf::Ref<pf::ui::ImageView> pauseImageView_;
};

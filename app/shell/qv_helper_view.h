// QVHelperView: the newcomer overlay a screen lays over itself to point at a
// feature. Pictures at given places on a clear or translucent background; a
// tap (anywhere, or only inside dismissRect) or its own timer takes it away,
// and the dismiss block runs once, whichever came first. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

class QVHelperView : public pf::ui::View {
 public:
  using DismissBlock = std::function<void()>;
  static constexpr double kFadeDuration = 0.2;
  static constexpr double kQuickFadeDuration = 0.001;
  static constexpr double kDefaultAutoDismissDelay = 5.0;

  std::string className() const override { return "QVHelperView"; }
  bool initWithImages_frames(const std::vector<pf::Ref<pf::gfx::Image>>& images,
                             const std::vector<pf::Rect>& frames);
  // One picture view per picture that has a rectangle: a list of rectangles
  // shorter than the pictures leaves the rest out rather than placing them
  // at rectangles that do not exist.
  bool initWithImages_frames_backgroundColor(const std::vector<pf::Ref<pf::gfx::Image>>& images,
                                             const std::vector<pf::Rect>& frames,
                                             const pf::Ref<pf::gfx::Color>& color);
  ~QVHelperView() override;

  void showInView(const pf::Ref<pf::ui::View>& view) { showInView_withDismissBlock(view, nullptr); }
  void showInView_withDismissBlock(const pf::Ref<pf::ui::View>& view, DismissBlock block);
  void dismiss() { dismiss(dismissAnimated_); }
  // Only the first dismissal counts; later ones (the timer after a tap, a
  // second call) do nothing.
  void dismiss(bool animated);

  // The overlay's own say on its tap: only while taps may dismiss, and only
  // inside dismissRect.
  bool gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;

  const std::vector<pf::Ref<pf::gfx::Image>>& images() const { return images_; }
  const std::vector<pf::Rect>& frames() const { return frames_; }
  // The picture views, in the order of the pictures shown.
  const std::vector<pf::Ref<pf::ui::ImageView>>& imageViews() const { return imageViews_; }
  bool dismissWhenTouchesEnded() const { return dismissWhenTouchesEnded_; }
  void setDismissWhenTouchesEnded(bool on) { dismissWhenTouchesEnded_ = on; }
  bool dismissAnimated() const { return dismissAnimated_; }
  void setDismissAnimated(bool on) { dismissAnimated_ = on; }
  bool autoDismiss() const { return autoDismiss_; }
  void setAutoDismiss(bool on) { autoDismiss_ = on; }
  double autoDismissDelay() const { return autoDismissDelay_; }
  void setAutoDismissDelay(double seconds) { autoDismissDelay_ = seconds; }
  pf::Rect dismissRect() const { return dismissRect_; }
  void setDismissRect(const pf::Rect& rect) { dismissRect_ = rect; }
  const DismissBlock& dismissBlock() const { return dismissBlock_; }
  void setDismissBlock(DismissBlock block) { dismissBlock_ = std::move(block); }
  const pf::Ref<pf::ui::TapGestureRecognizer>& tapRecognizer() const { return tap_; }

 private:
  void handleTap(pf::ui::TapGestureRecognizer* tap);

  std::vector<pf::Ref<pf::gfx::Image>> images_;
  std::vector<pf::Rect> frames_;
  std::vector<pf::Ref<pf::ui::ImageView>> imageViews_;
  bool dismissWhenTouchesEnded_ = true;
  bool dismissAnimated_ = true;
  bool autoDismiss_ = true;
  double autoDismissDelay_ = kDefaultAutoDismissDelay;
  pf::Rect dismissRect_;
  DismissBlock dismissBlock_;
  pf::Ref<pf::ui::TapGestureRecognizer> tap_;
  bool dismissing_ = false;
};

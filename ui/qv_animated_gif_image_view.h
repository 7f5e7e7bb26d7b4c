// QVAnimatedGIFImageView: an image view that plays a QVAnimatedGIFImage.
//
// Frames advance on the display link, each shown for its delay; time spent
// beyond a delay carries over to the next frame, and a refresh that comes
// late may skip frames. While the frame due is not decoded yet, time stands
// still. The view animates exactly while it has an animated image, a window
// and a superview; after the image's last loop it rests on the last frame
// and tells its delegate. The link reaches the view only through a weak
// proxy, so a playing view still goes when its owners let it go.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/ui/display_link.h"
#include "platform/ui/image_view.h"
#include "ui/qv_animated_gif_image.h"
#include "ui/qv_weak_target_proxy.h"

class QVAnimatedGIFImageViewDelegate {
 public:
  virtual ~QVAnimatedGIFImageViewDelegate() = default;
  // The last loop has played.
  virtual void animatedImageViewFinishedAnimated() {}
};

class QVAnimatedGIFImageView : public pf::ui::ImageView {
 public:
  // The loop countdown of an image that plays without end.
  static constexpr uint32_t kEndlessLoops = std::numeric_limits<uint32_t>::max();

  ~QVAnimatedGIFImageView() override;
  std::string className() const override { return "QVAnimatedGIFImageView"; }
  static pf::Ref<QVAnimatedGIFImageView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVAnimatedGIFImageView>(&QVAnimatedGIFImageView::initWithFrame, frame);
  }

  const pf::Ref<QVAnimatedGIFImage>& animatedImage() const { return animatedImage_; }
  // Shows the image's poster and starts over from its first frame.
  void setAnimatedImage(const pf::Ref<QVAnimatedGIFImage>& image);
  pf::Weak<QVAnimatedGIFImageViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVAnimatedGIFImageViewDelegate>& delegate) { delegate_ = delegate; }

  // The frame shown while an animated image is set; the plain image otherwise.
  const pf::Ref<pf::gfx::Image>& image() const override;
  // A plain picture replaces the animated image.
  void setImage(const pf::Ref<pf::gfx::Image>& image) override;
  void startAnimating() override;
  void stopAnimating() override;
  bool isAnimating() const override;

  const pf::Ref<pf::gfx::Image>& currentFrame() const { return currentFrame_; }
  size_t currentFrameIndex() const { return currentFrameIndex_; }
  uint32_t loopCountdown() const { return loopCountdown_; }
  double accumulator() const { return accumulator_; }
  bool shouldAnimate() const { return shouldAnimate_; }
  const pf::Ref<pf::ui::DisplayLink>& displayLink() const { return displayLink_; }

  void didMoveToSuperview() override;
  void didMoveToWindow() override;
  // The layer shows the current frame.
  void displayLayer(pf::ui::Layer& layer);
  void displayDidRefresh(pf::ui::DisplayLink* link);

 private:
  void updateShouldAnimate();
  void startOrStop();
  void redisplay();

  pf::Ref<QVAnimatedGIFImage> animatedImage_;
  pf::Ref<pf::gfx::Image> currentFrame_;
  size_t currentFrameIndex_ = 0;
  uint32_t loopCountdown_ = 0;
  double accumulator_ = 0;
  pf::Ref<pf::ui::DisplayLink> displayLink_;
  // The link's target: the link holds its target weakly, so the view keeps
  // the proxy, and the proxy reaches the view weakly.
  pf::Ref<QVWeakTargetProxy> linkProxy_;
  bool shouldAnimate_ = false;
  bool needsDisplayWhenImageBecomesAvailable_ = false;
  pf::Weak<QVAnimatedGIFImageViewDelegate> delegate_;
};

// pf::ui::ImageView: a view showing a picture, placed by its content mode, or
// a sequence of pictures played on the main loop's clock.
//
// The picture is the layer's contents: showing it costs no drawing of the
// view's own. animationImages play in order, each for animationDuration
// divided by their number (a thirtieth of a second each when the duration
// is 0), animationRepeatCount times (0: until stopped); the plain image
// shows again when they stop. Main thread only.
#pragma once

#include <vector>

#include "platform/runtime/main_loop.h"
#include "platform/ui/view.h"

namespace pf::ui {

class ImageView : public View {
 public:
  std::string className() const override { return "ImageView"; }
  bool initWithFrame(const Rect& frame) override;
  // Framed at the origin with the picture's size.
  bool initWithImage(const Ref<gfx::Image>& image);
  static Ref<ImageView> imageViewWithImage(const Ref<gfx::Image>& image) {
    return make<ImageView>(&ImageView::initWithImage, image);
  }
  ~ImageView() override;

  // Virtual so that a view playing its own frames can answer the frame it
  // shows. setImage announces the key "image" to observers.
  virtual const Ref<gfx::Image>& image() const { return image_; }
  virtual void setImage(const Ref<gfx::Image>& image);

  const std::vector<Ref<gfx::Image>>& animationImages() const { return animationImages_; }
  void setAnimationImages(const std::vector<Ref<gfx::Image>>& images);
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double seconds);
  int animationRepeatCount() const { return animationRepeatCount_; }
  void setAnimationRepeatCount(int count);
  virtual void startAnimating();
  virtual void stopAnimating();
  virtual bool isAnimating() const { return animating_; }
  // The picture shown now (a frame of the animation while it plays).
  Ref<gfx::Image> displayedImage() const { return layer()->contents(); }

  // The picture's size; the current size without one.
  Size sizeThatFits(Size size) const override;

 private:
  void showFrame(size_t index);
  void scheduleNextFrame();
  double frameSeconds() const;

  Ref<gfx::Image> image_;
  std::vector<Ref<gfx::Image>> animationImages_;
  double animationDuration_ = 0;
  int animationRepeatCount_ = 0;
  bool animating_ = false;
  size_t frame_ = 0;
  int cyclesDone_ = 0;
  MainLoop::TaskId nextFrame_ = 0;
};

}  // namespace pf::ui

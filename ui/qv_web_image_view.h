// QVWebImageView: a picture loaded from a web address (covers, avatars).
//
// A picture the image cache already has (in memory, or on disk from an
// earlier launch) shows at once; otherwise the default picture shows while
// the cache downloads it, and the picture replaces it when it arrives, unless
// another address was set meanwhile. With `widthRadioHeight` set, a picture
// whose shape strays from it by more than 0.05 is cropped around its centre
// to that shape at the next layout pass. Main thread only.
#pragma once

#include <string>

#include "platform/core/observation.h"
#include "platform/gfx/image.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"

class QVWebImageView : public pf::ui::Control {
 public:
  // Shapes closer than this to the expected one are shown as they are.
  static constexpr double kRatioTolerance = 0.05;

  ~QVWebImageView() override;
  std::string className() const override { return "QVWebImageView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVWebImageView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVWebImageView>(&QVWebImageView::initWithFrame, frame);
  }

  // A text that is no absolute address shows the default picture.
  void setImageURLString_withDefaultImage(const std::string& url,
                                          const pf::Ref<pf::gfx::Image>& defaultImage);

  const pf::Ref<pf::ui::ImageView>& imageView() const { return imageView_; }
  const pf::Ref<pf::gfx::Image>& image() const { return imageView_->image(); }
  void setImage(const pf::Ref<pf::gfx::Image>& image) { imageView_->setImage(image); }
  // Expected width divided by height; 0 shows any shape.
  double widthRadioHeight() const { return widthRadioHeight_; }
  void setWidthRadioHeight(double ratio) { widthRadioHeight_ = ratio; }
  // Set only while the view replaces its own picture with the cropped one.
  bool isClipping() const { return isClipping_; }
  void setIsClipping(bool clipping) { isClipping_ = clipping; }
  bool scaleInRect() const { return scaleInRect_; }
  void setScaleInRect(bool scale) { scaleInRect_ = scale; }

  void layoutSubviews() override;

 private:
  void imageDidChange();

  pf::Ref<pf::ui::ImageView> imageView_;
  pf::Observation imageObservation_;
  double widthRadioHeight_ = 0;
  bool isClipping_ = false;
  bool scaleInRect_ = false;
  // The address whose download may still replace the picture.
  std::string loadingURL_;
};

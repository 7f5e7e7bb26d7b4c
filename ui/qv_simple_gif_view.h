// QVSimpleGIFView: the loading picture of a screen — the frames of a GIF
// played at 30 a second, a message drawn over the lower part of the picture,
// and a clear mask laid across the rest of the superview that swallows the
// touches meant for the screen below. Hidden until startAnimating.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/image_view.h"
#include "platform/ui/view.h"
#include "ui/qv_label.h"

class QVSimpleGIFView : public pf::ui::View {
 public:
  ~QVSimpleGIFView() override;
  std::string className() const override { return "QVSimpleGIFView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVSimpleGIFView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVSimpleGIFView>(&QVSimpleGIFView::initWithFrame, frame);
  }

  // Decodes the file's first frame on this thread, and its other frames on
  // a background queue: they replace the first as the animation's frames on
  // a later turn of the main loop. The path loaded last is not read again; a
  // missing or undecodable file leaves no frames and a zero imageSize.
  void setGIFPath(const std::string& path);
  const std::optional<std::string>& innerGIFPath() const { return innerGIFPath_; }
  void setMessage(const pf::String& message) { label_->setText(message); }

  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return imageView_->isAnimating(); }
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double seconds);

  // The picture's size in points.
  pf::Size imageSize() const { return imageSize_; }
  const pf::Ref<pf::ui::ImageView>& imageView() const { return imageView_; }
  const pf::Ref<QVLabel>& label() const { return label_; }
  const pf::Ref<pf::ui::View>& maskView() const { return maskView_; }

  // 0: the view fills its superview; otherwise the view's top.
  double offsetTop() const { return offsetTop_; }
  void setOffsetTop(double offset) { offsetTop_ = offset; }
  // 0: the message's own place; otherwise its distance above the picture's
  // bottom.
  double textOffsetTop() const { return textOffsetTop_; }
  void setTextOffsetTop(double offset) { textOffsetTop_ = offset; }
  double textOffsetLeft() const { return textOffsetLeft_; }
  void setTextOffsetLeft(double offset) { textOffsetLeft_ = offset; }
  double textOffsetRight() const { return textOffsetRight_; }
  void setTextOffsetRight(double offset) { textOffsetRight_ = offset; }

  void layoutSubviews() override;
  void willMoveToSuperview(pf::ui::View* newSuperview) override;
  void didMoveToSuperview() override;

 private:
  pf::Ref<pf::ui::ImageView> imageView_;
  pf::Ref<QVLabel> label_;
  pf::Ref<pf::ui::View> maskView_;
  pf::Size imageSize_;
  double animationDuration_ = 0;
  std::optional<std::string> innerGIFPath_;
  // Counts the paths set: frames decoded for an earlier one are dropped.
  uint64_t framesAsked_ = 0;
  double offsetTop_ = 0;
  double textOffsetTop_ = 0;
  double textOffsetLeft_ = 15;
  double textOffsetRight_ = 15;
};

// FanAnimationLayer: the layer of a view that draws a pie ("fan") of a
// progress. A change of `progress` redraws the view, and so does every frame
// of an animation of it; with usingBasicAnimation a change animates over one
// second from the value shown at that moment. The view draws with
// presentationLayer()'s progress while the layer is being presented.
//
//   class TraceView : public pf::ui::View {
//     pf::Ref<pf::ui::Layer> makeLayer() const override { return FanAnimationLayer::layer(); }
//     void drawRect(const pf::Rect&) override;  // reads the layer's progress()
//   };
//
// Main thread only.
#pragma once

#include "platform/ui/layer.h"

class FanAnimationLayer : public pf::ui::Layer {
 public:
  static constexpr const char* kProgressKey = "progress";
  static constexpr double kAnimationDuration = 1.0;

  static pf::Ref<FanAnimationLayer> layer() { return pf::make<FanAnimationLayer>(); }
  std::string className() const override { return "FanAnimationLayer"; }

  // Kept among the layer's keyed values, so animations can run on it.
  double progress() const;
  void setProgress(double progress);
  bool usingBasicAnimation() const { return usingBasicAnimation_; }
  void setUsingBasicAnimation(bool on) { usingBasicAnimation_ = on; }
  unsigned AnimationCircleFanState() const { return animationCircleFanState_; }
  void setAnimationCircleFanState(unsigned state) { animationCircleFanState_ = state; }

  bool needsDisplayForKey(std::string_view key) const override;
  void initWithLayer(const pf::ui::Layer& layer) override;
  pf::Ref<pf::ui::Animation> actionForKey(std::string_view key) override;

 protected:
  pf::Ref<pf::ui::Layer> makeEmptyCopy() const override { return layer(); }

 private:
  bool usingBasicAnimation_ = false;
  unsigned animationCircleFanState_ = 0;
};

#include "ui/fan_animation_layer.h"

#include "platform/ui/animation.h"

double FanAnimationLayer::progress() const {
  const pf::Value v = valueForKey(kProgressKey);
  return v.isNumber() ? v.doubleValue() : 0;
}

void FanAnimationLayer::setProgress(double progress) { setValue_forKey(pf::Value(progress), kProgressKey); }

bool FanAnimationLayer::needsDisplayForKey(std::string_view key) const {
  return key == kProgressKey || Layer::needsDisplayForKey(key);
}

void FanAnimationLayer::initWithLayer(const pf::ui::Layer& layer) {
  Layer::initWithLayer(layer);  // takes the keyed progress over
  if (const auto* fan = dynamic_cast<const FanAnimationLayer*>(&layer)) {
    usingBasicAnimation_ = fan->usingBasicAnimation_;
  }
}

pf::Ref<pf::ui::Animation> FanAnimationLayer::actionForKey(std::string_view key) {
  if (usingBasicAnimation_ && key == kProgressKey) {
    // No from value: the layer starts it at the value presented now, so a
    // change in the middle of an animation carries on from where it shows.
    auto animation = pf::ui::BasicAnimation::animationWithKeyPath(kProgressKey);
    animation->setDuration(kAnimationDuration);
    return animation;
  }
  return Layer::actionForKey(key);
}

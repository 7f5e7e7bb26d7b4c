// QVBookReviewsControllerManager: shows a screen's pages, one at a time, in
// a container view and slides between them. The reviews home (hot,
// celebrity and "mine") and the person page (published, replied, praised)
// each own one and drive it from their tab bar.
//
// Pages are numbered; a page with a higher number than the one in front
// slides in from the right over it, one with a lower number is uncovered by
// sliding every page above it out to the right. The pages stacked in the
// container are kept in `controllerPath`, bottom first and in increasing
// order; a page that is not stacked yet when a lower one is asked for is put
// in its place in that order, under the pages that then slide away.
//
// The owner makes each page, adds it as its child and hands it over, the
// same object each time for the same number; the manager keeps the last
// page given for each number and only places their views. Views of pages
// that slid away stay in the container, just off its right edge.
//
// A push that arrives while a slide still runs first ends that slide where
// it was going (frames and shadows as after its last frame), then starts its
// own, so quick taps on the tab bar never leave a page half way or shaded.
//
// Main thread only; slides run on the main loop's clock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/gfx/color.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

class QVBookReviewsControllerManager : public pf::Object {
 public:
  static constexpr double kSlideSeconds = 0.3;
  // The shadow a moving page casts.
  static constexpr double kShadowOpacity = 0.7;
  static constexpr pf::Size kShadowOffset{-2, 10};

  std::string className() const override { return "QVBookReviewsControllerManager"; }
  // Turns the container's clipping off, so a page sliding in shows beside
  // it; false without a container.
  bool initWithContainer(const pf::Ref<pf::ui::View>& containerView);

  // Shows the page for `index`: at once when it is the first page, sliding
  // as above otherwise, nothing more when it is already in front. Nil is
  // refused with a log line.
  void pushController_withIndex(const pf::Ref<pf::ui::ViewController>& controller, uint32_t index);

  const pf::Ref<pf::ui::View>& containerView() const { return containerView_; }
  void setContainerView(const pf::Ref<pf::ui::View>& view) { containerView_ = view; }
  // The page last given for each number.
  const std::map<uint32_t, pf::Ref<pf::ui::ViewController>>& controllers() const {
    return controllers_;
  }
  // The numbers of the stacked pages, bottom first; the last is in front.
  const std::vector<uint32_t>& controllerPath() const { return controllerPath_; }
  // 45/255 grey at 0.3 alpha unless set.
  const pf::Ref<pf::gfx::Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(const pf::Ref<pf::gfx::Color>& color) { shadowColor_ = color; }
  // Whether a slide is running.
  bool isSliding() const { return !sliding_.empty(); }

 private:
  void slideIn(const pf::Ref<pf::ui::View>& view, uint32_t index);
  void slideBackTo(const pf::Ref<pf::ui::View>& view, uint32_t index);
  // Ends the running slide at its end frames, without shadows.
  void endSlide();
  void castShadow(pf::ui::View& view) const;
  static void clearShadow(pf::ui::View& view);
  pf::Rect shownFrame() const;
  pf::Rect offFrame() const;

  pf::Ref<pf::ui::View> containerView_;
  std::map<uint32_t, pf::Ref<pf::ui::ViewController>> controllers_;
  std::vector<uint32_t> controllerPath_;
  pf::Ref<pf::gfx::Color> shadowColor_;
  // The views of the running slide, and its number: a slide's completion
  // that is not the latest's changes nothing.
  std::vector<pf::Ref<pf::ui::View>> sliding_;
  uint64_t slideNumber_ = 0;
};

// The community's white cards, drawn in code.
//
// QVBookReviewsCardView: a card with rounded corners, an optional arrow on
// its left (1), top (2) or bottom (3) edge, a border and an optional soft
// shadow. The card stays `iShadowOffset` inside the view on each side, room
// the shadow shows in when there is a shadow colour. The arrow's centre sits
// `iOffset` along its edge (from the top for 1, from the left for 2 and 3);
// an offset too close to a corner is moved clear of it and stored back, and
// a card too short for the arrow and its corners is drawn without one.
//
// QVBookReviewsCardFragment: one horizontal slice of a card spread over
// several table rows (top, middle, bottom or whole), so that the rows read
// as one card.
//
// Both have a clear background and ignore touches. Setting a property does
// not redraw: the owner asks for that. Main thread only.
#pragma once

#include <string>

#include "platform/core/geometry.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/color.h"
#include "platform/ui/view.h"

class QVBookReviewsCardView : public pf::ui::View {
 public:
  enum Arrow : unsigned { kArrowNone = 0, kArrowLeft = 1, kArrowTop = 2, kArrowBottom = 3 };

  std::string className() const override { return "QVBookReviewsCardView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsCardView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewsCardView>(&QVBookReviewsCardView::initWithFrame, frame);
  }

  float iCornerRadius() const { return iCornerRadius_; }
  void setICornerRadius(float radius) { iCornerRadius_ = radius; }
  const pf::EdgeInsets& iShadowOffset() const { return iShadowOffset_; }
  void setIShadowOffset(const pf::EdgeInsets& insets) { iShadowOffset_ = insets; }
  const pf::Ref<pf::gfx::Color>& iFillColor() const { return iFillColor_; }
  void setIFillColor(pf::Ref<pf::gfx::Color> color) { iFillColor_ = std::move(color); }
  const pf::Ref<pf::gfx::Color>& iBorderColor() const { return iBorderColor_; }
  void setIBorderColor(pf::Ref<pf::gfx::Color> color) { iBorderColor_ = std::move(color); }
  const pf::Ref<pf::gfx::Color>& iShadowColor() const { return iShadowColor_; }
  void setIShadowColor(pf::Ref<pf::gfx::Color> color) { iShadowColor_ = std::move(color); }
  unsigned iArrow() const { return iArrow_; }
  void setIArrow(unsigned arrow) { iArrow_ = arrow; }
  float iOffset() const { return iOffset_; }
  void setIOffset(float offset) { iOffset_ = offset; }
  float iArrowHeight() const { return iArrowHeight_; }
  void setIArrowHeight(float height) { iArrowHeight_ = height; }
  float iArrowWidth() const { return iArrowWidth_; }
  void setIArrowWidth(float width) { iArrowWidth_ = width; }
  float iBorderWidth() const { return iBorderWidth_; }
  void setIBorderWidth(float width) { iBorderWidth_ = width; }

  // The view's rectangle less `iShadowOffset`: where the card is drawn.
  pf::Rect cardRectForRect(const pf::Rect& rect) const;
  // The card's outline for the card rectangle `r`: the arrow outline, or
  // the rounded rectangle without an arrow (or without room for it). Moves
  // an arrow's offset clear of the corners and stores it in `iOffset`.
  pf::Ref<pf::gfx::BezierPath> outlineForCardRect(const pf::Rect& r);
  // Fills and strokes the outline, after a shadow pass when there is a
  // shadow colour.
  void drawRect(const pf::Rect& rect) override;

 private:
  float iCornerRadius_ = 4;
  pf::EdgeInsets iShadowOffset_;
  pf::Ref<pf::gfx::Color> iFillColor_;
  pf::Ref<pf::gfx::Color> iBorderColor_;
  pf::Ref<pf::gfx::Color> iShadowColor_;
  unsigned iArrow_ = kArrowNone;
  float iOffset_ = 0;
  float iArrowHeight_ = 8;
  float iArrowWidth_ = 12;
  float iBorderWidth_ = 0.5;
};

class QVBookReviewsCardFragment : public pf::ui::View {
 public:
  enum Position : unsigned { kTop = 0, kMiddle = 1, kBottom = 2, kWhole = 3 };

  std::string className() const override { return "QVBookReviewsCardFragment"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsCardFragment> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewsCardFragment>(&QVBookReviewsCardFragment::initWithFrame, frame);
  }

  // Any position other than the four draws as a middle slice.
  unsigned iFragmentPosition() const { return iFragmentPosition_; }
  void setIFragmentPosition(unsigned position) { iFragmentPosition_ = position; }
  const pf::Ref<pf::gfx::Color>& iFillColor() const { return iFillColor_; }
  void setIFillColor(pf::Ref<pf::gfx::Color> color) { iFillColor_ = std::move(color); }
  float iRadius() const { return iRadius_; }
  void setIRadius(float radius) { iRadius_ = radius; }

  // The slice's outline for `r`: the top slice rounds its upper corners,
  // the bottom slice its lower ones, the whole card all four.
  pf::Ref<pf::gfx::BezierPath> outlineForRect(const pf::Rect& r) const;
  void drawRect(const pf::Rect& rect) override;

 private:
  unsigned iFragmentPosition_ = kMiddle;
  pf::Ref<pf::gfx::Color> iFillColor_;
  float iRadius_ = 6;
};

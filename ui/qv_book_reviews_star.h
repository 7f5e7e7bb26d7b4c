// QVBookReviewsStar: a row of stars showing a rating in tenths (the whole
// stars filled, the next one filled in part) and, with touching on, setting
// a whole-star rating by a tap or a drag. The review form uses it for input;
// the book card and the store's book detail only show a rating with it.
//
// Setting the rating does not lay the view out (a caller changing it from
// outside lays the view out itself); a touch lays it out at once. Main
// thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/gfx/image.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

class QVBookReviewsStar : public pf::ui::View, public pf::ui::GestureRecognizerDelegate {
 public:
  // The colour of the partly filled star.
  static constexpr const char* kPartialColor = "#ff5a55";

  std::string className() const override { return "QVBookReviewsStar"; }
  // Five 12 x 12 stars 1 point apart, left aligned, rating 0, touch off.
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsStar> starWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewsStar>(&QVBookReviewsStar::initWithFrame, frame);
  }

  unsigned iMaxStarCount() const { return iMaxStarCount_; }
  // Appends star views up to `count` or removes the last ones, then asks for
  // layout.
  void setIMaxStarCount(unsigned count);
  float iCurrentStarCount() const { return iCurrentStarCount_; }
  // Stores the rating, at most the maximum; no layout.
  void setICurrentStarCount(float count);
  float iMinStarCount() const { return iMinStarCount_; }
  void setIMinStarCount(float count) { iMinStarCount_ = count; }

  const pf::Ref<pf::gfx::Image>& iDefaultImage() const { return iDefaultImage_; }
  void setIDefaultImage(const pf::Ref<pf::gfx::Image>& image) { iDefaultImage_ = image; }
  const pf::Ref<pf::gfx::Image>& iSelectedImage() const { return iSelectedImage_; }
  void setISelectedImage(const pf::Ref<pf::gfx::Image>& image) { iSelectedImage_ = image; }
  const pf::Ref<pf::gfx::Image>& iMaskDefaultImage() const { return iMaskDefaultImage_; }
  void setIMaskDefaultImage(const pf::Ref<pf::gfx::Image>& image) { iMaskDefaultImage_ = image; }
  pf::Size iStarSize() const { return iStarSize_; }
  void setIStarSize(pf::Size size) { iStarSize_ = size; }
  double iColumnSpace() const { return iColumnSpace_; }
  void setIColumnSpace(double space) { iColumnSpace_ = space; }
  // 0 left, 1 centred, 2 right.
  unsigned iAlignment() const { return iAlignment_; }
  void setIAlignment(unsigned alignment) { iAlignment_ = alignment; }

  bool canTouch() const { return canTouch_; }
  // On: the tap and pan recognizers (made the first time) are attached; off:
  // both are detached.
  void setCanTouch(bool on);
  const pf::Ref<pf::ui::PanGestureRecognizer>& panGesture() const { return panGesture_; }
  const pf::Ref<pf::ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }

  const std::vector<pf::Ref<pf::ui::ImageView>>& stars() const { return stars_; }
  // The partly filled star, above the star views.
  const pf::Ref<pf::ui::ImageView>& radiotStarImageView() const { return radiotStarImageView_; }

  // The rating a touch at `x` (the view's coordinates) sets: a star counts
  // once the touch is past three tenths of its pitch; kept between the
  // minimum (whole) and the maximum.
  float starCountAtX(double x) const;
  // Sets the rating from a touch at `x` and lays the view out.
  void touchAtX(double x);

  void layoutSubviews() override;

  void tapAction(pf::ui::TapGestureRecognizer* tap);
  void panAction(pf::ui::PanGestureRecognizer* pan);
  // As their delegate the view lets both recognizers begin (the default) and
  // work alongside any other recognizer.
  std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) override {
    return true;
  }

 private:
  // Where the first star starts for the view's width.
  double startX() const;

  unsigned iMaxStarCount_ = 0;
  float iCurrentStarCount_ = 0;
  float iMinStarCount_ = 0;
  pf::Ref<pf::gfx::Image> iDefaultImage_;
  pf::Ref<pf::gfx::Image> iSelectedImage_;
  pf::Ref<pf::gfx::Image> iMaskDefaultImage_;
  pf::Size iStarSize_{12, 12};
  double iColumnSpace_ = 1;
  unsigned iAlignment_ = 0;
  bool canTouch_ = false;
  std::vector<pf::Ref<pf::ui::ImageView>> stars_;
  pf::Ref<pf::ui::ImageView> radiotStarImageView_;
  pf::Ref<pf::ui::PanGestureRecognizer> panGesture_;
  pf::Ref<pf::ui::TapGestureRecognizer> tapGesture_;
};

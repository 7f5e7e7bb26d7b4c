// QVBookReviewDetailToolView: the dark bar at the bottom of a review's detail
// page with three buttons: a quick reply field (0), share (1) and praise (2).
// The bar decides nothing: the delegate is asked before any tap counts, and
// told what to do. A praise that is not yet done first plays a pop of a large
// praise icon over the button (grow 1.3 times in 0.3 seconds, back in 0.3);
// only a pop that runs to its end asks for the praise. The icon stays until
// the detail sets the praise button's picture with the result. Main thread
// only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

class QVBookReviewDetailToolView;

// Every message is optional: one a delegate does not override is not sent;
// the question answers nullopt then, which counts as no.
class QVBookReviewDetailToolViewDelegate {
 public:
  virtual ~QVBookReviewDetailToolViewDelegate() = default;
  // May a tap on button `button` act?
  virtual std::optional<bool> bookReviewDetailCanOperate_WithButton(
      QVBookReviewDetailToolView& view, unsigned button) {
    return std::nullopt;
  }
  // Do what button `button` stands for.
  virtual void bookReviewDetailToolView_withButton(QVBookReviewDetailToolView& view,
                                                   unsigned button) {}
  // The praise button was tapped on a review that is praised already.
  virtual void bookReviewDetailToolViewHasOperation_withButton(QVBookReviewDetailToolView& view,
                                                               unsigned button) {}
};

class QVBookReviewDetailToolView : public pf::ui::View {
 public:
  enum Button : unsigned { kButtonReply = 0, kButtonShare = 1, kButtonPraise = 2 };
  static constexpr double kPopScale = 1.3;
  static constexpr double kPopDuration = 0.3;

  std::string className() const override { return "QVBookReviewDetailToolView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewDetailToolView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewDetailToolView>(&QVBookReviewDetailToolView::initWithFrame, frame);
  }

  pf::Weak<QVBookReviewDetailToolViewDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVBookReviewDetailToolViewDelegate>& delegate) {
    iDelegate_ = delegate;
  }

  // The button's normal picture; for the praise button the pop's icon goes
  // too. A number without a button is ignored.
  void setImage_withButton(const pf::Ref<pf::gfx::Image>& image, unsigned button);
  // Whether the button's action is done already (the praise of a review the
  // user praised before).
  void setButton_animation(unsigned button, bool done);
  bool isButtonDone(unsigned button) const;

  // Buttons span the bar's height at their fixed columns.
  void layoutSubviews() override;
  void inner_ButtonAction(pf::ui::Control* sender);

  const std::map<unsigned, pf::Ref<pf::ui::Button>>& buttons() const { return buttons_; }
  const pf::Ref<pf::ui::ImageView>& praiseImageView() const { return praiseImageView_; }

 private:
  void playPraiseAnimation();

  pf::Weak<QVBookReviewDetailToolViewDelegate> iDelegate_;
  std::map<unsigned, pf::Ref<pf::ui::Button>> buttons_;
  pf::Ref<pf::ui::ImageView> praiseImageView_;
  std::map<unsigned, bool> animations_;
};

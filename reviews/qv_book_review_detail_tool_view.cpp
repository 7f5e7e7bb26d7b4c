/*
 * Builds a bar of buttons from one table and turns their taps into delegate calls. initWithFrame
 * fills buttons_ under the table's numbers; layoutSubviews and the praise code look buttons up
 * there, so the map must be filled before they run. Taps arrive in inner_ButtonAction, which asks
 * the delegate first and then reports at once or, for a praise not marked done in animations_,
 * goes through playPraiseAnimation. setImage_withButton puts the praise icon away again.
 */
#include "reviews/qv_book_review_detail_tool_view.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/gfx/affine_transform.h"
#include "platform/gfx/color.h"
#include "ui/qv_text_colors.h"

using pf::makeRect;
using pf::Rect;
namespace ui = pf::ui;

namespace {

// The number serves as map key, as tag and as the value the delegate gets. Each x follows from the
// row before: 10 + 223 + 5 = 238 and 238 + 36 + 5 = 279.
struct ButtonSpec {
  unsigned number;
  const char* image;
  double x;
  double width;
};
// From x 10, five points after the reply field and after share.
constexpr ButtonSpec kButtons[] = {
    {QVBookReviewDetailToolView::kButtonReply, "BR_WRITE_COMMENT", 10, 223},
    {QVBookReviewDetailToolView::kButtonShare, "BR_SHARE", 238, 36},
    {QVBookReviewDetailToolView::kButtonPraise, "BR_UNPRAISE_WHITE", 279, 36},
};

}  // namespace

bool QVBookReviewDetailToolView::initWithFrame(const Rect& frame) {
  if (!View::initWithFrame(frame))
    return false;
  const auto titleColor = pf::gfx::Color::colorWithHex(kQVSecondaryTextOnDarkHex);
  for (const ButtonSpec& spec : kButtons) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setTag(spec.number);
    button->setImage_forState(QVUtility::imageNamed(spec.image), ui::ControlStateNormal);
    button->setTitleColor_forState(titleColor, ui::ControlStateNormal);
    button->addTarget_action_forControlEvents(
        self(), ui::Action(&QVBookReviewDetailToolView::inner_ButtonAction),
        ui::ControlEventTouchUpInside);
    buttons_[spec.number] = button;
    addSubview(button);
  }
  // The field's picture fills the button; its title is drawn over the
  // picture's left part.
  const auto& reply = buttons_.at(kButtonReply);
  reply->setTitle_forState("快速回复", ui::ControlStateNormal);
  reply->titleLabel()->setFont(QVFont::systemFontOfSize(14));
  reply->setTitleEdgeInsets(pf::EdgeInsets{0, -340, 0, 0});
  // Our buttons centre the picture together with the title's width; moving
  // the picture's area right by that width starts the field at the button's
  // left edge, where the title's inset expects it.
  reply->setImageEdgeInsets(pf::EdgeInsets{
      0, QVSingleLineTextSize(pf::String("快速回复"), reply->titleLabel()->font()).width, 0, 0});

  setBackgroundColor(
      pf::gfx::Color::colorWithRed_green_blue_alpha(26 / 255.0, 26 / 255.0, 26 / 255.0, 0.94));
  praiseImageView_ = ui::ImageView::imageViewWithImage(QVUtility::imageNamed("BR_PRAISE_BIG"));
  // An empty frame keeps the icon out of sight until a pop gives it one. Added after the buttons,
  // it lies above them.
  praiseImageView_->setFrame(Rect{});
  addSubview(praiseImageView_);
  return true;
}

void QVBookReviewDetailToolView::layoutSubviews() {
  View::layoutSubviews();
  const double height = bounds().height();
  for (const ButtonSpec& spec : kButtons)
    buttons_.at(spec.number)->setFrame(makeRect(spec.x, 0, spec.width, height));
}

void QVBookReviewDetailToolView::setImage_withButton(const pf::Ref<pf::gfx::Image>& image,
                                                     unsigned button) {
  auto found = buttons_.find(button);
  if (found == buttons_.end())
    return;
  found->second->setImage_forState(image, ui::ControlStateNormal);
  found->second->setNeedsLayout();
  if (button == kButtonPraise) {
    // Identity comes first, because a frame set on a scaled view is read through its scale.
    praiseImageView_->setTransform(pf::gfx::AffineTransform::identity());
    praiseImageView_->setFrame(Rect{});
  }
}

void QVBookReviewDetailToolView::setButton_animation(unsigned button, bool done) {
  animations_[button] = done;
}

bool QVBookReviewDetailToolView::isButtonDone(unsigned button) const {
  auto found = animations_.find(button);
  // A button that was never marked counts as not done, and asking adds no entry.
  return found != animations_.end() && found->second;
}

void QVBookReviewDetailToolView::inner_ButtonAction(ui::Control* sender) {
  auto* button = dynamic_cast<ui::Button*>(sender);
  if (button == nullptr)
    return;
  const auto n = static_cast<unsigned>(button->tag());
  auto delegate = iDelegate_.lock();
  // A missing delegate, a missing answer and a plain no all end the tap here.
  if (!delegate || !delegate->bookReviewDetailCanOperate_WithButton(*this, n).value_or(false))
    return;
  if (n != kButtonPraise) {
    delegate->bookReviewDetailToolView_withButton(*this, n);
  } else if (isButtonDone(kButtonPraise)) {
    delegate->bookReviewDetailToolViewHasOperation_withButton(*this, kButtonPraise);
  } else {
    playPraiseAnimation();
  }
}

void QVBookReviewDetailToolView::playPraiseAnimation() {
  const auto& icon = buttons_.at(kButtonPraise)->imageView();
  praiseImageView_->setTransform(pf::gfx::AffineTransform::identity());
  // The button's icon has the button's coordinates while the pop's icon is a child of the bar, so
  // the rectangle is converted before it is used as a frame.
  praiseImageView_->setFrame(icon->convertRect_toView(icon->bounds(), this));
  bringSubviewToFront(praiseImageView_);

  // The animation blocks hold the bar weakly, so a running pop does not keep it alive; each block
  // locks it again before use.
  pf::Weak<QVBookReviewDetailToolView> weak = self<QVBookReviewDetailToolView>();
  const auto scaleTo = [weak](double scale) {
    return [weak, scale] {
      if (auto me = weak.lock())
        me->praiseImageView_->setTransform(pf::gfx::AffineTransform::makeScale(scale, scale));
    };
  };
  // The second half starts from the first half's completion. An animation that is cut off
  // completes with finished false, which ends the chain without a message.
  ui::View::animateWithDuration_animations_completion(
      kPopDuration, scaleTo(kPopScale), [weak, scaleTo](bool finished) {
        if (!finished || !weak.lock())
          return;
        ui::View::animateWithDuration_animations_completion(
            kPopDuration, scaleTo(1), [weak](bool finished) {
              auto me = weak.lock();
              if (!me || !finished)
                return;
              // The delegate is looked up only now, so one that was replaced or released during
              // the pop is not called.
              if (auto delegate = me->iDelegate_.lock())
                delegate->bookReviewDetailToolView_withButton(*me, kButtonPraise);
            });
      });
}

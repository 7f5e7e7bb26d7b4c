/*
 * Drives a picture out of a cell's left edge in three stages that hand over to one another: a pan
 * moves and scales it, a layer animation group flies it on release, and a two-step view animation
 * pops it. The flag isCancel_, set at the release, tells the flight's stop callback whether the
 * pop follows. The picture's size comes from the cell's answer through owner(), so layoutSubviews
 * must run before a drag has anything to show. The cell is held weakly and locked when needed, and
 * the callbacks hold the controller weakly too. The rest is a control that centres an icon with
 * its count, and the short-lived view it floats beside that count.
 */
#include "reviews/qv_book_reviews_cell_animation.h"

#include <cmath>
#include <cstdlib>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "platform/core/format.h"
#include "platform/gfx/affine_transform.h"
#include "platform/gfx/color.h"
#include "platform/ui/layer.h"

namespace ui = pf::ui;
using pf::gfx::AffineTransform;
using pf::makeRect;
using pf::Rect;

namespace {

// Animations hold their delegate strongly; this one holds the controller
// weakly, so a flight still running when its cell goes does not keep the
// cell's views alive through the picture's own layer.
class FlightDelegate : public ui::AnimationDelegate {
 public:
  explicit FlightDelegate(pf::Weak<QVBookReivewsCellAnimation> owner) : owner_(std::move(owner)) {}
  void animationDidStop_finished(ui::Animation& animation, bool finished) override {
    if (auto owner = owner_.lock())
      owner->animationDidStop_finished(animation, finished);
  }

 private:
  pf::Weak<QVBookReivewsCellAnimation> owner_;
};

pf::Point centerOf(const Rect& r) { return pf::Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2}; }

}  // namespace

// -- QVBookReivewsCellAnimation

QVBookReivewsCellAnimation::~QVBookReivewsCellAnimation() {
  // The strip sits in the cell's content view and can outlive this object, so the recognizer that
  // targets this object is taken off it here.
  if (panGestureRecognizer_ && clientView_)
    clientView_->removeGestureRecognizer(panGestureRecognizer_);
}

bool QVBookReivewsCellAnimation::initWithCell(const pf::Ref<ui::TableViewCell>& cell) {
  if (!cell)
    return false;
  // Kept as a weak reference, so the cell may own this object without a cycle; later uses have to
  // lock it and cope with null.
  cell_ = cell;
  clientView_ = ui::View::viewWithFrame(Rect{});
  clientView_->setUserInteractionEnabled(true);
  clientView_->setBackgroundColor(pf::gfx::Color::clearColor());
  cell->contentView()->addSubview(clientView_);

  // The picture starts hidden and with no size; layoutSubviews gives it one once the cell answers
  // with a resting place.
  imageView_ = ui::ImageView::imageViewWithImage(nullptr);
  imageView_->setFrame(Rect{});
  imageView_->setHidden(true);
  imageView_->setFrame(makeRect(-imageView_->frame().width(), 0, imageView_->frame().width(),
                                imageView_->frame().height()));
  cell->contentView()->addSubview(imageView_);
  return true;
}

// Casts across from the cell to the interface, so the result is null both when the cell is gone
// and when its class does not implement the interface. The pointer does not keep the cell alive.
QVBookReivewsCellAnimationOwner* QVBookReivewsCellAnimation::owner() const {
  return dynamic_cast<QVBookReivewsCellAnimationOwner*>(cell_.lock().get());
}

void QVBookReivewsCellAnimation::setImage(const pf::Ref<pf::gfx::Image>& image) {
  imageView_->setImage(image);
}

void QVBookReivewsCellAnimation::layoutSubviews() {
  auto cell = cell_.lock();
  if (!cell)
    return;
  const double h = cell->bounds().height();
  // With the default margins a cell 200 high gets a strip 200 - 10 - 30 = 160 high.
  clientView_->setFrame(makeRect(0, iTop_, kStripWidth, h - iTop_ - iBottom_));
  if (auto* o = owner()) {
    if (auto rest = o->animationImageRect(*this)) {
      // The transform is cleared before the frame is set, so that the frame gives the unscaled
      // size. A 30 by 30 rest in a cell 200 high parks at (-30, 85).
      imageView_->setTransform(AffineTransform::identity());
      imageView_->setFrame(makeRect(-rest->width(), (h - rest->height()) / 2, rest->width(), rest->height()));
    }
  }
  // The strip has to lie above the picture and the cell's other content to receive the touch that
  // starts a drag.
  cell->contentView()->bringSubviewToFront(clientView_);
}

void QVBookReivewsCellAnimation::handlePangesture(bool enabled) {
  if (enabled) {
    // Repeated calls with true keep the recognizer already there, so the strip never carries two.
    if (panGestureRecognizer_)
      return;
    panGestureRecognizer_ = ui::makeRecognizer<ui::PanGestureRecognizer>(
        self(), ui::Action(&QVBookReivewsCellAnimation::inner_HandleGesture));
    panGestureRecognizer_->setDelegate(
        std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(self()));
    // Holds touches back from the strip while the pan is still undecided.
    panGestureRecognizer_->setDelaysTouchesBegan(true);
    clientView_->addGestureRecognizer(panGestureRecognizer_);
  } else if (panGestureRecognizer_) {
    clientView_->removeGestureRecognizer(panGestureRecognizer_);
    panGestureRecognizer_ = nullptr;
  }
}

std::optional<bool> QVBookReivewsCellAnimation::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
  // This also covers the time when no recognizer is installed, so the dereference below never
  // meets null.
  if (&recognizer != panGestureRecognizer_.get())
    return false;
  // A mostly vertical swipe belongs to the table's scrolling.
  const pf::Point velocity = panGestureRecognizer_->velocityInView(clientView_.get());
  // Only the vertical part is tested; a slow start passes whatever its horizontal direction.
  return std::fabs(velocity.y) <= kMaxVerticalVelocity;
}

void QVBookReivewsCellAnimation::inner_HandleGesture(ui::GestureRecognizer* sender) {
  if (auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(sender))
    inner_HandlePanGesture(*pan);
}

void QVBookReivewsCellAnimation::inner_HandlePanGesture(ui::PanGestureRecognizer& pan) {
  auto cell = cell_.lock();
  if (!cell)
    return;
  // Measured in the cell and not in the strip, so x can run over the cell's whole width although
  // the touch starts in the strip.
  const pf::Point p = pan.locationInView(cell.get());
  const double w = cell->bounds().width();
  const double h = cell->bounds().height();
  switch (pan.state()) {
    case ui::GestureRecognizerState::Began: {
      touchPoint_ = p;
      isCancel_ = false;
      // Drops a flight still on the layer before the picture is placed anew, since the animation
      // would otherwise cover the drag.
      imageView_->layer()->removeAllAnimations();
      imageView_->setTransform(AffineTransform::identity());
      imageView_->setHidden(false);
      // A centre one full width left of the edge keeps the picture out of sight: 30 wide, it spans
      // -45 to -15. This point is also where a cancelled flight returns.
      imageView_->setCenter(pf::Point{-imageView_->frame().width(), h / 2});
      animationBeginPoint_ = imageView_->center();
      break;
    }
    case ui::GestureRecognizerState::Changed:
      // The y passed is the cell's middle, not the finger's, so wandering up or down during the
      // drag changes nothing; only the height at which the drag began counts.
      moveTo(pf::Point{p.x, h / 2}, w);
      break;
    case ui::GestureRecognizerState::Ended: {
      moveTo(pf::Point{p.x, h / 2}, w);
      Rect target;
      if (auto* o = owner())
        target = o->animationImageRect(*this).value_or(Rect{});
      pf::Point destination;
      // Compares the finger's place in the cell, not the distance dragged. In a cell 320 wide the
      // limit is 96: a release at 92 flies back, one at exactly 96 goes on.
      if (p.x < kReleaseShare * w) {
        isCancel_ = true;
        destination = animationBeginPoint_;
      } else {
        isCancel_ = false;
        destination = centerOf(target);
      }
      const auto delegate = std::make_shared<FlightDelegate>(weakSelf<QVBookReivewsCellAnimation>());
      auto position = ui::BasicAnimation::animationWithKeyPath("position");
      // The flight starts from the centre and scale the drag left. Both must be read before park()
      // below resets them.
      position->setFromValue(imageView_->center());
      position->setToValue(destination);
      position->setDuration(kFlightDuration);
      position->setDelegate(delegate);
      auto transform = ui::BasicAnimation::animationWithKeyPath("transform");
      transform->setFromValue(imageView_->transform());
      transform->setToValue(AffineTransform::identity());
      transform->setDuration(kFlightDuration);
      transform->setDelegate(delegate);
      // The group keeps the platform's default duration of its own.
      auto group = ui::AnimationGroup::animation();
      group->setAnimations({position, transform});
      group->setDelegate(delegate);
      // The group stays on the layer after it ends, until animationDidStop_finished removes it.
      group->setRemovedOnCompletion(false);
      imageView_->layer()->addAnimation_forKey(group, flightAnimationKey());

      // The picture itself rests out of sight; the flight shows meanwhile.
      park(h);
      // Must follow park(), which hides the view; a hidden view would hide the flight on its layer
      // as well.
      imageView_->setHidden(false);
      break;
    }
    default:
      break;
  }
}

void QVBookReivewsCellAnimation::moveTo(pf::Point point, double width) {
  // Compares the start of the drag with the cell's middle. The fraction is dropped first, so 30.9
  // points still passes and 31 does not.
  if (std::trunc(std::fabs(point.y - touchPoint_.y)) > kMaxVerticalOffset)
    return;
  const double dx = point.x - touchPoint_.x;
  // Beyond half the width the picture keeps its last place and scale, which caps the scale at 2.
  if (dx > width / 2)
    return;
  // In a cell 320 wide, dx = 80 gives 1 + 80 / 160 = 1.5. A drag to the left makes dx negative and
  // shrinks the picture.
  const double scale = 1 + dx / (width / 2);
  imageView_->setTransform(AffineTransform::makeScale(scale, scale));
  // The width is read after the transform is set, so it is the scaled one: 30 points at 1.5 is 45,
  // and dx = 80 puts the centre at 35.
  imageView_->setCenter(pf::Point{dx - imageView_->frame().width(), point.y});
}

void QVBookReivewsCellAnimation::park(double cellHeight) {
  imageView_->setTransform(AffineTransform::identity());
  // Takes the size from the bounds, which the transform does not affect. The top edge goes to half
  // the height, so a 30-point picture in a cell 200 high lands at (-30, 100).
  const pf::Size size = imageView_->bounds().size;
  imageView_->setFrame(makeRect(-size.width, cellHeight / 2, size.width, size.height));
  imageView_->setHidden(true);
}

std::string QVBookReivewsCellAnimation::flightAnimationKey() const {
  // The cell's address tells living cells apart; once the cell is gone the key is built from null.
  return pf::format("praiseAnimationKey_%0X", reinterpret_cast<uintptr_t>(cell_.lock().get()));
}

void QVBookReivewsCellAnimation::animationDidStop_finished(ui::Animation& animation, bool finished) {
  // A flight cut short changes nothing here, so a new drag that removed it keeps control of the
  // picture.
  if (!finished)
    return;
  imageView_->layer()->removeAllAnimations();
  // Hidden unless the pop shows it again (a cell without a resting place
  // for the picture has no pop).
  imageView_->setHidden(true);
  if (!isCancel_)
    tapAnimation();
}

// Without an owner or a resting place it returns before touching the picture, which then stays as
// it was, hidden after a flight.
void QVBookReivewsCellAnimation::tapAnimation() {
  auto* o = owner();
  if (!o)
    return;
  const auto rest = o->animationImageRect(*this);
  if (!rest)
    return;
  imageView_->setTransform(AffineTransform::identity());
  imageView_->setFrame(*rest);
  imageView_->setHidden(false);

  pf::Weak<QVBookReivewsCellAnimation> weak = weakSelf<QVBookReivewsCellAnimation>();
  // Builds the animation block for one scale, used with 1.5 to grow and with 1 to shrink back. The
  // weak reference keeps a running pop from holding the controller.
  const auto scaleTo = [weak](double scale) {
    return [weak, scale] {
      if (auto me = weak.lock())
        me->imageView_->setTransform(AffineTransform::makeScale(scale, scale));
    };
  };
  ui::View::animateWithDuration_animations_completion(
      kPopDuration, scaleTo(kPopScale), [weak, scaleTo](bool finished) {
        // An interrupted first half ends the chain: no shrinking, and the cell is not told.
        if (!finished || !weak.lock())
          return;
        ui::View::animateWithDuration_animations_completion(kPopDuration, scaleTo(1), [weak](bool finished) {
          auto me = weak.lock();
          if (!me || !finished)
            return;
          // The owner is looked up again because the cell may have gone in the 0.6 seconds of the
          // pop. It is told before the picture is parked, so during the call the picture is still
          // at its resting place.
          if (auto* owner = me->owner())
            owner->bookReviewsCellAnimationComplete(*me);
          auto cell = me->cell_.lock();
          me->park(cell ? cell->bounds().height() : 0);
        });
      });
}

// -- QVStatusButton

bool QVStatusButton::initWithFrame(const Rect& frame) {
  if (!ui::Control::initWithFrame(frame))
    return false;
  imageView_ = ui::ImageView::imageViewWithImage(nullptr);
  imageView_->setFrame(Rect{});
  // Neither the icon nor the label takes touches, so they reach the control itself.
  imageView_->setUserInteractionEnabled(false);
  addSubview(imageView_);
  label_ = ui::Label::labelWithFrame(Rect{});
  label_->setFont(QVFont::systemFontOfSize(16));
  label_->setTextColor(QVColorFromHexString("#646464"));
  label_->setBackgroundColor(pf::gfx::Color::clearColor());
  label_->setUserInteractionEnabled(false);
  addSubview(label_);
  return true;
}

void QVStatusButton::setDescription(const pf::String& text) {
  label_->setText(text);
  // The icon's place depends on the width of the text, so new text needs a new layout.
  setNeedsLayout();
}

void QVStatusButton::setImage(const pf::Ref<pf::gfx::Image>& image) {
  imageView_->setImage(image);
  setNeedsLayout();
}

void QVStatusButton::layoutSubviews() {
  ui::Control::layoutSubviews();
  const pf::Size size = bounds().size;
  const pf::Size text = QVSingleLineTextSize(label_->text(), label_->font());
  // In a button 120 wide with text 24 wide the icon starts at (120 - 24 - 16) / 2 = 40 and the
  // text at 60. The 4 points between icon and text are not part of the centred sum.
  const Rect icon = makeRect((size.width - text.width - kIconSide) / 2, kIconTop, kIconSide, kIconSide);
  imageView_->setFrame(icon);
  label_->setFrame(makeRect(icon.minX() + 20, (size.height - text.height) / 2, text.width, text.height));
}

void QVStatusButton::addAnimationWithAdditionalCount(int64_t count) {
  if (count == 0)
    return;
  // The sign is written by hand and the number made positive, so -2 gives "-2".
  const std::string text = count > 0 ? pf::format("+%d", count) : pf::format("-%d", -count);
  // Uses the label's frame from the last layout, so the button must have been laid out for the
  // float to start beside the count.
  const Rect l = label_->frame();
  QVBookReviewsAnimiCount::showDesc_leftTop_inView(pf::String(text), pf::Point{l.maxX(), l.minY()},
                                                   self<ui::View>());
}

// -- QVBookReviewsAnimiCount

bool QVBookReviewsAnimiCount::initWithFrame(const Rect& frame) {
  if (!ui::View::initWithFrame(frame))
    return false;
  // Default text for a view started without setIDesc.
  iDesc_ = pf::String("+1");
  label_ = ui::Label::labelWithFrame(Rect{});
  label_->setFont(QVFont::systemFontOfSize(10));
  label_->setTextColor(pf::gfx::Color::colorWithRed_green_blue_alpha(1, 0, 0, 1));
  label_->setBackgroundColor(pf::gfx::Color::clearColor());
  addSubview(label_);
  // Lets touches through to the view it floats over.
  setUserInteractionEnabled(false);
  return true;
}

pf::Ref<QVBookReviewsAnimiCount> QVBookReviewsAnimiCount::showDesc_leftTop_inView(
    const pf::String& text, pf::Point leftTop, const pf::Ref<ui::View>& view) {
  auto count = pf::make<QVBookReviewsAnimiCount>(&QVBookReviewsAnimiCount::initWithFrame,
                                                 Rect{leftTop, pf::Size{}});
  if (!count || !view)
    return nullptr;
  // Text and corner must be set before startAnimating, which measures the one and places the view
  // at the other.
  count->setIDesc(text);
  count->setILeftTop(leftTop);
  view->addSubview(count);
  count->startAnimating();
  return count;
}

void QVBookReviewsAnimiCount::startAnimating() {
  label_->setText(iDesc_);
  const pf::Size size = QVSingleLineTextSize(iDesc_, label_->font());
  label_->setFrame(makeRect(0, 0, size.width, size.height));
  setFrame(Rect{iLeftTop_, size});
  pf::Weak<QVBookReviewsAnimiCount> weak = self<QVBookReviewsAnimiCount>();
  // Taken after setFrame, so it is the centre of the sized text. A text 12 high rises by 24 from
  // here.
  const pf::Point start = center();
  ui::View::animateWithDuration_animations_completion(
      kDuration,
      [weak, start, size] {
        if (auto me = weak.lock()) {
          me->setCenter(pf::Point{start.x, start.y - 2 * size.height});
          me->setTransform(AffineTransform::makeScale(2, 2));
          me->setAlpha(0);
        }
      },
      // Gone even when cut short: a count left behind would stay on the card.
      [weak](bool) {
        if (auto me = weak.lock())
          me->removeFromSuperview();
      });
}

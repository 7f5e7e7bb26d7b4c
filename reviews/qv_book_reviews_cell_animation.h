// The praise gesture of the hot and celebrity cards and the floating count.
//
// QVBookReivewsCellAnimation is attached to one cell (it is not a view; it
// adds a touch strip and a picture to the cell's content view). Dragging
// from the strip along the cell's left edge to the right pulls the large
// praise picture out of the edge, growing up to twice its size at half the
// cell's width. Let go at 30 % of the width or further, the picture flies
// to the cell's praise icon, pops (grows and shrinks back) and the cell is
// told; let go earlier, it flies back out of sight and nothing is told. A
// tap on the praise button plays the pop alone.
//
// The cell answers two questions, both optional (QVBookReivewsCellAnimationOwner):
// where the picture rests at the end (without an answer the picture flies to
// the zero rectangle and never pops) and what to do once the pop is over
// (without it nothing is reported).
//
// QVStatusButton is a card's count button: a 16-point icon with the count
// beside it, centred together; it can float a "+N" or "-N" off the count.
// QVBookReviewsAnimiCount is that floating text, which rises, grows, fades
// and takes itself away after a second.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/control.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/view.h"

class QVBookReivewsCellAnimation;

// What a cell answers its animation; both optional (nullopt / false: not
// answered).
class QVBookReivewsCellAnimationOwner {
 public:
  virtual ~QVBookReivewsCellAnimationOwner() = default;
  // Where the picture rests at the end, in the cell's coordinates.
  virtual std::optional<pf::Rect> animationImageRect(QVBookReivewsCellAnimation& animation) {
    return std::nullopt;
  }
  // The pop has ended. Answers whether the cell took the message.
  virtual bool bookReviewsCellAnimationComplete(QVBookReivewsCellAnimation& animation) { return false; }
};

class QVBookReivewsCellAnimation : public pf::Object, public pf::ui::GestureRecognizerDelegate {
 public:
  static constexpr double kStripWidth = 64;
  static constexpr double kFlightDuration = 0.3;
  static constexpr double kPopDuration = 0.3;
  static constexpr double kPopScale = 1.5;
  // Share of the cell's width the finger must reach for the praise to go.
  static constexpr double kReleaseShare = 0.3;
  // Farthest a drag may start above or below the cell's middle.
  static constexpr double kMaxVerticalOffset = 30;
  // Fastest vertical start (points a second) still taken for a drag.
  static constexpr double kMaxVerticalVelocity = 60;

  std::string className() const override { return "QVBookReivewsCellAnimation"; }
  ~QVBookReivewsCellAnimation() override;
  // Adds the strip and, above it, the hidden picture to the cell's content view.
  bool initWithCell(const pf::Ref<pf::ui::TableViewCell>& cell);
  static pf::Ref<QVBookReivewsCellAnimation> animationWithCell(const pf::Ref<pf::ui::TableViewCell>& cell) {
    return pf::make<QVBookReivewsCellAnimation>(&QVBookReivewsCellAnimation::initWithCell, cell);
  }

  void setImage(const pf::Ref<pf::gfx::Image>& image);
  // From the cell's layout pass: the strip down the left edge between iTop
  // and iBottom, the picture parked outside the edge at the rest size.
  void layoutSubviews();
  // YES offers the drag (one recognizer, kept), NO takes it away.
  void handlePangesture(bool enabled);
  // The pop alone, from idle.
  void tapAnimation();

  void inner_HandleGesture(pf::ui::GestureRecognizer* sender);
  void inner_HandlePanGesture(pf::ui::PanGestureRecognizer& pan);

  std::optional<bool> gestureRecognizerShouldBegin(pf::ui::GestureRecognizer& recognizer) override;
  std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) override {
    return false;
  }
  // The flight has stopped.
  void animationDidStop_finished(pf::ui::Animation& animation, bool finished);

  // The key the flight runs under on the picture's layer: one per cell.
  std::string flightAnimationKey() const;

  int64_t iTag() const { return iTag_; }
  void setITag(int64_t tag) { iTag_ = tag; }
  double iTop() const { return iTop_; }
  void setITop(double top) { iTop_ = top; }
  double iBottom() const { return iBottom_; }
  void setIBottom(double bottom) { iBottom_ = bottom; }
  const pf::Ref<pf::ui::ImageView>& imageView() const { return imageView_; }
  const pf::Ref<pf::ui::View>& clientView() const { return clientView_; }
  const pf::Ref<pf::ui::PanGestureRecognizer>& panGestureRecognizer() const { return panGestureRecognizer_; }
  pf::Ref<pf::ui::TableViewCell> cell() const { return cell_.lock(); }
  pf::Point animationBeginPoint() const { return animationBeginPoint_; }
  pf::Point touchPoint() const { return touchPoint_; }
  bool isCancel() const { return isCancel_; }

 private:
  QVBookReivewsCellAnimationOwner* owner() const;
  void moveTo(pf::Point point, double width);
  // Hidden (or not), at rest size, just outside the left edge.
  void park(double cellHeight);

  int64_t iTag_ = 0;
  double iTop_ = 10;
  double iBottom_ = 30;
  pf::Ref<pf::ui::ImageView> imageView_;
  pf::Ref<pf::ui::View> clientView_;
  pf::Ref<pf::ui::PanGestureRecognizer> panGestureRecognizer_;
  pf::Weak<pf::ui::TableViewCell> cell_;
  pf::Point animationBeginPoint_;
  pf::Point touchPoint_;
  bool isCancel_ = false;
};

class QVStatusButton : public pf::ui::Control {
 public:
  static constexpr double kIconSide = 16;
  static constexpr double kIconTop = 7;

  std::string className() const override { return "QVStatusButton"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVStatusButton> buttonWithFrame(const pf::Rect& frame) {
    return pf::make<QVStatusButton>(&QVStatusButton::initWithFrame, frame);
  }

  void setDescription(const pf::String& text);
  pf::String descriptionText() const { return label_->text(); }
  void setDescriptionFont(const pf::Ref<pf::gfx::Font>& font) { label_->setFont(font); }
  void setDescriptionColor(const pf::Ref<pf::gfx::Color>& color) { label_->setTextColor(color); }
  void setImage(const pf::Ref<pf::gfx::Image>& image);
  pf::Ref<pf::gfx::Image> image() const { return imageView_->image(); }
  // The icon's frame in the button.
  pf::Rect imageRect() const { return imageView_->frame(); }
  void addAnimation() { addAnimationWithAdditionalCount(1); }
  // "+n" or "-|n|" floats off the right of the count; 0 shows nothing.
  void addAnimationWithAdditionalCount(int64_t count);
  // Icon and count centred together.
  void layoutSubviews() override;

  const pf::Ref<pf::ui::ImageView>& imageView() const { return imageView_; }
  const pf::Ref<pf::ui::Label>& label() const { return label_; }

 private:
  pf::Ref<pf::ui::ImageView> imageView_;
  pf::Ref<pf::ui::Label> label_;
};

class QVBookReviewsAnimiCount : public pf::ui::View {
 public:
  static constexpr double kDuration = 1.0;

  std::string className() const override { return "QVBookReviewsAnimiCount"; }
  bool initWithFrame(const pf::Rect& frame) override;
  // A count showing `text` with its top-left corner at `leftTop` in `view`,
  // started at once; it belongs to `view` until it takes itself away.
  static pf::Ref<QVBookReviewsAnimiCount> showDesc_leftTop_inView(const pf::String& text, pf::Point leftTop,
                                                                 const pf::Ref<pf::ui::View>& view);
  // Rises by twice its height, doubles and fades over a second, then leaves
  // its superview.
  void startAnimating();

  const pf::String& iDesc() const { return iDesc_; }
  void setIDesc(const pf::String& text) { iDesc_ = text; }
  pf::Point iLeftTop() const { return iLeftTop_; }
  void setILeftTop(pf::Point point) { iLeftTop_ = point; }
  const pf::Ref<pf::ui::Label>& label() const { return label_; }

 private:
  pf::String iDesc_;
  pf::Point iLeftTop_;
  pf::Ref<pf::ui::Label> label_;
};

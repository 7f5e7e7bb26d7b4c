// QVTraceCircleProgressView: the progress circle at the top of the reading
// trace. A ring shows the part read in a blue-to-green gradient from twelve
// o'clock counter-clockwise, the rest light grey; a white disc in the middle
// holds the percentage, a "%" sign and a message. At 100 % the percentage
// fades out and, for a bought store book, a red "写心得" button fades in
// above "你已读完啦!".
//
// The ring is drawn from the FanAnimationLayer's progress, so an animation
// of the layer's "progress" sweeps it: every drawing tells the delegate (the
// view itself unless replaced) the value it drew with, through the main
// queue, and the percentage follows the ring one drawing behind.
//
// Main thread only.
#pragma once

#include <string>

#include "model/qv_ebook.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "ui/fan_animation_layer.h"
#include "ui/qv_border_view.h"

class QVTraceCircleProgressViewDelegate {
 public:
  virtual ~QVTraceCircleProgressViewDelegate() = default;
  // The value the ring was just drawn with.
  virtual void animatingProgress(float progress) = 0;
};

class QVTraceCircleProgressView : public pf::ui::View, public QVTraceCircleProgressViewDelegate {
 public:
  static constexpr double kDefaultSide = 206;
  static constexpr double kSweepDuration = 1.4;
  static constexpr double kFinishDuration = 0.4;
  static constexpr const char* kProgressAnimationKey = "progress";
  static constexpr const char* kReadingMessage = "已阅读";
  static constexpr const char* kFinishedMessage = "你已读完啦!";
  static constexpr const char* kWriteTitle = "写心得";
  // The ring's colours: gradient top and bottom, and the unread part.
  static constexpr uint32_t kGradientTop = 0x0F79FE;
  static constexpr uint32_t kGradientBottom = 0x19B98E;
  static constexpr uint32_t kUnread = 0xE7E7E7;

  std::string className() const override { return "QVTraceCircleProgressView"; }
  // A zero frame gives the default 206 x 206 points (so does init()).
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVTraceCircleProgressView> circle() {
    return pf::make<QVTraceCircleProgressView>(&QVTraceCircleProgressView::initWithFrame, pf::Rect{});
  }
  // Centres the view in its superview and lets the disc's shadow show past
  // the bounds.
  void layoutSubviews() override;

  // The layer's progress.
  float progress() const;
  // Clamped to [0, 1]; a value that is not a number counts as 0. Redraws at
  // once; 1 also sets the finished message (and the drawing then ends in the
  // finish transition).
  void setProgress(float progress);
  // Sweeps from 0 to the progress, then sets the message for it.
  void playAnimation();
  // A 1.4 s ease-in-ease-out sweep of the layer's progress from 0 to
  // `progress` (at most 1).
  void playAnimationTo(float progress);
  // The shown number and, at 1 or above, the finish transition.
  void animatingProgress(float progress) override;
  void setMessage(const pf::String& message);
  // The button's own target does nothing: the screen adds its own.
  void _handleWriteButton(pf::ui::Button* sender) {}
  // A drawing aid: red lines through `point` across the view, in the
  // current context.
  void drawCrossLines(pf::Point point);

  void drawRect(const pf::Rect& rect) override;
  // The ring for the progress `layer` shows (during an animation, the
  // value of that moment).
  void drawLayer_inContext(const FanAnimationLayer& layer, pf::gfx::Context& context);

  // The text of the percentage for a drawn value: "01" to "09", then "10"
  // to "100"; 0 (and a value that is not a number) shows 1. Single
  // precision, as the value is kept, so 0.07 shows 7.
  static std::string percentageText(float progress);

  pf::Weak<QVTraceCircleProgressViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVTraceCircleProgressViewDelegate>& delegate) { delegate_ = delegate; }
  const pf::Ref<pf::ui::View>& whiteCap() const { return whiteCap_; }
  const pf::Ref<pf::ui::Label>& percentageLabel() const { return percentageLabel_; }
  const pf::Ref<pf::ui::Label>& signLabel() const { return signLabel_; }
  const pf::Ref<pf::ui::Label>& messageLabel() const { return messageLabel_; }
  const pf::Ref<QVBorderButton>& writeButton() const { return writeButton_; }
  const pf::Ref<QVEBook>& book() const { return book_; }
  void setBook(const pf::Ref<QVEBook>& book) { book_ = book; }

 protected:
  pf::Ref<pf::ui::Layer> makeLayer() const override { return FanAnimationLayer::layer(); }

 private:
  FanAnimationLayer& fan() const { return static_cast<FanAnimationLayer&>(*layer()); }
  void _initSubviews();
  void finish();

  pf::Weak<QVTraceCircleProgressViewDelegate> delegate_;
  pf::Ref<pf::ui::View> whiteCap_;
  pf::Ref<pf::ui::Label> percentageLabel_;
  pf::Ref<pf::ui::Label> signLabel_;
  pf::Ref<pf::ui::Label> messageLabel_;
  pf::Ref<QVBorderButton> writeButton_;
  pf::Ref<QVEBook> book_;
};

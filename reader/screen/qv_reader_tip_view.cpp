/*
 * Builds and lays out a hint overlay of three text labels, a darker middle strip and a close
 * button. Initialization creates the children without their final frames, and each layout pass
 * computes those from the current bounds, so a resize needs no code of its own. Pressing the
 * button ends in the base class's dismiss.
 */
#include "reader/screen/qv_reader_tip_view.h"

#include <algorithm>

#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"

bool QVReaderTipView::initWithFrame(const pf::Rect& frame) {
  if (!QVHelperView::initWithFrame(frame)) return false;
  // Only the close button and the timer take the hint away.
  setDismissWhenTouchesEnded(false);
  // layoutSubviews uses the children without null checks, so they must exist before the first
  // layout.
  initSubViews();
  return true;
}

pf::Ref<pf::ui::Label> QVReaderTipView::tipLabel(const char* text) {
  auto label = pf::ui::Label::labelWithFrame(pf::Rect{});
  label->setText(pf::String(text));
  label->setTextColor(pf::gfx::Color::whiteColor());
  label->setFont(QVFont::systemFontOfSize(kFontSize));
  label->setTextAlignment(pf::gfx::TextAlignment::Center);
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  return label;
}

void QVReaderTipView::initSubViews() {
  closeButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  closeButton_->setBackgroundColor(pf::gfx::Color::clearColor());
  closeButton_->setImage_forState(QVUtility::imageNamed("TIP_CLOSE_BUTTON"), pf::ui::ControlStateNormal);
  closeButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVReaderTipView::closeButtonClicked),
                                                  pf::ui::ControlEventTouchUpInside);
  midView_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, pf::Rect{});
  midView_->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0, 0.5));
  leftTipLabel_ = tipLabel(kLeftTip);
  midTipLabel_ = tipLabel(kMidTip);
  // Zero lifts the line limit; the text brings its own line breaks.
  midTipLabel_->setNumberOfLines(0);
  rightTipLabel_ = tipLabel(kRightTip);
  // The labels lie above the darker middle.
  addSubview(closeButton_);
  addSubview(midView_);
  addSubview(leftTipLabel_);
  addSubview(midTipLabel_);
  addSubview(rightTipLabel_);
}

void QVReaderTipView::layoutSubviews() {
  QVHelperView::layoutSubviews();
  const double w = bounds().width(), h = bounds().height();
  // At a width of 320 the left edge is 320 - 40 - 10 = 270, clear of the middle strip, which ends
  // near 213.
  closeButton_->setFrame(
      pf::makeRect(w - kCloseButtonSize - kCloseButtonInset, kCloseButtonInset, kCloseButtonSize, kCloseButtonSize));
  midView_->setFrame(pf::makeRect(w / 3, 0, w / 3, h));
  leftTipLabel_->setFrame(pf::makeRect(0, (h - kSideLabelHeight) / 2, w / 3, kSideLabelHeight));
  // A face with a taller line than the system's needs more than the usual
  // height for the five lines; the label grows rather than lose the last.
  const double midHeight =
      std::max(kMidLabelHeight, midTipLabel_->sizeThatFits(pf::Size{w / 3, h}).height);
  // Centred from the height actually used: in a 568-point view a height of 100 puts the top at 234
  // and 120 puts it at 224, so growth is even both ways.
  midTipLabel_->setFrame(pf::makeRect(w / 3, (h - midHeight) / 2, w / 3, midHeight));
  rightTipLabel_->setFrame(pf::makeRect(2 * w / 3, (h - kSideLabelHeight) / 2, w / 3, kSideLabelHeight));
}

void QVReaderTipView::closeButtonClicked(pf::ui::Button*) { dismiss(); }

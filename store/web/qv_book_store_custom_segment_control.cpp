/*
 * Builds one button per title, tagged from kTagBase by index, and keeps currentType_, the selected
 * flags and the white line in step. The choice changes in two ways: a setter stores the type and
 * leaves layoutSubviews to update the buttons and line, while a tap updates both buttons and
 * slides the line itself. Both end in value-changed, sent after currentType_ is set, so a listener
 * reads the new type.
 */
#include "store/web/qv_book_store_custom_segment_control.h"

#include "foundation/qv_font.h"

using pf::makeRect;

pf::Ref<QVBookStoreCustomSegmentControl> QVBookStoreCustomSegmentControl::controlWithFrame_Titles(
    const pf::Rect& frame, const std::vector<pf::String>& titles) {
  if (titles.empty()) return nullptr;
  return pf::make<QVBookStoreCustomSegmentControl>(&QVBookStoreCustomSegmentControl::initWithFrame_Titles, frame,
                                                   titles);
}

bool QVBookStoreCustomSegmentControl::initWithFrame_Titles(const pf::Rect& frame,
                                                           const std::vector<pf::String>& titles) {
  // Tested here as well as in the factory, since this public initializer can be reached without
  // it.
  if (titles.empty() || !Control::initWithFrame(frame)) return false;
  auto font = QVFont::boldSystemFontOfSize(18);
  auto white = pf::gfx::Color::whiteColor();
  // The titles not chosen stay a pale teal beside the chosen white one, but
  // pale enough to read as bold 18-point text on the bar (3.5:1).
  auto green = pf::gfx::Color::colorWithRed_green_blue_alpha(201.0 / 255, 224.0 / 255, 221.0 / 255, 1);
  for (size_t i = 0; i < titles.size(); ++i) {
    auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    button->setTag(kTagBase + int64_t(i));
    button->setTitle_forState(titles[i], pf::ui::ControlStateNormal);
    button->titleLabel()->setFont(font);
    button->setTitleColor_forState(green, pf::ui::ControlStateNormal);
    button->setTitleColor_forState(white, pf::ui::ControlStateSelected);
    button->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVBookStoreCustomSegmentControl::segmentBtnClicked),
                                              pf::ui::ControlEventTouchUpInside);
    addSubview(button);
    buttonsArray_.push_back(button);
  }
  bottomLineView_ = pf::ui::View::viewWithFrame(pf::Rect{});
  bottomLineView_->setBackgroundColor(white);
  addSubview(bottomLineView_);
  setNeedsLayout();
  return true;
}

void QVBookStoreCustomSegmentControl::layoutSubviews() {
  const double h = bounds().height();
  for (size_t i = 0; i < buttonsArray_.size(); ++i) {
    // Index 2 gives x = 15 + 65 * 2 = 145. The line's frame uses the same sum, so it sits under
    // the button of its type.
    buttonsArray_[i]->setFrame(makeRect(kLeft + kStep * double(i), 0, kButtonWidth, h - kLineHeight));
    buttonsArray_[i]->setSelected(i == currentType_);
  }
  bottomLineView_->setFrame(makeRect(kLeft + kStep * currentType_, h - kLineHeight, kButtonWidth, kLineHeight));
}

void QVBookStoreCustomSegmentControl::setCurrentType(uint32_t type) {
  currentType_ = type;
  setNeedsLayout();
  sendActionsForControlEvents(pf::ui::ControlEventValueChanged);
}

void QVBookStoreCustomSegmentControl::setCurrentType_animation(uint32_t type, bool animation) {
  currentType_ = type;
  if (animation) {
    // Held weakly, so the animation block does not keep the control alive.
    pf::Weak<QVBookStoreCustomSegmentControl> weak = self<QVBookStoreCustomSegmentControl>();
    pf::ui::View::animateWithDuration_animations(kLayoutSeconds, [weak] {
      if (auto control = weak.lock()) control->layoutSubviews();
    });
  } else {
    setNeedsLayout();
  }
  sendActionsForControlEvents(pf::ui::ControlEventValueChanged);
}

void QVBookStoreCustomSegmentControl::segmentBtnClicked(pf::ui::Button* button) {
  if (!button || button->isSelected()) return;
  button->setSelected(true);
  // Has to come before currentType_ is overwritten, because it still names the button being left.
  if (auto old = pf::cast<pf::ui::Button>(viewWithTag(kTagBase + int64_t(currentType_)))) old->setSelected(false);
  currentType_ = uint32_t(button->tag() - kTagBase);
  // Only x changes; the line keeps the y, width and height that layoutSubviews gave it.
  pf::Rect line = bottomLineView_->frame();
  line.origin.x = button->frame().minX();
  pf::Weak<pf::ui::View> weakLine = bottomLineView_;
  pf::ui::View::animateWithDuration_animations(kSlideSeconds, [weakLine, line] {
    if (auto view = weakLine.lock()) view->setFrame(line);
  });
  sendActionsForControlEvents(pf::ui::ControlEventValueChanged);
}

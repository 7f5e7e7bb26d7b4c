/*
 * Lays out a row of equal-width buttons and moves a selected look from one to another. The full
 * initialiser settles the colours and then calls initButtonView, which reads them while it creates
 * the buttons. Titles, the font and the starting selection reach the buttons later through
 * segmentButton, which finds them by tag. A tap enters at buttonDidClick, which repaints the
 * earlier and the tapped button, remembers the tapped one and calls the delegate last.
 */
#include "ui/qv_segment_view.h"

#include "platform/ui/layer.h"

using pf::ui::Button;
using pf::ui::ControlStateNormal;

bool QVSegmentView::initWithFrame(const pf::Rect& frame) { return View::initWithFrame(frame); }

bool QVSegmentView::
    initWithFrame_segmentCount_normalColor_selectedColor_normalTitleColor_selectedTitleColor(
        const pf::Rect& frame, long segmentCount, const pf::Ref<pf::gfx::Color>& normalColor,
        const pf::Ref<pf::gfx::Color>& selectedColor,
        const pf::Ref<pf::gfx::Color>& normalTitleColor,
        const pf::Ref<pf::gfx::Color>& selectedTitleColor) {
  if (!View::initWithFrame(frame)) return false;
  segmentCount_ = segmentCount;
  setClipsToBounds(true);
  normalColor_ = normalColor ? normalColor : pf::gfx::Color::whiteColor();
  if (selectedColor) {
    selectedColor_ = selectedColor;
    layer()->setBorderWidth(0.8);
    layer()->setBorderColor(selectedColor_);
    layer()->setCornerRadius(4);
  } else {
    selectedColor_ = pf::gfx::Color::blackColor();
  }
  normalTitleColor_ =
      normalTitleColor ? normalTitleColor : pf::gfx::Color::colorWithRed_green_blue_alpha(0, 0, 1, 1);
  selectedTitleColor_ = selectedTitleColor ? selectedTitleColor
                                           : pf::gfx::Color::colorWithRed_green_blue_alpha(1, 0, 0, 1);
  // Must stay last: the buttons take segmentCount_, normalColor_ and normalTitleColor_ as they
  // stand at this moment. The plain setters for these only store a value and do not repaint.
  initButtonView();
  return true;
}

pf::Ref<QVSegmentView> QVSegmentView::segmentViewWithFrame(
    const pf::Rect& frame, long segmentCount, const pf::Ref<pf::gfx::Color>& normalColor,
    const pf::Ref<pf::gfx::Color>& selectedColor, const pf::Ref<pf::gfx::Color>& normalTitleColor,
    const pf::Ref<pf::gfx::Color>& selectedTitleColor) {
  return pf::make<QVSegmentView>(
      &QVSegmentView::
          initWithFrame_segmentCount_normalColor_selectedColor_normalTitleColor_selectedTitleColor,
      frame, segmentCount, normalColor, selectedColor, normalTitleColor, selectedTitleColor);
}

void QVSegmentView::initButtonView() {
  // A zero or negative count adds no buttons and never reaches the division below.
  if (segmentCount_ < 1) return;
  // Divided as doubles, so a width that does not split evenly keeps its fraction: 300 over 3
  // segments gives 100, and 100 over 3 gives 33.33.
  const double width = bounds().width() / static_cast<double>(segmentCount_);
  const double height = bounds().height();
  for (long i = 0; i < segmentCount_; ++i) {
    auto button = Button::buttonWithType(pf::ui::ButtonType::Custom);
    button->setFrame(pf::makeRect(static_cast<double>(i) * width, 0, width, height));
    if (normalColor_) button->setBackgroundColor(normalColor_);
    if (normalImage_) button->setBackgroundImage_forState(normalImage_, ControlStateNormal);
    button->setTitleColor_forState(normalTitleColor_, ControlStateNormal);
    // segmentButton and buttonDidClick both undo this offset, so the three must agree: segment 2
    // carries tag 12.
    button->setTag(i + kFirstTag);
    button->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVSegmentView::buttonDidClick),
                                              pf::ui::ControlEventTouchUpInside);
    addSubview(button);
  }
}

pf::Ref<Button> QVSegmentView::segmentButton(long index) {
  // An index inside the range can still find no button, as setSegmentCount changes the number
  // alone. Callers therefore test the result for null.
  if (index < 0 || index >= segmentCount_) return nullptr;
  for (const auto& sub : subviews()) {
    if (sub->tag() == index + kFirstTag) return std::dynamic_pointer_cast<Button>(sub);
  }
  return nullptr;
}

void QVSegmentView::setTitleArray(const std::vector<pf::String>& titles) {
  titleArray_ = titles;
  for (long i = 0; i < segmentCount_; ++i) {
    auto button = segmentButton(i);
    if (!button) continue;
    const auto at = static_cast<size_t>(i);
    // The empty string also wipes a title left by an earlier, longer list.
    button->setTitle_forState(at < titles.size() ? titles[at] : pf::String(), ControlStateNormal);
  }
}

void QVSegmentView::setTitleFont(const pf::Ref<pf::gfx::Font>& font) {
  titleFont_ = font;
  for (long i = 0; i < segmentCount_; ++i) {
    if (auto button = segmentButton(i)) button->titleLabel()->setFont(font);
  }
}

void QVSegmentView::setSelectedIndex(long index) {
  // Stored even when no such segment exists; buttonDidClick looks it up again at the first tap.
  selectedIndex_ = index;
  if (auto button = segmentButton(index)) applySelectedLook(*button);
}

void QVSegmentView::applyNormalLook(Button& button) const {
  if (normalColor_) button.setBackgroundColor(normalColor_);
  if (normalImage_) button.setBackgroundImage_forState(normalImage_, ControlStateNormal);
  button.setTitleColor_forState(normalTitleColor_, ControlStateNormal);
  button.setEnabled(true);
}

void QVSegmentView::applySelectedLook(Button& button) const {
  if (selectedColor_) button.setBackgroundColor(selectedColor_);
  if (selectedImage_) button.setBackgroundImage_forState(selectedImage_, ControlStateNormal);
  // Written to the normal state although the button is disabled next, so that each look overwrites
  // the other's colour in the same slot.
  button.setTitleColor_forState(selectedTitleColor_, ControlStateNormal);
  button.setEnabled(false);
}

void QVSegmentView::buttonDidClick(Button* button) {
  if (button == nullptr) return;
  pf::Ref<Button> previous = selectedButton_.lock();
  // Before the first tap nothing is remembered, so the segment painted by setSelectedIndex is the
  // one to clear. With index 1 painted and segment 2 tapped, segment 1 goes back to normal.
  if (!previous) previous = segmentButton(selectedIndex_);
  // Restore first, select second: on a first tap on segment 0 with selectedIndex_ still 0, both
  // are the same button and the selected look has to win.
  if (previous) applyNormalLook(*previous);
  applySelectedLook(*button);
  selectedButton_ = button->self<Button>();
  // Told last, so a delegate that asks for selectedButton() already gets the tapped one. A
  // delegate that has gone is skipped.
  if (auto delegate = delegate_.lock()) {
    delegate->segmentView_didClickSegmentIndex(*this, static_cast<long>(button->tag()) - kFirstTag);
  }
}

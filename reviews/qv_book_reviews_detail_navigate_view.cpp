/*
 * Builds and drives a row of two buttons in which a choice clears the one before it. Set-up
 * creates the buttons, a separator and a sliding bar with empty frames; layoutSubviews later gives
 * them titles and frames from the stored counts. A tap and a choice made in code both end in
 * inner_ButtonAction, which moves the selection, slides the bar, records the choice and then calls
 * the delegate.
 */
#include "reviews/qv_book_reviews_detail_navigate_view.h"

#include "foundation/qv_functions.h"
#include "platform/gfx/color.h"
#include "ui/qv_book_reviews_ui_property.h"

using pf::makeRect;
using pf::Rect;
namespace ui = pf::ui;

bool QVBookReviewsDetailNavigateView::initWithStyle_reuseIdentifier(ui::TableViewCellStyle style,
                                                                    const std::string& identifier) {
  if (!QVBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier))
    return false;
  auto p = QVBookReviewsUIProperty::shareProperty();
  iCurrentNavigate_ = kNavigateNone;
  for (unsigned n : {kNavigateReply, kNavigatePraise}) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(Rect{});
    button->setBackgroundColor(pf::gfx::Color::clearColor());
    button->setTitleColor_forState(p->iDetailNavigateButtonTitleColor(), ui::ControlStateNormal);
    button->setTitleColor_forState(p->iDetailNavigateButtonTtitleSelectedColor(),
                                   ui::ControlStateSelected);
    button->titleLabel()->setFont(p->iDetailNavigateButtonTitleFont());
    // The tag carries the list number back to inner_ButtonAction; the same number is the key in
    // the maps of buttons, prefixes and counts.
    button->setTag(n);
    button->setSelected(false);
    button->addTarget_action_forControlEvents(
        self(), ui::Action(&QVBookReviewsDetailNavigateView::inner_ButtonAction),
        ui::ControlEventTouchUpInside);
    navigateButtons_[n] = button;
    navigateTitlePrefix_[n] = titlePrefix(n);
    contentView()->addSubview(button);
  }
  setBackgroundColor(p->iDetailCardColor());
  contentView()->setBackgroundColor(p->iDetailCardColor());
  seperatorView_ = ui::View::viewWithFrame(Rect{});
  seperatorView_->setBackgroundColor(p->iDetailSeperatorColor());
  contentView()->addSubview(seperatorView_);
  selectedView_ = ui::View::viewWithFrame(Rect{});
  selectedView_->setBackgroundColor(p->iQVDefaultColor());
  contentView()->addSubview(selectedView_);
  return true;
}

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsDetailNavigateView::layoutWithData_withCellWidth(
    const pf::Value&, double width) {
  return QVBookReviewsCellLayout::layoutWithSize(pf::Size{width, kHeight});
}

std::string QVBookReviewsDetailNavigateView::titlePrefix(unsigned navigate) {
  switch (navigate) {
    case kNavigateReply:
      return "回复";
    case kNavigatePraise:
      return "赞";
    default:
      return "";
  }
}

void QVBookReviewsDetailNavigateView::setNavigate_withCount(unsigned navigate, int64_t count) {
  navigateCounts_[navigate] = count;
  setNeedsLayout();
}

std::string QVBookReviewsDetailNavigateView::titleForNavigate(unsigned navigate) const {
  auto prefix = navigateTitlePrefix_.find(navigate);
  const std::string text = prefix == navigateTitlePrefix_.end() ? std::string() : prefix->second;
  auto stored = navigateCounts_.find(navigate);
  const int64_t count = stored == navigateCounts_.end() ? 0 : stored->second;
  // A count that was never set reads as 0, so a new row shows "回复 (0)" rather than the bare
  // prefix.
  if (count < 0)
    return text;
  return text + " (" + std::to_string(count) + ")";
}

Rect QVBookReviewsDetailNavigateView::barRectForButton(const ui::Button& button) const {
  const Rect f = button.frame();
  // The label's bounds are in its own coordinates while the bar lies in the content view, hence
  // the conversion. In a button 40 high the bar covers y 38 to 40.
  const Rect title =
      button.titleLabel()->convertRect_toView(button.titleLabel()->bounds(), contentView().get());
  return makeRect(title.minX(), f.minY() + f.height() - kBarHeight, title.width(), kBarHeight);
}

void QVBookReviewsDetailNavigateView::layoutSubviews() {
  QVBookReviewsCell::layoutSubviews();
  const Rect own = bounds();
  const double w = own.width();
  const double h = own.height();
  // Three margins and two equal buttons fill the width: a row of 350 gives b = 100, with the
  // buttons at x 50 and 200.
  const double b = (w - 3 * kMargin) / 2;
  double x = kMargin;
  for (unsigned n : {kNavigateReply, kNavigatePraise}) {
    const auto& button = navigateButtons_.at(n);
    const std::string title = titleForNavigate(n);
    button->setTitle_forState(title, ui::ControlStateNormal);
    button->setFrame(makeRect(x, 0, b, h));
    // Centred in what the insets leave, the reply title meets its button's
    // left edge and the praise title its right edge.
    const double tw = QVSingleLineTextSize(title, button->titleLabel()->font()).width;
    // With b = 100 and tw = 60 the reply's left inset is -40, so the title is centred in -40..100
    // and covers 0..60. The praise inset of 40 centres its title in 40..100, against the right
    // edge.
    button->setTitleEdgeInsets(n == kNavigateReply ? pf::EdgeInsets{0, tw - b, 0, 0}
                                                   : pf::EdgeInsets{0, b - tw, 0, 0});
    // The title is placed before the bar is measured on it, so the bar sits
    // under the title from the first layout on.
    button->setNeedsLayout();
    button->layoutIfNeeded();
    if (button->isSelected())
      selectedView_->setFrame(barRectForButton(*button));
    x += b + kMargin;
  }
  seperatorView_->setFrame(makeRect(0, h - 1, w, 1));
}

void QVBookReviewsDetailNavigateView::setNavigateSelected(unsigned navigate) {
  auto found = navigateButtons_.find(navigate);
  if (found == navigateButtons_.end())
    return;
  // Sending the event runs inner_ButtonAction, so the delegate call comes along and choosing the
  // selected list again has no effect.
  found->second->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

void QVBookReviewsDetailNavigateView::inner_ButtonAction(ui::Control* sender) {
  auto* button = dynamic_cast<ui::Button*>(sender);
  if (button == nullptr || button->isSelected())
    return;
  for (const auto& [n, other] : navigateButtons_)
    other->setSelected(other.get() == button);
  const Rect bar = barRectForButton(*button);
  // The animation block holds the bar weakly, so a pending block does not keep the view alive.
  pf::Weak<ui::View> weakBar = selectedView_;
  ui::View::animateWithDuration_animations_completion(
      kSlideDuration,
      [weakBar, bar] {
        if (auto view = weakBar.lock())
          view->setFrame(bar);
      },
      [](bool) {});
  // Recorded before the delegate is called, because the delegate may read iCurrentNavigate() to
  // decide which list to show.
  iCurrentNavigate_ = static_cast<unsigned>(button->tag());
  if (auto delegate = iNavigate_.lock())
    delegate->bookReviewsDetailNavigateView_navigate(*this, iCurrentNavigate_);
}

void registerBookReviewsDetailNavigateViewClasses() {
  registerBookReviewsCellClasses();
  QVBookReviewsCell::registerCellClass<QVBookReviewsDetailNavigateView, QVBookReviewsCell>(
      "QVBookReviewsDetailNavigateView");
}

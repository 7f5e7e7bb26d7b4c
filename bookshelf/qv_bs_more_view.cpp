/*
 * Lays the menu out once, in initWithFrame, and afterwards finds its buttons by tag instead of
 * holding them in fields. The tag is the ButtonType value, which also sets the row, the title and
 * the number the delegate receives. Taps arrive in buttonDidTaped, which reports first and changes
 * the menu's own state afterwards. setCurrentSortType moves sortType_ and the check mark together,
 * while show and dismiss touch only the opacity and the place in the view tree, so a dismissed
 * menu still remembers its sort mode.
 */
#include "bookshelf/qv_bs_more_view.h"

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/ui/gestures.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/window.h"

namespace {

// Channels run from 0 to 1. The divisor must stay a floating-point 255.0, as 46 / 255 in integers
// would be 0.
pf::Ref<pf::gfx::Color> teal() { return pf::gfx::Color::colorWithRed_green_blue_alpha(46 / 255.0, 182 / 255.0, 170 / 255.0, 1); }

}  // namespace

bool QVBSMoreButton::initWithFrame(const pf::Rect& frame) {
  if (!Button::initWithFrame(frame)) return false;
  // Runs the override below once, so the clear ground and white title are in place before the
  // first touch.
  setHighlighted(false);
  return true;
}

// The pressed title colour is written into the Normal state, so a Normal title colour set from
// outside lasts only until the next press or release.
void QVBSMoreButton::setHighlighted(bool highlighted) {
  Button::setHighlighted(highlighted);
  setBackgroundColor(highlighted ? pf::gfx::Color::colorWithWhite_alpha(0.3, 0.7) : pf::gfx::Color::clearColor());
  setTitleColor_forState(highlighted ? teal() : pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
}

pf::Ref<pf::ui::View> QVBSMoreView::navigationView() {
  auto window = pf::ui::keyWindow();
  if (!window) return nullptr;
  auto root = std::dynamic_pointer_cast<pf::ui::ViewController>(window->rootViewController());
  if (!root) return window;
  if (auto tabs = std::dynamic_pointer_cast<pf::ui::TabBarController>(root)) {
    // This is the first tab, not the selected one. A tab bar without controllers falls through to
    // its own view.
    if (!tabs->viewControllers().empty()) return tabs->viewControllers().front()->view();
  }
  return root->view();
}

bool QVBSMoreView::initWithFrame(const pf::Rect&) {
  auto over = navigationView();
  // Without a key window the frame is empty and width is 0, which puts the panel at x = -160.
  if (!View::initWithFrame(over ? over->bounds() : pf::Rect{})) return false;
  const double width = bounds().width();

  // A tap anywhere outside the panel closes the menu.
  auto outside = pf::ui::View::viewWithFrame(bounds());
  outside->setBackgroundColor(pf::gfx::Color::clearColor());
  outside->addGestureRecognizer(pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      self<QVBSMoreView>(), pf::ui::Action(&QVBSMoreView::outsideTapped)));
  // Added before the panel, so the panel lies above it and touches there do not count as outside.
  addSubview(outside);

  // No mode yet: 0 is a real mode, and starting from it would make the first setCurrentSortType(0)
  // return early without drawing a check.
  sortType_ = -1;
  backgroundView_ = pf::ui::ImageView::imageViewWithImage(QVUtility::getImage(kPanelImageKey));
  // Aligned to the right edge: a width of 320 gives x = 320 - 160 = 160.
  backgroundView_->setFrame(pf::makeRect(width - kPanelWidth, QVSystemVersion() >= 7 ? kPanelY : kOldSystemPanelY,
                                         kPanelWidth, kPanelHeight));
  // The buttons are subviews of this image view, so it has to accept touches for theirs to arrive.
  backgroundView_->setUserInteractionEnabled(true);
  addSubview(backgroundView_);

  // Relies on the action types running from 0 without gaps: the last, 4, starts at 18 + 40 * 4 =
  // 178 and ends at 218, above the first sort row at 231.
  for (int type = kSearch; type <= kQuickGroup; ++type) {
    addButton(QVBSMoreButton::buttonWithFrame(pf::Rect{}), type, kFirstActionY + kButtonHeight * type);
  }
  for (int type = kSortByTime; type <= kSortByGroup; ++type) {
    auto button = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    button->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
    button->setTitleColor_forState(teal(), pf::ui::ControlStateSelected);
    button->setTitleColor_forState(teal(), pf::ui::ControlStateHighlighted);
    addButton(button, type, kFirstSortY + kButtonHeight * (type - kSortByTime));
  }
  return true;
}

void QVBSMoreView::addButton(const pf::Ref<pf::ui::Button>& button, int type, double y) {
  button->setFrame(pf::makeRect(kButtonX, y, kButtonWidth, kButtonHeight));
  button->layer()->setCornerRadius(3);
  button->setTag(type);
  button->setTitle_forState(pf::String(titleForIndex(type)), pf::ui::ControlStateNormal);
  button->titleLabel()->setFont(QVFont::systemFontOfSize(kFontSize));
  button->setExclusiveTouch(true);
  button->addTarget_action_forControlEvents(self<QVBSMoreView>(), pf::ui::Action(&QVBSMoreView::buttonDidTaped),
                                            pf::ui::ControlEventTouchUpInside);
  backgroundView_->addSubview(button);
}

std::string QVBSMoreView::titleForIndex(int index) {
  switch (index) {
    case kSearch: return "搜索书架";
    case kEdit: return "整理书籍";
    case kWiFi: return "WiFi传书";
    case kITunes: return "iTunes传书";
    case kQuickGroup: return "快速分组";
    case kSortByTime: return "时间排序";
    case kSortByGroup: return "分组排序";
    default: return "";
  }
}

pf::Ref<pf::ui::Button> QVBSMoreView::buttonOfType(int type) const {
  if (!backgroundView_) return nullptr;
  for (const auto& view : backgroundView_->subviews()) {
    auto button = std::dynamic_pointer_cast<pf::ui::Button>(view);
    if (button && button->tag() == type) return button;
  }
  return nullptr;
}

// Any mode other than 0 marks the group button, so 2 looks like 1 while sortType_ still tells them
// apart.
void QVBSMoreView::setCurrentSortType(int type) {
  if (type == sortType_) return;
  sortType_ = type;
  auto marked = buttonOfType(type != 0 ? kSortByGroup : kSortByTime);
  auto other = buttonOfType(type != 0 ? kSortByTime : kSortByGroup);
  if (!marked || !other) return;
  if (auto check = other->viewWithTag(kCheckTag)) check->removeFromSuperview();
  // Going from 1 to 2 marks the same button again, and without this a second check would pile up
  // on it.
  if (auto old = marked->viewWithTag(kCheckTag)) old->removeFromSuperview();
  auto check = pf::ui::ImageView::imageViewWithImage(QVUtility::getImage(kCheckImageKey));
  check->setFrame(pf::makeRect(105, 15, 12, 9));
  check->setTag(kCheckTag);
  marked->addSubview(check);
  marked->setSelected(true);
  other->setSelected(false);
}

void QVBSMoreView::show() {
  auto over = navigationView();
  if (!over) return;
  setAlpha(0);
  over->addSubview(self<QVBSMoreView>());
  // The animation block holds a strong reference, which keeps the menu alive while it fades.
  auto me = self<QVBSMoreView>();
  View::animateWithDuration_animations(kFadeDuration, [me] { me->setAlpha(1); });
}

void QVBSMoreView::dismiss() {
  auto me = self<QVBSMoreView>();
  // Removal waits for the completion block, as doing it at once would cut the fade short.
  View::animateWithDuration_animations_completion(
      kFadeDuration, [me] { me->setAlpha(0); }, [me](bool) { me->removeFromSuperview(); });
}

void QVBSMoreView::outsideTapped(pf::ui::TapGestureRecognizer*) { dismiss(); }

void QVBSMoreView::buttonDidTaped(pf::ui::Button* button) {
  if (!button) return;
  const int type = static_cast<int>(button->tag());
  if (auto delegate = delegate_.lock()) {
    // Mode 2 matches neither pair, so both sort buttons are reported then. This test needs a live
    // delegate; without one, setCurrentSortType itself ignores a repeated mode.
    const bool inForce = (sortType_ == 0 && type == kSortByTime) || (sortType_ == 1 && type == kSortByGroup);
    if (inForce) return;
    delegate->moreView_didSelectedButtonType(*this, type);
  }
  // If the delegate has already set this mode during the callback, the call here finds it
  // unchanged and does nothing.
  if (type == kSortByTime) {
    setCurrentSortType(0);
  } else if (type == kSortByGroup) {
    setCurrentSortType(1);
  } else if (type >= kSearch && type <= kQuickGroup) {
    dismiss();
  }
}

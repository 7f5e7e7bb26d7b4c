/*
 * Runs a bottom sheet from its dimmed layer to its removal. initDimmedSheet sets up the layer, the
 * flat panel and one tap recognizer for each, with the sheet as delegate to decide which of them
 * may take a touch. slidePanelUp then raises the panel, and tappedCancel lowers it and takes the
 * sheet out of its parent.
 */
#include "ui/qv_dimmed_sheet.h"

#include "platform/system/screen.h"
#include "platform/ui/control.h"
#include "platform/ui/gestures.h"

using pf::Rect;
using pf::makeRect;
namespace ui = pf::ui;

Rect QVDimmedSheet::screenBounds() {
  auto screen = pf::Screen::mainScreen();
  // Without a main screen the sheet falls back to 320 by 568 points.
  return screen ? screen->bounds() : makeRect(0, 0, 320, 568);
}

bool QVDimmedSheet::initDimmedSheet(double dimAlpha, const pf::Ref<pf::gfx::Color>& panelColor) {
  const Rect screen = screenBounds();
  if (!View::initWithFrame(screen)) return false;
  setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0, dimAlpha));
  setUserInteractionEnabled(true);
  dimTap_ = ui::makeRecognizer<ui::TapGestureRecognizer>(self(), ui::Action(&QVDimmedSheet::tappedCancel));
  dimTap_->setDelegate(pf::Weak<ui::GestureRecognizerDelegate>(self<QVDimmedSheet>()));
  addGestureRecognizer(dimTap_);

  // The panel starts with no height at the bottom edge, and sliding changes both its top and its
  // height: on a screen 568 high, a panel of 200 goes from y 568 to y 368.
  backGroundView_ = ui::View::viewWithFrame(makeRect(0, screen.height(), screen.width(), 0));
  backGroundView_->setBackgroundColor(panelColor);
  panelTap_ =
      ui::makeRecognizer<ui::TapGestureRecognizer>(self(), ui::Action(&QVDimmedSheet::tappedBackGroundView));
  panelTap_->setDelegate(pf::Weak<ui::GestureRecognizerDelegate>(self<QVDimmedSheet>()));
  backGroundView_->addGestureRecognizer(panelTap_);
  addSubview(backGroundView_);
  return true;
}

// The layer's tap counts only when the sheet itself was touched, so touches on the panel or its
// contents cannot close it. The panel's tap gives way when the touched view is a control; a view
// that is already gone casts to null and is let through.
std::optional<bool> QVDimmedSheet::gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer& recognizer,
                                                                        const ui::Touch& touch) {
  auto touched = touch.view.lock();
  if (&recognizer == dimTap_.get()) return touched.get() == this;
  return dynamic_cast<ui::Control*>(touched.get()) == nullptr;
}

void QVDimmedSheet::slidePanelUp(double height) {
  const Rect screen = screenBounds();
  pf::Weak<ui::View> panel = backGroundView_;
  ui::View::animateWithDuration_animations(kSlideDuration, [panel, screen, height] {
    if (auto view = panel.lock()) view->setFrame(makeRect(0, screen.height() - height, screen.width(), height));
  });
}

void QVDimmedSheet::tappedCancel() {
  // Nothing sets closing_ back to false, so a second tap during the slide cannot start another
  // removal, and a sheet closes only once.
  if (closing_) return;
  closing_ = true;
  const Rect screen = screenBounds();
  // Held weakly: the window keeps the sheet while it slides away, and an
  // animation that never ends (the application going) must not keep it.
  pf::Weak<QVDimmedSheet> weak = self<QVDimmedSheet>();
  ui::View::animateWithDuration_animations_completion(
      kSlideDuration,
      [weak, screen] {
        if (auto me = weak.lock()) {
          me->backGroundView_->setFrame(makeRect(0, screen.height(), screen.width(), 0));
          me->setAlpha(0);
        }
      },
      [weak](bool) {
        // The flag is ignored, so the sheet is removed even when the animation is reported as
        // unfinished.
        if (auto me = weak.lock()) me->removeFromSuperview();
      });
}

// QVDimmedSheet: what the application's bottom sheets share. The sheet is a
// dimmed layer over the whole screen with a panel that slides up from the
// bottom edge. A tap on the dimmed layer closes the sheet; a tap on the
// panel between its controls does nothing, and a control's own tap reaches
// the control. Closing slides the panel away, fades the layer and removes
// the sheet; once closing, it takes no more taps.
//
// Subclasses fill backGroundView() with their controls, then call
// slidePanelUp with the panel's height. Main thread only.
#pragma once

#include "platform/gfx/color.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view.h"

class QVDimmedSheet : public pf::ui::View, public pf::ui::GestureRecognizerDelegate {
 public:
  static constexpr double kSlideDuration = 0.25;

  const pf::Ref<pf::ui::View>& backGroundView() const { return backGroundView_; }
  bool isClosing() const { return closing_; }

  // Slides the panel away, then removes the sheet.
  void tappedCancel();
  void tappedBackGroundView() {}

  std::optional<bool> gestureRecognizer_shouldReceiveTouch(pf::ui::GestureRecognizer& recognizer,
                                                           const pf::ui::Touch& touch) override;

 protected:
  // Covers the screen with black at `dimAlpha` and makes the empty panel,
  // below the bottom edge, in `panelColor`.
  bool initDimmedSheet(double dimAlpha, const pf::Ref<pf::gfx::Color>& panelColor);
  // Starts the panel's slide to `height` points above the bottom edge.
  void slidePanelUp(double height);

  static pf::Rect screenBounds();

  pf::Ref<pf::ui::View> backGroundView_;

 private:
  pf::Ref<pf::ui::GestureRecognizer> dimTap_;
  pf::Ref<pf::ui::GestureRecognizer> panelTap_;
  bool closing_ = false;
};

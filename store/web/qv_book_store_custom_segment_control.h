// QVBookStoreCustomSegmentControl: the store tab's row of page titles with
// a white line under the selected one. A tap on another title selects it,
// slides the line over and sends value-changed; a tap on the selected one
// does nothing. Choosing from code always sends value-changed, even for the
// type already chosen.
#pragma once

#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/control.h"

class QVBookStoreCustomSegmentControl : public pf::ui::Control {
 public:
  static constexpr int kTagBase = 1000;
  static constexpr double kLeft = 15;
  static constexpr double kStep = 65;
  static constexpr double kButtonWidth = 50;
  static constexpr double kLineHeight = 2;
  static constexpr double kSlideSeconds = 0.3;
  static constexpr double kLayoutSeconds = 0.1;

  std::string className() const override { return "QVBookStoreCustomSegmentControl"; }
  // Null for no titles.
  static pf::Ref<QVBookStoreCustomSegmentControl> controlWithFrame_Titles(const pf::Rect& frame,
                                                                          const std::vector<pf::String>& titles);
  bool initWithFrame_Titles(const pf::Rect& frame, const std::vector<pf::String>& titles);

  uint32_t currentType() const { return currentType_; }
  void setCurrentType(uint32_t type);
  void setCurrentType_animation(uint32_t type, bool animation);

  void layoutSubviews() override;
  void segmentBtnClicked(pf::ui::Button* button);

  const std::vector<pf::Ref<pf::ui::Button>>& buttonsArray() const { return buttonsArray_; }
  const pf::Ref<pf::ui::View>& bottomLineView() const { return bottomLineView_; }

 private:
  uint32_t currentType_ = 0;
  std::vector<pf::Ref<pf::ui::Button>> buttonsArray_;
  pf::Ref<pf::ui::View> bottomLineView_;
};

// QVReaderTipView: the first-use hint of the reflowable reading screen. A
// dark overlay over the whole screen names the three tap zones of a page:
// "上一页" over the left third, "下一页" over the right third, and over the
// darker middle third that a tap there calls up the menu. Taps anywhere on
// it are swallowed; it goes after its guide overlay's delay or by its close
// button in the top right corner. Main thread only.
#pragma once

#include "app/shell/qv_helper_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

class QVReaderTipView : public QVHelperView {
 public:
  static constexpr const char* kLeftTip = "上一页";
  static constexpr const char* kRightTip = "下一页";
  static constexpr const char* kMidTip = "点击中间\n调出菜单\n\n调节字号\n亮度背景";
  static constexpr double kCloseButtonSize = 40;
  static constexpr double kCloseButtonInset = 10;
  static constexpr double kSideLabelHeight = 30;
  static constexpr double kMidLabelHeight = 100;
  static constexpr double kFontSize = 16;

  std::string className() const override { return "QVReaderTipView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  void initSubViews();
  void layoutSubviews() override;

  const pf::Ref<pf::ui::Button>& closeButton() const { return closeButton_; }
  const pf::Ref<pf::ui::View>& midView() const { return midView_; }
  const pf::Ref<pf::ui::Label>& leftTipLabel() const { return leftTipLabel_; }
  const pf::Ref<pf::ui::Label>& midTipLabel() const { return midTipLabel_; }
  const pf::Ref<pf::ui::Label>& rightTipLabel() const { return rightTipLabel_; }

  void closeButtonClicked(pf::ui::Button* sender);

 private:
  pf::Ref<pf::ui::Label> tipLabel(const char* text);

  pf::Ref<pf::ui::Button> closeButton_;
  pf::Ref<pf::ui::View> midView_;
  pf::Ref<pf::ui::Label> leftTipLabel_;
  pf::Ref<pf::ui::Label> midTipLabel_;
  pf::Ref<pf::ui::Label> rightTipLabel_;
};

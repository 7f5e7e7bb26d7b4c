/*
 * Builds the edit-mode bar as a plain view with two buttons and hands it to the caller, keeping no
 * state of its own. Both buttons report to the same target, each with its own action, and their
 * fixed tags let them be found again in the bar.
 */
#include "bookshelf/qv_bs_operation_bar.h"

#include "foundation/qv_font.h"
#include "platform/ui/button.h"

namespace {

constexpr double kButtonCorner = 3;
constexpr int kDeleteTag = 10001;
constexpr int kMoveTag = 10002;

void addButton(pf::ui::View& bar, const char* title, double x, int tag, const pf::Ref<pf::gfx::Color>& color,
               double fontSize, const pf::Ref<pf::Object>& target, const pf::ui::Action& action) {
  auto b = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  // Size and height are fixed and do not follow the bar's frame. With the x values passed below,
  // the buttons span 15 to 154 and 166 to 305, which leaves 15 on either side of a bar 320 wide.
  b->setFrame(pf::makeRect(x, 9, 139, 32));
  b->layer()->setCornerRadius(kButtonCorner);
  b->setTag(tag);
  b->setBackgroundColor(color);
  b->setTitle_forState(pf::String(title), pf::ui::ControlStateNormal);
  b->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
  b->titleLabel()->setFont(QVFont::systemFontOfSize(fontSize));
  b->addTarget_action_forControlEvents(target, action, pf::ui::ControlEventTouchUpInside);
  bar.addSubview(b);
}

}  // namespace

pf::Ref<pf::ui::View> QVBSMakeOperationBar(const pf::Rect& frame, const pf::Ref<pf::Object>& target,
                                           const pf::ui::Action& deleteAction, const pf::ui::Action& moveAction) {
  auto bar = pf::ui::View::viewWithFrame(frame);
  bar->setBackgroundColor(pf::gfx::Color::colorWithRed_green_blue_alpha(51 / 255.0, 59 / 255.0, 59 / 255.0, 0.94));
  bar->setClipsToBounds(true);
  addButton(*bar, "删除", 15, kDeleteTag, pf::gfx::Color::colorWithRed_green_blue_alpha(1, 90 / 255.0, 85 / 255.0, 1),
            17, target, deleteAction);
  addButton(*bar, "移动到", 166, kMoveTag, pf::gfx::Color::colorWithWhite_alpha(1, 0.15), 15, target, moveAction);
  return bar;
}

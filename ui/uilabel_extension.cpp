/*
 * Builds a label from an empty rectangle, so it takes up no area until the caller sizes it.
 */
#include "ui/uilabel_extension.h"

#include "foundation/qv_font.h"

namespace UILabel_Extension {

pf::Ref<pf::ui::Label> labelClearBackgroundColorFontSize(double size) {
  auto label = pf::ui::Label::labelWithFrame(pf::Rect{});
  label->setFont(QVFont::systemFontOfSize(size));
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  return label;
}

}  // namespace UILabel_Extension

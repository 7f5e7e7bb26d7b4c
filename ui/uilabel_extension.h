// Label factory of the application: a clear label in the application font.
#pragma once

#include "platform/ui/label.h"

namespace UILabel_Extension {

// Zero frame, the application font at `size`, clear background.
pf::Ref<pf::ui::Label> labelClearBackgroundColorFontSize(double size);

}  // namespace UILabel_Extension

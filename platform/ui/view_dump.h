// A view tree as text: one stable line per view, for tests, the desktop
// shell's tree key and anyone reading a screen's structure.
#pragma once

#include <string>

#include "platform/ui/view.h"

namespace pf::ui {

// Depth-first, indented two spaces a level: class, frame, alpha, tag,
// hidden, and the text or picture the view shows. Numbers carry at most two
// decimals, so a dump is the same on every machine.
std::string dumpViewTree(const View& view);

}  // namespace pf::ui

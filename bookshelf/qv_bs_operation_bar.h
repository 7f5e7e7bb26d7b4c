// The bar at the bottom of the shelf's and an opened group's edit mode: a
// red "删除" button (tag 10001) and a "移动到" button (tag 10002) on a dark
// strip that clips them, so it may slide in at any height. Main thread only.
#pragma once

#include "platform/ui/control.h"
#include "platform/ui/view.h"

pf::Ref<pf::ui::View> QVBSMakeOperationBar(const pf::Rect& frame, const pf::Ref<pf::Object>& target,
                                           const pf::ui::Action& deleteAction, const pf::ui::Action& moveAction);

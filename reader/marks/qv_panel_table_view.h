// What the side panel's pages share: a clear page view that follows the
// pager's size, and the plain table each list is drawn in.
#pragma once

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/table_view.h"

// Clear, flexible in width and height.
void QVPreparePanelPageView(pf::ui::View& view);

// A plain, clear table, flexible in width and height, without a vertical
// scroll indicator, its single-line separators in the day colour and, from
// system version 7, without separator inset. Its drag asks `panDelegate`
// whether to begin, which answers with QVPanMovesMostlyVertically.
pf::Ref<pf::ui::TableView> QVMakePanelTableView(
    const pf::Rect& frame, const pf::Weak<pf::ui::TableViewDataSource>& dataSource,
    const pf::Weak<pf::ui::TableViewDelegate>& delegate,
    const pf::Weak<pf::ui::GestureRecognizerDelegate>& panDelegate);

// Keeps a table's drag to vertical moves, so that a sideways swipe over a
// list reaches the pager the list sits in.
bool QVPanMovesMostlyVertically(pf::ui::GestureRecognizer& recognizer);

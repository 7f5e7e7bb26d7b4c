// Drivers for scroll, table and collection views in screen tests.
//
//   drag(*scrollView, {0, -300}, {0, -1200});  // a flick upwards
//   advance(5);                                 // let it come to rest
//
// drag goes through the scroll view's real pan recognizer: a finger goes
// down in the middle of the visible part, moves by `translation` (window
// points) in 1/60 s steps and lifts moving at `velocity` (window points per
// second), which is what the pan reports on release. Main thread, virtual
// clock.
#pragma once

#include <vector>

#include "platform/core/geometry.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/index_path.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"

namespace pf::testing {

void drag(ui::ScrollView& scrollView, Point translation, Point velocity = {});

// The rows a table shows once laid out, in order.
std::vector<ui::IndexPath> visibleRows(ui::TableView& table);
// The items a collection view shows once laid out, in order.
std::vector<ui::IndexPath> visibleItems(ui::CollectionView& collection);

}  // namespace pf::testing

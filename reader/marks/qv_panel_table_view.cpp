/*
 * Sets up the views that the side panel's pages have in common and decides which drags a list may
 * take. A page controller passes itself to the table as data source, delegate and drag delegate,
 * then answers the drag question with the direction test at the end. The table is left in day
 * colours, and a page that supports night mode recolours it afterwards.
 */
#include "reader/marks/qv_panel_table_view.h"

#include <cmath>

#include "foundation/qv_functions.h"
#include "platform/ui/gestures.h"

void QVPreparePanelPageView(pf::ui::View& view) {
  view.setBackgroundColor(pf::gfx::Color::clearColor());
  view.setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                           pf::ui::ViewAutoresizingFlexibleHeight);
}

pf::Ref<pf::ui::TableView> QVMakePanelTableView(
    const pf::Rect& frame, const pf::Weak<pf::ui::TableViewDataSource>& dataSource,
    const pf::Weak<pf::ui::TableViewDelegate>& delegate,
    const pf::Weak<pf::ui::GestureRecognizerDelegate>& panDelegate) {
  auto table = pf::ui::TableView::tableViewWithFrame(frame, pf::ui::TableViewStyle::Plain);
  table->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                             pf::ui::ViewAutoresizingFlexibleHeight);
  table->setDelegate(delegate);
  table->setDataSource(dataSource);
  table->setBackgroundColor(pf::gfx::Color::clearColor());
  table->setShowsVerticalScrollIndicator(false);
  table->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::SingleLine);
  table->setSeparatorColor(pf::gfx::Color::colorWithHex(0xe5e4e2));
  if (QVIsIOS7OrLater()) table->setSeparatorInset(pf::EdgeInsets{});
  table->panGestureRecognizer()->setDelegate(panDelegate);
  return table;
}

bool QVPanMovesMostlyVertically(pf::ui::GestureRecognizer& recognizer) {
  auto* pan = dynamic_cast<pf::ui::PanGestureRecognizer*>(&recognizer);
  // A recognizer that is not a pan has no translation to judge, so it may begin.
  if (pan == nullptr) return true;
  const pf::Point t = pan->translationInView(nullptr);
  // A move of (10, -4) is refused because 4 is less than 10. A tie such as (5, 5), or no movement
  // at all, counts as vertical.
  return std::fabs(t.y) >= std::fabs(t.x);
}

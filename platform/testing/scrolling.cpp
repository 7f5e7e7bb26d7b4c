/*
 * Plays a drag through a scroll view's window and lists the cells a table or collection shows. The
 * drag works out its points in window coordinates, feeds them to one Finger and steps the main
 * loop between moves, so the recognizer sees both distance and elapsed time. The two list
 * functions run pending layout before they ask for index paths.
 */
#include "platform/testing/scrolling.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/main_loop.h"
#include "platform/testing/touches.h"
#include "platform/ui/gestures.h"

namespace pf::testing {

void drag(ui::ScrollView& scrollView, Point translation, Point velocity) {
  auto window = scrollView.window();
  if (!window) {
    ADD_FAILURE() << "drag: the scroll view is in no window";
    return;
  }
  constexpr double kStep = 1.0 / 60;
  const Rect b = scrollView.bounds();
  const Point start =
      scrollView.convertPoint_toView(Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2}, nullptr);
  auto at = [&](Point d) { return Point{start.x + d.x, start.y + d.y}; };
  // Where the last step starts, so that it moves at `velocity`.
  const Point beforeLast{translation.x - velocity.x * kStep, translation.y - velocity.y * kStep};

  Finger finger(*window, start);
  MainLoop::main().advance(kStep);
  // A pan begins only past its threshold: a shorter drag goes out that far
  // first (along its own direction) and comes back.
  const double length = std::hypot(beforeLast.x, beforeLast.y);
  if (length < ui::kPanThreshold + 2) {
    // With a zero translation there is no direction to normalize, so the detour goes right instead
    // of dividing by zero.
    Point dir{1, 0};
    const double tl = std::hypot(translation.x, translation.y);
    if (tl > 0) dir = Point{translation.x / tl, translation.y / tl};
    finger.moveTo(at(Point{dir.x * (ui::kPanThreshold + 2), dir.y * (ui::kPanThreshold + 2)}));
    MainLoop::main().advance(kStep);
    finger.moveTo(at(beforeLast));
  } else {
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i) {
      if (i > 1) MainLoop::main().advance(kStep);
      finger.moveTo(at(Point{beforeLast.x * i / kSteps, beforeLast.y * i / kSteps}));
    }
  }
  // For translation -300 and velocity -1200, beforeLast is -280, so this step covers 20 points in
  // 1/60 s. The lift follows with no further clock step, which would lower the release speed.
  MainLoop::main().advance(kStep);
  finger.moveTo(at(translation));
  finger.lift();
}

}  // namespace pf::testing

namespace pf::testing {

std::vector<ui::IndexPath> visibleRows(ui::TableView& table) {
  table.layoutIfNeeded();
  return table.indexPathsForVisibleRows();
}

std::vector<ui::IndexPath> visibleItems(ui::CollectionView& collection) {
  collection.layoutIfNeeded();
  return collection.indexPathsForVisibleItems();
}

}  // namespace pf::testing

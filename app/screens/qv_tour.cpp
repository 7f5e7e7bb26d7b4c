#include "app/screens/qv_tour.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <sstream>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_base_view_controller.h"
#include "foundation/qv_global.h"
#include "platform/core/logger.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/screen.h"
#include "platform/ui/animation.h"
#include "platform/ui/layer.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace {

constexpr const char* kLog = "tour";
// How far the loop's clock moves between two looks at what the tour waits
// for: short beside any animation, so none is skipped over.
constexpr double kClockStep = 0.05;
constexpr const char* kTabNames[] = {"shelf", "store", "reviews", "personal"};

std::vector<QVTourStep>& registered() {
  static auto* steps = new std::vector<QVTourStep>();
  return *steps;
}

pf::Rect onScreen(pf::ui::View& view, const pf::Rect& rect) { return view.convertRect_toView(rect, nullptr); }

pf::Rect clipped(const pf::Rect& a, const pf::Rect& b) {
  const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  return pf::makeRect(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
}

// The list in view that takes most of the screen.
pf::Ref<pf::ui::TableView> largestList(const pf::Ref<pf::ui::View>& root, const pf::Rect& screen) {
  pf::Ref<pf::ui::TableView> best;
  double bestArea = 0;
  std::function<void(const pf::Ref<pf::ui::View>&)> walk = [&](const pf::Ref<pf::ui::View>& view) {
    if (view->isHidden() || view->alpha() < 0.01) return;
    if (auto table = pf::cast<pf::ui::TableView>(view)) {
      const pf::Rect shown = clipped(onScreen(*table, table->bounds()), screen);
      const double area = shown.width() * shown.height();
      if (area > bestArea) {
        bestArea = area;
        best = table;
      }
      return;  // rows are not lists of their own
    }
    for (const auto& sub : view->subviews()) walk(sub);
  };
  walk(root);
  return best;
}

// An alert a screen put up goes with the screen.
void dismissPrompts() {
  for (const auto& prompt : pf::ui::ModalPrompt::queue()) {
    const int64_t cancel = prompt->cancelButtonIndex();
    prompt->dismissWithClickedButtonIndex_animated(cancel >= 0 ? cancel : 0, false);
  }
}

std::string formatRect(const pf::Rect& r) {
  char text[128];
  std::snprintf(text, sizeof text, "%g\t%g\t%g\t%g", r.minX(), r.minY(), r.width(), r.height());
  return text;
}

}  // namespace

bool QVTour::loggedIn() { return QVGlobal::isLogin() || logIn(); }

namespace {

// Waits in steps until `done` holds or `seconds` of real time pass (reported
// then); between steps `step` lets the loop's clock run as its caller needs.
bool waitInSteps(QVTour& tour, const std::string& what, const std::function<bool()>& done, double seconds,
                 const std::function<void()>& step) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
  for (;;) {
    // Replies and background work land in real time, animations and
    // delayed calls on the loop's clock: each is given its turn.
    tour.waitUntil(done, kClockStep);
    if (done()) return true;
    if (Clock::now() >= deadline) {
      char waited[32];
      std::snprintf(waited, sizeof waited, "%g", seconds);
      tour.report(std::string("waited ") + waited + " s in vain for " + what);
      return false;
    }
    step();
  }
}

}  // namespace

bool QVTourWaitFor(QVTour& tour, const std::string& what, const std::function<bool()>& done, double seconds) {
  // The clock moves only while nothing is on its way: a reply slow on a
  // busy machine then finds the screen as a fast one would, never its
  // time-out run out on the loop's clock.
  return waitInSteps(tour, what, done, seconds, [&] {
    if (pf::MainLoop::main().busyQueues().empty()) tour.wait(kClockStep);
  });
}

bool QVTourWaitOnClock(QVTour& tour, const std::string& what, const std::function<bool()>& done, double seconds) {
  return waitInSteps(tour, what, done, seconds, [&] { tour.advance(kClockStep); });
}

namespace {

bool animating(const pf::ui::Layer& layer) {
  for (const auto& key : layer.animationKeys()) {
    auto animation = layer.animationForKey(key);
    if (animation && std::isfinite(animation->repeatCount())) return true;
  }
  for (const auto& sub : layer.sublayers()) {
    if (sub && animating(*sub)) return true;
  }
  return false;
}

bool inTransition(const pf::Ref<pf::ui::ViewController>& controller) {
  if (!controller) return false;
  if (controller->isInTransition()) return true;
  for (const auto& child : controller->childViewControllers()) {
    if (inTransition(child)) return true;
  }
  return inTransition(controller->presentedViewController());
}

}  // namespace

bool QVTourAtRest() {
  if (!pf::MainLoop::main().busyQueues().empty()) return false;
  for (const auto& window : pf::ui::windows()) {
    if (!window || window->isHidden()) continue;
    if (inTransition(pf::cast<pf::ui::ViewController>(window->rootViewController()))) return false;
    if (window->layer() && animating(*window->layer())) return false;
  }
  return true;
}

bool QVTourSettle(QVTour& tour, const std::string& what, const std::function<bool()>& done, double seconds) {
  if (!QVTourWaitFor(tour, what, [&] { return (!done || done()) && QVTourAtRest(); }, seconds)) return false;
  // Then the moment a device gives the screen: what it delays a little (a
  // tip's fade, a list's reload) runs, nothing being on its way, and what
  // that started ends.
  tour.wait(kQVTourSettle);
  return QVTourWaitFor(tour, what + " (at rest)", QVTourAtRest, seconds);
}

void QVTourSteps::add(const std::vector<QVTourStep>& steps) {
  auto& all = registered();
  all.insert(all.end(), steps.begin(), steps.end());
}

pf::Ref<QVMainTabBarController> QVTourTabs() { return QVControllerManager::shareManager()->rootViewController(); }

pf::Ref<pf::ui::NavigationController> QVTourTab(size_t index) {
  auto tabs = QVTourTabs();
  return tabs && tabs->viewControllers().size() > index
             ? pf::cast<pf::ui::NavigationController>(tabs->viewControllers()[index])
             : nullptr;
}

QVTourStep QVTourAction(size_t tab, std::string screen, std::string picture, std::string state,
                        std::function<bool(QVTour&)> show, std::function<void(QVTour&, bool)> leave,
                        bool needsPrevious) {
  QVTourStep step;
  step.screen = std::move(screen);
  step.tab = tab;
  step.picture = std::move(picture);
  step.state = std::move(state);
  step.show = std::move(show);
  step.leave = std::move(leave);
  step.needsPrevious = needsPrevious;
  return step;
}

QVTourHop QVTourAfterOpaqueBar() {
  return {"QVStoreBookListViewController",
          pf::Value(pf::Dictionary{{"bookListStyle", 9}, {"categoryCat", "3"}, {"displayType", 4}})};
}

QVTourHop QVTourAfterTranslucentBar() { return {"QVAboutViewController", pf::Value()}; }

std::vector<QVTourStep> QVTourThreeRoutes(const QVTourStep& step, const std::string& stem) {
  std::vector<QVTourStep> steps;
  const std::pair<const char*, std::vector<QVTourHop>> routes[] = {
      {"-root.png", {}}, {"-after-opaque.png", {QVTourAfterOpaqueBar()}}, {"-after-translucent.png", {QVTourAfterTranslucentBar()}}};
  for (const auto& [suffix, route] : routes) {
    QVTourStep one = step;
    one.route.insert(one.route.end(), route.begin(), route.end());
    one.picture = stem + suffix;
    steps.push_back(std::move(one));
  }
  return steps;
}

std::string QVTourRouteName(const QVTourStep& step) {
  std::string name = step.tab < std::size(kTabNames) ? kTabNames[step.tab] : "tab " + std::to_string(step.tab);
  for (const auto& hop : step.route) name += " > " + hop.screen;
  return name + " > " + step.screen;
}

std::string QVTourSteps::rowReport(pf::ui::ViewController& screen) {
  auto view = screen.view();
  auto window = view->window();
  auto main = pf::Screen::mainScreen();
  if (!window || !main) return {};
  const pf::Rect bounds = main->bounds();
  // The bars' edges on the screen.
  double top = 0, bottom = bounds.height();
  if (auto* navigation = screen.navigationController();
      navigation && !navigation->isNavigationBarHidden() && !navigation->navigationBar()->isHidden()) {
    const auto& bar = navigation->navigationBar();
    top = onScreen(*bar, bar->bounds()).maxY();
  }
  if (auto* tabs = UIViewController_QVMainTabBarControllerSupport::qvMainTabBarController(screen)) {
    const auto& bar = tabs->tabBar();
    if (bar && !bar->isHidden() && !tabs->tabBarHidden()) bottom = std::min(bottom, onScreen(*bar, bar->bounds()).minY());
  }
  std::ostringstream out;
  out << "# bars " << top << " " << bottom << "\n";
  auto table = largestList(view, bounds);
  if (!table) return out.str();
  std::vector<pf::ui::IndexPath> rows;
  for (int64_t s = 0; s < table->numberOfSections(); ++s) {
    const int64_t count = table->numberOfRowsInSection(s);
    if (count > 0 && rows.empty()) rows.push_back(pf::ui::IndexPath::forRow_inSection(0, s));
    if (count > 0) {
      if (rows.size() == 2) rows.pop_back();
      rows.push_back(pf::ui::IndexPath::forRow_inSection(count - 1, s));
    }
  }
  if (rows.empty()) return out.str();
  // A row takes a tap where a tap in the middle of its part between the
  // bars reaches it.
  auto measure = [&](const char* which, const pf::ui::IndexPath& path) {
    window->layoutIfNeeded();
    const pf::Rect frame = onScreen(*table, table->rectForRowAtIndexPath(path));
    auto cell = table->cellForRowAtIndexPath(path);
    bool reachable = false;
    const pf::Rect between = clipped(frame, pf::makeRect(0, top, bounds.width(), std::max(0.0, bottom - top)));
    if (cell && between.height() > 0) {
      const pf::Point middle{between.minX() + between.width() / 2, between.minY() + between.height() / 2};
      const pf::Point inWindow{middle.x - window->frame().minX(), middle.y - window->frame().minY()};
      auto hit = window->hitTest_withEvent(inWindow, nullptr);
      for (pf::ui::View* v = hit.get(); v != nullptr && !reachable; v = v->superview()) reachable = v == cell.get();
    }
    out << "row\t" << which << "\t" << formatRect(frame) << "\t" << (reachable ? 1 : 0) << "\n";
  };
  const pf::Point start = table->contentOffset();
  measure("first", rows.front());
  // The end of the list, as far as a user can scroll it. Rows measured only
  // as they come into view can make the list longer on the way: scrolled
  // again until the end stays put.
  const pf::EdgeInsets inset = table->contentInset();
  double end = -inset.top;
  for (int i = 0; i < 8; ++i) {
    const double next = std::max(-inset.top, table->contentSize().height + inset.bottom - table->bounds().height());
    if (i > 0 && next == end) break;
    end = next;
    table->setContentOffset(pf::Point{start.x, end});
    window->layoutIfNeeded();
  }
  measure("last", rows.back());
  table->setContentOffset(start);
  window->layoutIfNeeded();
  return out.str();
}

bool QVTourSteps::run(const QVTourStep& step, QVTour& tour) {
  if (step.needsLogin && !tour.loggedIn()) {
    tour.report(step.picture + ": no reader could log in at the bookstore");
    return false;
  }
  if (step.show) {
    if (!step.show(tour)) return false;
    tour.shoot(step.picture, step.state, std::string());
    return true;
  }
  auto manager = QVControllerManager::shareManager();
  auto tabs = manager->rootViewController();
  if (!tabs || step.tab >= tabs->viewControllers().size()) return false;
  auto navigation = pf::cast<pf::ui::NavigationController>(tabs->viewControllers()[step.tab]);
  if (!navigation) return false;
  // Selecting the tab shown would pop it with an animation: popped here at once.
  if (tabs->selectedIndex() != step.tab) tabs->setSelectedIndex(step.tab);
  dismissPrompts();
  navigation->popToRootViewControllerAnimated(false);
  if (!QVTourSettle(tour, step.picture + ": its tab at its root")) return false;
  auto make = [&](const std::string& cls, const pf::Value& parameter) {
    auto controller = manager->controllerWithClassName_parameter(cls, parameter);
    if (!controller) pf::logWarning(kLog, "%s: no screen of class %s", step.picture.c_str(), cls.c_str());
    return controller;
  };
  for (const auto& hop : step.route) {
    auto before = make(hop.screen, hop.parameter);
    if (!before) return false;
    navigation->pushViewController_animated(before, false);
    if (!QVTourSettle(tour, step.picture + ": " + hop.screen + " on the way", [&] {
          return navigation->topViewController() == before && before->view()->window();
        })) {
      return false;
    }
  }
  auto screen = make(step.screen, step.parameter);
  if (!screen) {
    navigation->popToRootViewControllerAnimated(false);
    return false;
  }
  navigation->pushViewController_animated(screen, false);
  // Until it shows with its replies in: what the step asks for, and the
  // loading animation of the application's screens gone.
  auto* base = dynamic_cast<QVBaseViewController*>(screen.get());
  // (A screen may take itself away on its reply, with an alert: the
  // picture then shows that.)
  const bool ready = QVTourSettle(tour, step.picture + ": " + step.screen + " with its replies", [&] {
    return (!step.ready || step.ready(*screen)) && (!base || !base->isLoadding());
  });
  if (!ready) {
    navigation->popToRootViewControllerAnimated(false);
    return false;
  }
  tour.shoot(step.picture, step.state + " (" + QVTourRouteName(step) + ")", rowReport(*screen));
  dismissPrompts();
  navigation->popToRootViewControllerAnimated(false);
  QVTourSettle(tour, step.picture + ": its tab back at its root");
  return true;
}

size_t QVTourSteps::runAll(QVTour& tour) {
  // Taken out first: a step may add steps, which the next run takes.
  std::vector<QVTourStep> steps;
  steps.swap(registered());
  size_t written = 0;
  bool previous = true;
  for (const auto& step : steps) {
    const bool shown = (!step.needsPrevious || previous) && run(step, tour);
    if (step.leave) step.leave(tour, shown);
    written += shown ? 1 : 0;
    previous = shown;
  }
  return written;
}

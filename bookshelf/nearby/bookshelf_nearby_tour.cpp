/*
 * Registers the tour's pictures of the nearby readers' screens. Each step has a show function that
 * brings a screen into a given state and tells whether it succeeded, and some have a leave
 * function that cleans up afterwards. The steps run as two chains, one for taking a book and one
 * for the list and a reader's shelf, and pass open screens along in one shared scene. Their order
 * therefore matters: later steps use what earlier ones left open. A second function registers the
 * list once more, described by its class name and parameter.
 */
#include "bookshelf/nearby/bookshelf_nearby_tour.h"

#include <memory>

#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/screens/qv_navigation.h"
#include "app/screens/qv_tour.h"
#include "app/services/qv_location.h"
#include "app/services/qv_stand_in.h"
#include "app/shell/qv_helper_view.h"
#include "bookshelf/nearby/qv_sb_personal_view_controller.h"
#include "bookshelf/nearby/qv_share_book_controller.h"
#include "bookshelf/nearby/qv_steal_view_controller.h"
#include "platform/core/pf_string.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

// What the nearby steps opened, for the steps after them.
struct NearbyScene {
  // Two separate pages, since the first closes on its own after its outcome and the second outcome
  // needs a fresh one.
  pf::Ref<QVStealViewController> steal, again;
  pf::Ref<QVShareBookController> list;
  pf::Ref<QVSBPersonalViewController> shelf;
  // Where the stand-in put the device before the tip's step took it away.
  pf::Dictionary located;
};

// Taking a book (a store book not on the shelf), over the whole window.
pf::Ref<QVStealViewController> openSteal() {
  // Null when the class name yields no such screen. The view goes straight onto the key window, so
  // no navigation controller holds the page; the scene's reference does.
  auto steal = pf::cast<QVStealViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
      "QVStealViewController", pf::Dictionary{{"productId", "20002"}}));
  if (steal) pf::ui::keyWindow()->addSubview(steal->view());
  return steal;
}

// Also ends when the page has left its superview, which happens without details. Callers must
// check contentView() afterwards to tell the two apart.
void awaitDetails(QVTour& tour, const pf::Ref<QVStealViewController>& steal) {
  QVTourSettle(tour, "steal->contentView() != nullptr || !steal->view()->superview()", [&] { return steal->contentView() != nullptr || !steal->view()->superview(); });
}

// Takes the book with the draw fixed, until its waiting picture is gone.
void take(QVTour& tour, QVStealViewController& steal, uint32_t draw) {
  // The fixed generator is static and stays in force after this returns; the last step of this
  // chain puts the default back.
  QVStealViewController::setRandomGenerator([draw] { return draw; });
  steal.buttonClicked(nullptr);
  QVTourSettle(tour, "the waiting picture gone", [&] { return !steal.imageView() || !steal.imageView()->superview(); });
}

// The outcome closes the page on its own a moment later.
void awaitOutcomeClosed(QVTour& tour, const pf::Ref<QVStealViewController>& steal, bool shown) {
  // Nothing is awaited for a step that was not shown, as there may be no outcome to close the
  // page.
  if (shown && steal) QVTourSettle(tour, "the outcome's page closed", [&] { return !steal->view()->window(); });
}

// People nearby pushed on the shelf's tab.
pf::Ref<QVShareBookController> openList(QVTour& tour) {
  // The cast gives null when the screen is missing, and nothing is pushed then. Each call pushes a
  // new list, even over one already open.
  auto list = pf::cast<QVShareBookController>(QVNavigation::nearbyControllerWithType_From(0, 0));
  if (!list) return nullptr;
  list->setHidesBottomBarWhenPushed(true);
  QVTourTab(0)->pushViewController_animated(list, false);
  QVTourSettle(tour, "the nearby readers");
  return list;
}

// Takes the picture before the screen, while QVTourAction wants the screen first. Both are plain
// strings, so the compiler would not notice a swap.
QVTourStep step(const char* picture, const char* screen, const char* state, std::function<bool(QVTour&)> show,
                std::function<void(QVTour&, bool)> leave = nullptr, bool needsPrevious = false) {
  return QVTourAction(0, screen, picture, state, std::move(show), std::move(leave), needsPrevious);
}

}  // namespace

void registerBookshelfNearbyTour() {
  // Every step's closures share this one scene, which lives as long as any of them does.
  auto s = std::make_shared<NearbyScene>();
  // Names the needsPrevious argument. Steps marked with it use scene members without a null check,
  // relying on the step before.
  const bool goesOn = true;
  QVTourSteps::add({
      // Taking a book from a nearby reader: loading, the details under the
      // waiting picture with the first attempt's guide, then two outcomes
      // with the draw fixed, noticed and taken.
      step("25-nearby-loading.png", "QVStealViewController", "taking a book: loading",
           [s](QVTour& tour) {
             s->steal = openSteal();
             if (!s->steal) {
               tour.report("taking a book: no screen of class QVStealViewController in this build");
               return false;
             }
             // Moves just past the slide-in and does not wait for the details, so that the loading
             // state is what the picture shows.
             pf::MainLoop::main().advance(QVStealViewController::kSlideDuration + 0.05);
             return true;
           }),
      step("26-nearby-details.png", "QVStealViewController",
           "taking a book: the details, the waiting picture and the guide",
           [s](QVTour& tour) {
             awaitDetails(tour, s->steal);
             if (s->steal->contentView()) return true;
             tour.report("taking a book: the bookstore sent no details");
             return false;
           },
           [s](QVTour& tour, bool shown) {
             if (!shown) return;
             // The guide lies over the page and has to go before the next step takes the book.
             for (const auto& view : s->steal->view()->subviews()) {
               if (auto guide = pf::cast<QVHelperView>(view)) guide->dismiss(false);
             }
             QVTourSettle(tour, "the nearby readers");
           },
           goesOn),
      step("27-nearby-noticed.png", "QVStealViewController", "taking a book: noticed",
           [s](QVTour& tour) {
             // A draw of 1 leads to being noticed; the later step uses 0, which leads to the book
             // being taken.
             take(tour, *s->steal, 1);
             return true;
           },
           [s](QVTour& tour, bool shown) { awaitOutcomeClosed(tour, s->steal, shown); }, goesOn),
      step("28-nearby-taken.png", "QVStealViewController", "taking a book: taken",
           [s](QVTour& tour) {
             auto again = s->again = openSteal();
             if (!again) return false;
             awaitDetails(tour, again);
             if (!again->contentView()) return false;
             take(tour, *again, 0);
             return true;
           },
           [s](QVTour& tour, bool shown) {
             awaitOutcomeClosed(tour, s->again, shown);
             if (s->steal) QVStealViewController::setRandomGenerator(nullptr);
             // The registered closures keep the scene alive, so the pages are let go here.
             s->steal = s->again = nullptr;
           },
           goesOn),
      // People nearby, logged in, around the stand-in's position: the list,
      // the alert that clears the position, a reader's shelf and one of its
      // groups, and the tip without a position.
      step("48-nearby-list.png", "QVShareBookController", "people nearby",
           [s](QVTour& tour) {
             if (!QVTourTab(0)) return false;
             // Saved before anything changes it; the tip's step replaces these answers and
             // restores them when it leaves.
             s->located = QVStandIn::answers(QVStandInLocationManager::kService);
             QVTourTabs()->setSelectedIndex(0);
             QVTourSettle(tour, "the nearby readers");
             if (!tour.loggedIn()) {
               tour.report("people nearby: no reader could log in at the bookstore");
               return false;
             }
             s->list = openList(tour);
             if (!s->list) {
               tour.report("people nearby: no screen of class QVShareBookController in this build");
               return false;
             }
             auto list = s->list;
             // Either readers or the tip ends the wait, so the list may still be empty here; the
             // shelf's step checks for that.
             QVTourSettle(tour, "!list->dataStores().empty() || list->tipView()", [&] { return !list->dataStores().empty() || list->tipView(); });
             return true;
           }),
      step("49-nearby-clear-alert.png", "QVShareBookController", "people nearby: clearing the own position",
           [s](QVTour& tour) {
             s->list->clearPosition(nullptr);
             QVTourSettle(tour, "the nearby readers");
             return true;
           },
           [](QVTour& tour, bool shown) {
             if (!shown) return;
             for (const auto& prompt : pf::ui::ModalPrompt::queue()) {
               // Cancelling rather than confirming keeps the position, which the following steps
               // still need. A prompt whose cancel index is outside its buttons, such as -1, is
               // left alone.
               const int64_t cancel = prompt->cancelButtonIndex();
               if (cancel >= 0 && cancel < int64_t(prompt->buttons().size())) {
                 prompt->buttonTapped(prompt->buttons()[size_t(cancel)].get());
               }
             }
             QVTourSettle(tour, "the nearby readers");
           },
           goesOn),
      step("50-nearby-shelf.png", "QVSBPersonalViewController", "a nearby reader's shelf",
           [s](QVTour& tour) {
             if (s->list->dataStores().empty()) return false;
             s->list->tableView_didSelectRowAtIndexPath(*s->list->tableView(), pf::ui::IndexPath::forRow_inSection(0, 0));
             QVTourSettle(tour, "the nearby readers");
             // The row's tap pushes the shelf, so it is picked up from the top of the tab's stack.
             // If another screen is there the cast gives null and the step fails.
             auto shelf = s->shelf = pf::cast<QVSBPersonalViewController>(QVTourTab(0)->topViewController());
             if (!shelf) return false;
             // An empty shelf also ends the wait, because has_value() asks whether an answer came
             // and not whether it holds books.
             QVTourSettle(tour, "shelf->booksArray().has_value() || shelf->failureLabel()", [&] { return shelf->booksArray().has_value() || shelf->failureLabel(); });
             return true;
           },
           nullptr, goesOn),
      step("51-nearby-group.png", "QVSBPersonalViewController", "a group of a nearby reader's shelf",
           [s](QVTour& tour) {
             // Opens the first group that has books in it. With no answer, or no such group, the
             // loop finds nothing and the step reports failure.
             for (const auto& item : s->shelf->booksArray().value_or(QVSBPersonalViewController::Items{})) {
               if (!item->isGrouped() || item->booksArray().empty()) continue;
               s->shelf->openGroupItem(item);
               QVTourSettle(tour, "the nearby readers");
               return true;
             }
             return false;
           },
           [s](QVTour& tour, bool) {
             // Only the shelf is dropped. The list stays in the scene because the tip's step tests
             // it to know whether the list was ever opened.
             s->shelf = nullptr;
             if (!s->list) return;
             QVTourTab(0)->popToRootViewControllerAnimated(false);
             QVTourSettle(tour, "the nearby readers");
           },
           goesOn),
      step("48-nearby-tip.png", "QVShareBookController", "people nearby without a position",
           [s](QVTour& tour) {
             // This step is not tied to the one before it, so a shelf without groups does not cost
             // the tip its picture. It checks for the list itself instead.
             if (!s->list) return false;
             QVStandIn::setServiceAnswers(QVStandInLocationManager::kService, pf::Dictionary{{"failure", 0}});
             // The failing answer is set first, so this new list starts without a position. The
             // result is only tested; the scene keeps the earlier list.
             if (!openList(tour)) return false;
             QVTourSettle(tour, "the nearby readers");
             return true;
           },
           [s](QVTour& tour, bool) {
             if (!s->list) return;
             s->list = nullptr;
             QVStandIn::setServiceAnswers(QVStandInLocationManager::kService, s->located);
             // Removes the tip's list together with whatever is still open beneath it.
             QVTourTab(0)->popToRootViewControllerAnimated(false);
             QVTourSettle(tour, "the nearby readers");
           }),
  });
}

// Describes the screen by data and has no show function of its own; QVTourThreeRoutes makes the
// steps from it.
void registerBookshelfNearbyRoutesTour() {
  QVTourStep nearby;
  nearby.screen = "QVShareBookController";
  // The same setting that openList() makes by hand on the controller.
  nearby.parameter = pf::Value(pf::Dictionary{{"hidesBottomBarWhenPushed", true}});
  nearby.tab = 0;
  nearby.needsLogin = true;
  nearby.state = "people nearby, the list";
  QVTourSteps::add(QVTourThreeRoutes(nearby, "121-nearby-list"));
}

// The headless tour (quorvina --snapshot) as data: each feature folder owns
// the steps that show its screens, in a short table beside its classes
// (screen, route, state, picture), and registers them with QVTourSteps; the
// program runs every registered step in order and checks each picture the
// same way.
//
// A step either pushes its screen by its route, or, where a picture shows a
// screen in a state a user brings about (a tap, an alert, a typed text, a
// reply held back), carries the action that brings it there from what the
// steps before it left. Such steps share what they opened through the table
// that made them, and a step that goes on from the one before is skipped
// when that one could not be shown.
//
// A route is how a user reaches the screen: a tab, then the screens pushed
// on that tab's stack before it (by class name, with their parameters). The
// same screen reached by several routes must look the same, whatever the
// screen before it did to the bars: a step's picture carries, beside its
// controls, the bars' edges and the first and last rows of the screen's
// list, which scripts/check_snapshots.py requires to lie between the bars
// and to take a tap.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/ui/view_controller.h"

// What the program gives the steps: its clock and its camera.
class QVTour {
 public:
  virtual ~QVTour() = default;
  // Lets the main loop run `seconds` of its virtual clock (and what is due).
  virtual void wait(double seconds) = 0;
  // Moves the loop's clock `seconds`, running what falls due, without
  // waiting for background work first (a request the bookstore holds).
  virtual void advance(double seconds) { wait(seconds); }
  // Runs the loop until `done` answers true or `seconds` of real time pass.
  virtual void waitUntil(const std::function<bool()>& done, double seconds) = 0;
  // Writes the picture and its controls; `extraControls` are more lines for
  // the controls file.
  virtual void shoot(const std::string& picture, const std::string& what, const std::string& extraControls) = 0;
  // Logs the tour's reader in at the bookstore afresh, registering it
  // first (false when it could not).
  virtual bool logIn() = 0;
  // Whether a reader is logged in, logging the tour's in when none is.
  bool loggedIn();
  // The window's size in points, and a finger on it at the loop's time.
  virtual pf::Size points() = 0;
  virtual void press(const pf::Point& at) = 0;
  virtual void move(const pf::Point& to) = 0;
  virtual void release(const pf::Point& at) = 0;
  // The bookstore: its root URL (its files lie below it), a form POST
  // through the application's client (the reply; null when it failed) and
  // a command on its control path ("fault", "grant", "clear"), waited for.
  virtual std::string server() = 0;
  virtual pf::Value post(const pf::Dictionary& params) = 0;
  virtual void steer(const std::string& command, const std::vector<std::pair<std::string, std::string>>& fields) = 0;
  // Says why a picture is not there.
  virtual void report(const std::string& text) = 0;
};

class QVMainTabBarController;
namespace pf::ui {
class NavigationController;
}

// The moment, on the loop's clock, a screen is given once it is at rest, for
// what it delays a little (QVTourSettle).
constexpr double kQVTourSettle = 1.5;

// How long, in real seconds, the tour waits for anything before it says what
// did not come: far more than the local bookstore and the screens take on a
// machine busy with other work, so only what never comes reaches it.
constexpr double kQVTourDeadline = 60;

// Waits on a condition: runs the loop and moves its clock a little at a time
// (so animations and delayed calls run as they would on a device) until
// `done` holds. False, with a report naming `what`, when `seconds` of real
// time passed first.
bool QVTourWaitFor(QVTour& tour, const std::string& what, const std::function<bool()>& done,
                   double seconds = kQVTourDeadline);
// As QVTourWaitFor, but the loop's clock runs on while a request is on its
// way: for what a screen does at a deadline of its own while the bookstore
// holds its request.
bool QVTourWaitOnClock(QVTour& tour, const std::string& what, const std::function<bool()>& done,
                       double seconds = kQVTourDeadline);
// Whether the windows have come to rest: no screen in a transition, no layer
// animating (but for animations that never end, as a spinner's) and no
// background work under way.
bool QVTourAtRest();
// Waits until `done` (when given) holds and the windows are at rest, then
// gives the screen kQVTourSettle on the loop's clock (what it delays a little
// runs, as on a device) and waits for rest again: the screen is drawn as it
// will stay. False as QVTourWaitFor.
bool QVTourSettle(QVTour& tour, const std::string& what, const std::function<bool()>& done = nullptr,
                  double seconds = kQVTourDeadline);

// The main tab bar, and the navigation stack on its tab `index` (0 the
// shelf, 1 the store, 2 the reviews, 3 the personal centre); null when
// there is none.
pf::Ref<QVMainTabBarController> QVTourTabs();
pf::Ref<pf::ui::NavigationController> QVTourTab(size_t index);

// A screen pushed on the way, by class name.
struct QVTourHop {
  std::string screen;
  pf::Value parameter;
};

struct QVTourStep {
  // The screen shown (by class name, made through the controller manager).
  std::string screen;
  pf::Value parameter;
  // The tab whose stack it is pushed on (0 the shelf .. 3 the personal
  // centre) and what is pushed before it there, root first.
  size_t tab = 0;
  std::vector<QVTourHop> route;
  // What the picture shows, and its file name.
  std::string state;
  std::string picture;
  // Whether the screen has what it waits for (its replies); null: a few
  // settling rounds are enough.
  std::function<bool(pf::ui::ViewController&)> ready;
  // The screen is for a reader who logged in.
  bool needsLogin = false;
  // Brings the screen into the state shown, from what the steps before it
  // left; a step with it is shot as it then stands, not pushed by its
  // route. False: it could not (it reports why), nothing is written.
  std::function<bool(QVTour&)> show;
  // Run after every step, told whether it was shown (false too when it
  // was skipped): closes what the step, or the ones it goes on from,
  // opened, as far as they got.
  std::function<void(QVTour&, bool shown)> leave;
  // Goes on from the step before it: skipped when that one was not shown.
  bool needsPrevious = false;
};

// A step shown by its action (see QVTourStep::show) on the stack of tab
// `tab`; `screen` names what it shows.
QVTourStep QVTourAction(size_t tab, std::string screen, std::string picture, std::string state,
                        std::function<bool(QVTour&)> show, std::function<void(QVTour&, bool)> leave = nullptr,
                        bool needsPrevious = false);

// The screens a step's route passes, one of each kind of bar: the store's
// free-today list (an opaque bar with the store's picture) and the about
// page (the see-through bar every stack starts with).
QVTourHop QVTourAfterOpaqueBar();
QVTourHop QVTourAfterTranslucentBar();
// The step reached from its tab's root, after an opaque bar and after a
// translucent one: three steps named "<stem>-root.png", "<stem>-after-
// opaque.png" and "<stem>-after-translucent.png".
std::vector<QVTourStep> QVTourThreeRoutes(const QVTourStep& step, const std::string& stem);

// The registered steps, in the order they were added, until they run.
class QVTourSteps {
 public:
  static void add(const std::vector<QVTourStep>& steps);
  // Runs the steps added since the last run, in order, and forgets them
  // (the program may show screens of its own between runs); the number of
  // pictures written.
  static size_t runAll(QVTour& tour);
  // Runs one: reaches the screen by its route (or brings it about by its
  // action), measures its list and shoots. False (nothing written) when a
  // screen of the route cannot be made or the action could not show it.
  static bool run(const QVTourStep& step, QVTour& tour);
  // The lines a step adds to its controls file for `screen`, as it stands:
  // "# bars TOP BOTTOM" and a "row" line for the first and the last row of
  // its largest list in view (the last one measured scrolled to the end).
  static std::string rowReport(pf::ui::ViewController& screen);
};

// The names a route reads as in the tour's index: "shelf > QVAboutViewController".
std::string QVTourRouteName(const QVTourStep& step);

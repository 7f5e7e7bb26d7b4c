// The headless tour (quorvina --snapshot) as data: each feature folder owns
// the steps that show its screens, in a short table beside its classes
// (screen, route, state, picture), and registers them with QVTourSteps; the
// program runs every registered step in order and checks each picture the
// same way.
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

#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/ui/view_controller.h"

// What the program gives the steps: its clock and its camera.
class QVTour {
 public:
  virtual ~QVTour() = default;
  // Lets the main loop run `seconds` of its virtual clock (and what is due).
  virtual void wait(double seconds) = 0;
  // Runs the loop until `done` answers true or `seconds` of real time pass.
  virtual void waitUntil(const std::function<bool()>& done, double seconds) = 0;
  // Writes the picture and its controls; `extraControls` are more lines for
  // the controls file.
  virtual void shoot(const std::string& picture, const std::string& what, const std::string& extraControls) = 0;
  // Logs a reader in at the bookstore (false when none could).
  virtual bool logIn() = 0;
};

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
};

// The screens a step's route passes, one of each kind of bar: the store's
// free-today list (an opaque bar with the store's picture) and the about
// page (the see-through bar every stack starts with).
QVTourHop QVTourAfterOpaqueBar();
QVTourHop QVTourAfterTranslucentBar();
// The step reached from its tab's root, after an opaque bar and after a
// translucent one: three steps named "<stem>-root.png", "<stem>-after-
// opaque.png" and "<stem>-after-translucent.png".
std::vector<QVTourStep> QVTourThreeRoutes(const QVTourStep& step, const std::string& stem);

// The registered steps, in the order they were added.
class QVTourSteps {
 public:
  static void add(const std::vector<QVTourStep>& steps);
  static const std::vector<QVTourStep>& all();
  // Runs every step; the number of pictures written.
  static size_t runAll(QVTour& tour);
  // Runs one: reaches the screen by its route, measures its list and shoots.
  // False (nothing written) when a screen of the route cannot be made.
  static bool run(const QVTourStep& step, QVTour& tour);
  // The lines a step adds to its controls file for `screen`, as it stands:
  // "# bars TOP BOTTOM" and a "row" line for the first and the last row of
  // its largest list in view (the last one measured scrolled to the end).
  static std::string rowReport(pf::ui::ViewController& screen);
};

// The names a route reads as in the tour's index: "shelf > QVAboutViewController".
std::string QVTourRouteName(const QVTourStep& step);

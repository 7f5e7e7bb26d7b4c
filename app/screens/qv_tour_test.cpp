#include "app/screens/qv_tour.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "foundation/qv_global.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/worker_pool.h"
#include "platform/testing/platform_test.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/animation.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace {

// The program's side of the tour, noting what the runner asks of it: the
// camera and the login are the program's, outside the runner under test.
class NotingTour : public QVTour {
 public:
  std::vector<std::string> notes;
  bool loginWorks = true;

  void wait(double) override {}
  void waitUntil(const std::function<bool()>& done, double) override { done(); }
  void shoot(const std::string& picture, const std::string&, const std::string&) override {
    notes.push_back("shoot " + picture);
  }
  bool logIn() override {
    notes.push_back("log in");
    if (loginWorks) QVGlobal::setIsLogin(true);
    return loginWorks;
  }
  pf::Size points() override { return {320, 568}; }
  void press(const pf::Point&) override {}
  void move(const pf::Point&) override {}
  void release(const pf::Point&) override {}
  std::string server() override { return "http://127.0.0.1:9"; }
  pf::Value post(const pf::Dictionary&) override { return pf::Value(); }
  void steer(const std::string&, const std::vector<std::pair<std::string, std::string>>&) override {}
  void report(const std::string& text) override { notes.push_back("report " + text); }
};

class TourStepsTest : public pf::testing::PlatformTest {
 protected:
  // A step whose action notes it ran and answers `shows`; its leave notes
  // whether the picture was taken.
  QVTourStep noted(const std::string& picture, bool shows, bool needsPrevious = false) {
    return QVTourAction(
        0, "QVAboutViewController", picture, "a state",
        [this, picture, shows](QVTour&) {
          tour_.notes.push_back("show " + picture);
          return shows;
        },
        [this, picture](QVTour&, bool shown) { tour_.notes.push_back("leave " + picture + (shown ? " shown" : "")); },
        needsPrevious);
  }
  NotingTour tour_;
};

// Steps run in the order added; a step that goes on from the one before is
// skipped when that one could not be shown, and every step's leave runs,
// told whether its picture was taken. What ran is forgotten: the next run
// takes only what was added since.
TEST_F(TourStepsTest, StepsGoOnFromTheOnesBeforeAndEachLeavesAfterIt) {
  QVTourSteps::add({noted("a.png", true), noted("b.png", false), noted("c.png", true, true),
                    noted("d.png", true), noted("e.png", true, true)});
  EXPECT_EQ(QVTourSteps::runAll(tour_), 3u);
  EXPECT_EQ(tour_.notes, (std::vector<std::string>{
                             "show a.png", "shoot a.png", "leave a.png shown",  //
                             "show b.png", "leave b.png",                       //
                             "leave c.png",                                     //
                             "show d.png", "shoot d.png", "leave d.png shown",  //
                             "show e.png", "shoot e.png", "leave e.png shown"}));

  tour_.notes.clear();
  QVTourSteps::add({noted("f.png", true)});
  EXPECT_EQ(QVTourSteps::runAll(tour_), 1u);
  EXPECT_EQ(tour_.notes, (std::vector<std::string>{"show f.png", "shoot f.png", "leave f.png shown"}));
}

// A step for a reader who logged in logs one in only when none is, and is
// not shown when none could be.
TEST_F(TourStepsTest, AStepForALoggedInReaderLogsOneInOnlyWhenNeeded) {
  QVTourStep needing = noted("in.png", true);
  needing.needsLogin = true;

  tour_.loginWorks = false;
  QVTourSteps::add({needing});
  EXPECT_EQ(QVTourSteps::runAll(tour_), 0u);
  ASSERT_EQ(tour_.notes.size(), 3u);
  EXPECT_EQ(tour_.notes[0], "log in");
  EXPECT_EQ(tour_.notes[1].rfind("report in.png", 0), 0u) << tour_.notes[1];
  EXPECT_EQ(tour_.notes[2], "leave in.png");

  tour_.notes.clear();
  tour_.loginWorks = true;
  QVTourSteps::add({needing, needing});
  EXPECT_EQ(QVTourSteps::runAll(tour_), 2u);
  EXPECT_EQ(tour_.notes, (std::vector<std::string>{"log in", "show in.png", "shoot in.png", "leave in.png shown",
                                                   "show in.png", "shoot in.png", "leave in.png shown"}));
}


// The program's clock and loop as the tour is given them: a wait moves the
// virtual clock between two settles, a wait until runs the loop in real time.
class LoopTour : public NotingTour {
 public:
  void wait(double seconds) override {
    auto& loop = pf::MainLoop::main();
    loop.settle();
    loop.advance(seconds);
    loop.settle();
  }
  void advance(double seconds) override { pf::MainLoop::main().advance(seconds); }
  void waitUntil(const std::function<bool()>& done, double seconds) override {
    pf::MainLoop::main().runUntil(done, seconds);
  }
};

class TourWaitTest : public pf::testing::UiTest {
 protected:
  LoopTour tour_;
};

// A wait on a condition sees what comes later on the loop's clock and what a
// background thread brings, and gives up naming what did not come.
TEST_F(TourWaitTest, WaitsForWhatComesOnTheClockOrFromAThreadAndNamesWhatNeverCame) {
  std::vector<std::string> seen;
  pf::MainLoop::main().schedule(3, [&] { seen.push_back("delayed call"); });
  EXPECT_TRUE(QVTourWaitFor(tour_, "the delayed call", [&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{"delayed call"});
  EXPECT_GE(pf::MainLoop::main().now(), 3.0);

  std::atomic<bool> landed{false};
  std::thread reply([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    landed = true;
  });
  EXPECT_TRUE(QVTourWaitFor(tour_, "the reply", [&] { return landed.load(); }));
  reply.join();

  EXPECT_FALSE(QVTourWaitFor(tour_, "a reply that never comes", [] { return false; }, 0.3));
  ASSERT_FALSE(tour_.notes.empty());
  EXPECT_EQ(tour_.notes.back(), "report waited 0.3 s in vain for a reply that never comes");
}

// While a request is on its way the loop's clock stands, so a slow reply
// never finds a time-out run out; only the wait for a screen's own deadline
// lets it run on.
TEST_F(TourWaitTest, TheClockStandsWhileARequestIsOnItsWayUnlessTheWaitIsForADeadline) {
  bool deadline = false;
  pf::MainLoop::main().schedule(2, [&] { deadline = true; });
  pf::detail::activityBegin("held request");
  EXPECT_FALSE(QVTourWaitFor(tour_, "the deadline", [&] { return deadline; }, 0.5));
  EXPECT_FALSE(deadline);
  EXPECT_TRUE(QVTourWaitOnClock(tour_, "the deadline", [&] { return deadline; }));
  pf::detail::activityEnd("held request");
  EXPECT_GE(pf::MainLoop::main().now(), 2.0);
}

// The windows are at rest once a screen's transition and its views'
// animations ended; an animation that never ends (a spinner's) is no
// reason to wait.
TEST_F(TourWaitTest, SettlingWaitsForTransitionsAndAnimationsButNotForOnesThatNeverEnd) {
  auto root = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
  window()->setRootViewController(root);
  ASSERT_TRUE(settle());
  auto presented = pf::make<pf::ui::ViewController>(&pf::ui::ViewController::init);
  bool presentedDone = false;
  root->presentViewController_animated_completion(presented, true, [&] { presentedDone = true; });
  EXPECT_FALSE(QVTourAtRest());
  ASSERT_TRUE(QVTourSettle(tour_, "the presentation"));
  EXPECT_TRUE(presentedDone);

  auto box = pf::ui::View::viewWithFrame(pf::makeRect(0, 0, 40, 40));
  presented->view()->addSubview(box);
  bool faded = false;
  pf::ui::View::animateWithDuration_animations_completion(2, [&] { box->setAlpha(0); }, [&](bool) { faded = true; });
  EXPECT_FALSE(QVTourAtRest());
  ASSERT_TRUE(QVTourSettle(tour_, "the fade"));
  EXPECT_TRUE(faded);

  auto spin = pf::ui::BasicAnimation::animationWithKeyPath("transform.rotation");
  spin->setDuration(1);
  spin->setRepeatCount(HUGE_VAL);
  box->layer()->addAnimation_forKey(spin, "spin");
  EXPECT_TRUE(QVTourAtRest());
}

}  // namespace

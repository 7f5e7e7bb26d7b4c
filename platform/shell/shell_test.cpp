#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/net/network_start.h"
#include "platform/net/testing/own_process.h"
#include "platform/runtime/main_loop.h"
#include "platform/shell/compositor.h"
#include "platform/shell/host.h"
#include "platform/shell/options.h"
#include "platform/shell/script.h"
#include "platform/shell/sdl_window.h"
#include "platform/shell/shell.h"
#include "platform/shell/window_placement.h"
#include "platform/system/application.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"

namespace pf::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// -- Options -----------------------------------------------------------------

TEST(ShellOptions, ReadsWhatItKnowsAndLeavesTheRest) {
  std::string error;
  auto o = parseOptions({"tables", "--size", "375x667", "--scale", "3", "--snapshot", "a.png",
                         "--wait", "0.5", "--script", "s.txt", "--flag"},
                        &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->points.width, 375);
  EXPECT_EQ(o->points.height, 667);
  EXPECT_EQ(o->scale, 3);
  EXPECT_TRUE(o->headless());
  EXPECT_EQ(o->wait, 0.5);
  EXPECT_EQ(o->scriptPath, "s.txt");
  EXPECT_THAT(o->rest, ElementsAre("tables", "--flag"));

  auto defaults = parseOptions({}, &error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->points.width, 320);
  EXPECT_EQ(defaults->points.height, 568);
  EXPECT_EQ(defaults->scale, 2);
  EXPECT_FALSE(defaults->headless());
}

TEST(ShellOptions, RefusesMalformedValuesNamingTheOption) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--size", "320"}, "--size 320"},
      {{"--size", "0x568"}, "--size 0x568"},
      {{"--size", "320x568px"}, "--size 320x568px"},
      {{"--scale", "1.5"}, "--scale 1.5"},
      {{"--scale"}, "--scale needs a value"},
      {{"--snapshot", "a.png", "--wait", "-1"}, "--wait -1"},
      {{"--wait", "2"}, "--wait needs --snapshot"},
      {{"--script", "s.txt"}, "--script needs --snapshot"},
  };
  for (const auto& [args, expected] : cases) {
    std::string error;
    EXPECT_FALSE(parseOptions(args, &error)) << expected;
    EXPECT_THAT(error, HasSubstr(expected));
  }
}

// -- Mouse to touches ----------------------------------------------------------

struct Expected {
  ui::TouchPhase phase;
  double x, y;
};

void expectTouches(const std::vector<ui::Touch>& got, const std::vector<Expected>& want,
                   const std::string& where) {
  ASSERT_EQ(got.size(), want.size()) << where;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].phase, want[i].phase) << where << " touch " << i;
    EXPECT_DOUBLE_EQ(got[i].locationInWindow.x, want[i].x) << where << " touch " << i;
    EXPECT_DOUBLE_EQ(got[i].locationInWindow.y, want[i].y) << where << " touch " << i;
  }
}

TEST(ShellTouchMapper, MapsWindowPixelsToPointsAtEveryScale) {
  using P = ui::TouchPhase;
  for (double scale : {1.0, 2.0, 3.0}) {
    const std::string where = "scale " + std::to_string(int(scale));
    TouchMapper m(Size{320 * scale, 568 * scale}, Size{320, 568});
    auto at = [&](double x, double y) { return Point{x * scale, y * scale}; };
    expectTouches(m.press(at(10, 20), false, 1.0), {{P::Began, 10, 20}}, where);
    expectTouches(m.move(at(10, 20), false, 1.01), {}, where + " (no move)");
    expectTouches(m.move(at(15, 40), false, 1.02), {{P::Moved, 15, 40}}, where);
    // Alt pressed mid-drag puts a finger down mirrored about the centre.
    expectTouches(m.move(at(20, 40), true, 1.03), {{P::Moved, 20, 40}, {P::Began, 300, 528}}, where);
    expectTouches(m.move(at(30, 50), true, 1.04), {{P::Moved, 30, 50}, {P::Moved, 290, 518}}, where);
    // Alt let go lifts the second finger where it was.
    expectTouches(m.move(at(30, 50), false, 1.05), {{P::Ended, 290, 518}}, where);
    expectTouches(m.release(at(31, 52), 1.06), {{P::Ended, 31, 52}}, where);
    EXPECT_FALSE(m.isDown());
    // No button: moves and releases send nothing.
    expectTouches(m.move(at(40, 40), false, 1.07), {}, where);
    expectTouches(m.release(at(40, 40), 1.08), {}, where);
    // Alt held from the start: a pinch of two fingers, both cancelled when the window loses the mouse.
    expectTouches(m.press(at(100, 200), true, 2.0), {{P::Began, 100, 200}, {P::Began, 220, 368}}, where);
    expectTouches(m.cancel(2.1), {{P::Cancelled, 100, 200}, {P::Cancelled, 220, 368}}, where);
  }
}

// -- The window's place on the display ---------------------------------------------

TEST(ShellWindowPlacement, ScalesDownToTheUsableAreaKeepingTheAspectAndStaysOnIt) {
  struct Case {
    const char* what;
    Size points;
    double scale;
    DisplayArea usable;
    WindowBorders borders;
    WindowPlacement want;
  } cases[] = {
      // 1136 pixels on 768: scaled to the display's height, centred across.
      {"1024x768", {320, 568}, 2, {0, 0, 1024, 768}, {}, {295, 0, 433, 768}},
      // A top panel and the window manager's frame both take their room.
      {"1024x768, panel and frame", {320, 568}, 2, {0, 27, 1024, 741}, {37, 1, 1, 1}, {314, 64, 396, 703}},
      // Room enough: the size asked for, never larger, centred.
      {"tall display", {320, 568}, 2, {0, 0, 1080, 1920}, {}, {220, 392, 640, 1136}},
      // A second display to the right of the first.
      {"second display", {320, 568}, 3, {1920, 0, 1920, 1080}, {}, {2576, 0, 608, 1080}},
      // A display narrower than tall windows allow: the width decides.
      {"narrow", {320, 568}, 2, {0, 0, 300, 2000}, {}, {0, 733, 300, 533}},
      // Nothing known about the display: as asked.
      {"unknown display", {320, 568}, 2, {}, {}, {0, 0, 640, 1136}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowPlacement got = placeWindow(c.points, c.scale, c.usable, c.borders);
    EXPECT_EQ(got, c.want) << got.x << "," << got.y << " " << got.width << "x" << got.height;
    if (c.usable.width == 0) continue;
    // The frame lies on the usable area, and the picture is not stretched.
    EXPECT_GE(got.x - c.borders.left, c.usable.x);
    EXPECT_GE(got.y - c.borders.top, c.usable.y);
    EXPECT_LE(got.x + got.width + c.borders.right, c.usable.x + c.usable.width);
    EXPECT_LE(got.y + got.height + c.borders.bottom, c.usable.y + c.usable.height);
    EXPECT_NEAR(double(got.width) / got.height, c.points.width / c.points.height, 1.0 / got.height);
  }
}

TEST(ShellTouchMapper, CarriesTimestampsAndOneIdentifierPerFinger) {
  TouchMapper m(Size{640, 1136}, Size{320, 568});
  const auto down = m.press(Point{20, 20}, true, 5.0);
  const auto moved = m.move(Point{40, 40}, true, 5.25);
  const auto up = m.release(Point{40, 40}, 5.5);
  ASSERT_EQ(down.size(), 2u);
  ASSERT_EQ(moved.size(), 2u);
  ASSERT_EQ(up.size(), 2u);
  EXPECT_NE(down[0].identifier, down[1].identifier);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(moved[i].identifier, down[i].identifier);
    EXPECT_EQ(up[i].identifier, down[i].identifier);
  }
  EXPECT_EQ(down[0].timestamp, 5.0);
  EXPECT_EQ(moved[1].timestamp, 5.25);
  EXPECT_EQ(up[0].timestamp, 5.5);
  // The next press is a new finger.
  EXPECT_NE(m.press(Point{1, 1}, false, 6).front().identifier, down[0].identifier);
}

// -- The host around the application ---------------------------------------------

class Recorder : public ApplicationDelegate {
 public:
  void applicationDidBecomeActive(Application&) override { calls.push_back("active"); }
  void applicationWillResignActive(Application&) override { calls.push_back("resign"); }
  void applicationDidEnterBackground(Application&) override { calls.push_back("background"); }
  void applicationWillEnterForeground(Application&) override { calls.push_back("foreground"); }
  void applicationDidReceiveMemoryWarning(Application&) override { calls.push_back("memory"); }
  std::optional<bool> application_openURL_sourceApplication_annotation(
      Application&, const std::string& url, const std::string&, const Value&) override {
    calls.push_back("open " + url);
    return true;
  }
  std::vector<std::string> calls;
};

// A button that counts its taps; the counter lives as long as the button.
class TapCounter : public Object {
 public:
  void tapped() { ++count; }
  int count = 0;
};

Ref<TapCounter> addCountingButton(ui::View& parent, const Rect& frame) {
  auto counter = make<TapCounter>();
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  button->setFrame(frame);
  button->addTarget_action_forControlEvents(counter, ui::Action(&TapCounter::tapped),
                                            ui::ControlEventTouchUpInside);
  parent.addSubview(button);
  return counter;
}

class ShellHostTest : public testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    recorder_ = make<Recorder>();
    Application::sharedApplication()->setDelegate(recorder_);
  }
  // The host of a window at scale 2: mouse positions are pixels.
  Host& host() { return host_; }
  static Point px(double x, double y) { return Point{x * 2, y * 2}; }

  void click(Point points) {
    host_.mouseDown(px(points.x, points.y), false, MainLoop::main().now());
    advance(0.05);
    host_.mouseUp(px(points.x, points.y), MainLoop::main().now());
    settle();
  }

  Ref<ui::TextField> editField(const String& text) {
    auto field = ui::TextField::textFieldWithFrame(makeRect(20, 100, 200, 30));
    window()->addSubview(field);
    field->setText(text);
    EXPECT_TRUE(field->becomeFirstResponder());
    settle();
    return field;
  }

  Ref<Recorder> recorder_;
  std::istringstream in_;
  std::ostringstream out_;
  Host host_{Size{320, 568}, Size{640, 1136}, in_, out_};
};

TEST_F(ShellHostTest, HomeKeyTwiceGoesToTheBackgroundAndBack) {
  EXPECT_TRUE(host().pressKey(Key::F1));
  EXPECT_EQ(Application::sharedApplication()->applicationState(), ApplicationState::Background);
  EXPECT_TRUE(host().pressKey(Key::F1));
  EXPECT_EQ(Application::sharedApplication()->applicationState(), ApplicationState::Active);
  EXPECT_TRUE(host().pressKey(Key::F2));
  EXPECT_THAT(recorder_->calls, ElementsAre("resign", "background", "foreground", "active", "memory"));
}

TEST_F(ShellHostTest, OpenURLKeyReadsTheURLFromItsInput) {
  in_.str("quorvina://book/42\n\n");
  EXPECT_TRUE(host().pressKey(Key::F3));
  EXPECT_THAT(recorder_->calls, ElementsAre("open quorvina://book/42"));
  EXPECT_THAT(out_.str(), HasSubstr("opened quorvina://book/42"));
  // An empty line, then the end of the input: nothing to open.
  EXPECT_FALSE(host().pressKey(Key::F3));
  EXPECT_FALSE(host().pressKey(Key::F3));
  EXPECT_EQ(recorder_->calls.size(), 1u);
}

TEST_F(ShellHostTest, ShakeKeyTellsTheApplication) {
  int shakes = 0;
  auto token = NotificationCenter::defaultCenter()->addObserverForName(kShakeNotification, nullptr,
                                                                      [&](const Notification&) { ++shakes; });
  EXPECT_EQ(keyNamed("F4"), Key::F4);
  EXPECT_TRUE(host().pressKey(Key::F4));
  EXPECT_EQ(shakes, 1);
}

TEST_F(ShellHostTest, TreeAndSnapshotKeysShowTheScreen) {
  auto label = ui::Label::labelWithFrame(makeRect(10, 30, 100, 20));
  label->setText("hello");
  window()->addSubview(label);
  settle();
  EXPECT_TRUE(host().pressKey(Key::F12));
  EXPECT_THAT(out_.str(), HasSubstr("Label frame={{10, 30}, {100, 20}} text=\"hello\""));
  host().setSnapshotFolder(scratch());
  EXPECT_TRUE(host().pressKey(Key::F11));
  const std::string path = scratch() + "/snapshot-1.png";
  auto image = gfx::Image::imageWithContentsOfFile(path, 2);
  ASSERT_TRUE(image) << out_.str();
  EXPECT_EQ(image->pixelWidth(), 640);
  EXPECT_EQ(image->pixelHeight(), 1136);
}

TEST_F(ShellHostTest, ClickTapsTheButtonUnderThePointerInTheTopWindow) {
  auto normal = addCountingButton(*window(), makeRect(100, 200, 100, 50));
  settle();
  click(Point{150, 225});
  EXPECT_EQ(normal->count, 1);

  // A window above covering the lower half takes the touches there, in
  // its own coordinates.
  auto sheet = ui::Window::windowWithFrame(makeRect(0, 284, 320, 284));
  sheet->setWindowLevel(ui::WindowLevelAlert);
  auto above = addCountingButton(*sheet, makeRect(0, 0, 320, 100));
  sheet->makeKeyAndVisible();
  settle();
  click(Point{150, 300});
  click(Point{150, 225});
  EXPECT_EQ(above->count, 1);
  EXPECT_EQ(normal->count, 2);
}

TEST_F(ShellHostTest, WheelScrollsTheInnermostScrollViewWithinItsContent) {
  struct Watcher : Object, ui::ScrollViewDelegate {
    void scrollViewDidScroll(ui::ScrollView& s) override {
      ++scrolls;
      if (s.isDragging()) ++whileDragging;
    }
    int scrolls = 0, whileDragging = 0;
  };
  auto outer = ui::ScrollView::scrollViewWithFrame(makeRect(0, 0, 320, 568));
  outer->setContentSize(Size{320, 2000});
  auto inner = ui::ScrollView::scrollViewWithFrame(makeRect(0, 100, 320, 100));
  inner->setContentSize(Size{320, 150});
  auto watcher = make<Watcher>();
  inner->setDelegate(watcher);
  outer->addSubview(inner);
  window()->addSubview(outer);
  settle();

  // One notch towards the user moves the inner content 40 points on, the
  // next stops at its end (50), a further one changes nothing.
  EXPECT_TRUE(host().wheel(px(100, 150), 0, -1));
  EXPECT_EQ(inner->contentOffset().y, 40);
  EXPECT_TRUE(host().wheel(px(100, 150), 0, -1));
  EXPECT_EQ(inner->contentOffset().y, 50);
  EXPECT_FALSE(host().wheel(px(100, 150), 0, -1));
  EXPECT_EQ(outer->contentOffset().y, 0);
  EXPECT_EQ(watcher->scrolls, 2);
  EXPECT_EQ(watcher->whileDragging, 0);
  // Back up, stopping at the top.
  EXPECT_TRUE(host().wheel(px(100, 150), 0, 3));
  EXPECT_EQ(inner->contentOffset().y, 0);
  // Outside the inner view the outer one moves.
  EXPECT_TRUE(host().wheel(px(100, 400), 0, -2.5));
  EXPECT_EQ(outer->contentOffset().y, 100);
}

TEST_F(ShellHostTest, TextAndEditingKeysGoToTheInputBeingEdited) {
  EXPECT_FALSE(host().insertText("x"));
  EXPECT_FALSE(host().pressKey(Key::Backspace));
  auto field = editField("ab");
  EXPECT_TRUE(host().insertText("c中"));
  EXPECT_EQ(field->text(), "abc中");
  EXPECT_TRUE(host().pressKey(Key::Left));
  EXPECT_TRUE(host().pressKey(Key::Left));
  EXPECT_TRUE(host().insertText("-"));
  EXPECT_EQ(field->text(), "ab-c中");
  EXPECT_TRUE(host().pressKey(Key::Backspace));
  EXPECT_TRUE(host().pressKey(Key::Right));
  EXPECT_TRUE(host().pressKey(Key::Right));
  EXPECT_TRUE(host().pressKey(Key::Right));  // at the end already: stays
  EXPECT_TRUE(host().insertText("!"));
  EXPECT_EQ(field->text(), "abc中!");
  // The input method's composition shows the candidate bar.
  host().composition("zhong");
  EXPECT_TRUE(keyboard()->showsCandidateBar());
  EXPECT_EQ(field->text(), "abc中!zhong");
  EXPECT_TRUE(field->markedTextRange());
  host().composition("");
  EXPECT_FALSE(keyboard()->showsCandidateBar());
  EXPECT_EQ(field->text(), "abc中!");
  // The commit replaces the composition, whichever of the two events the
  // input method sends first.
  host().composition("guo");
  EXPECT_TRUE(host().insertText("国"));
  host().composition("");
  EXPECT_EQ(field->text(), "abc中!国");
  EXPECT_FALSE(field->markedTextRange());
  EXPECT_EQ(host().textInputRect(), makeRect(20, 100, 200, 30));
}

TEST_F(ShellHostTest, CaretStepsOverASurrogatePairAsOneCharacter) {
  auto field = editField(String("a\U0001F600"));
  EXPECT_TRUE(host().pressKey(Key::Left));
  EXPECT_EQ(field->selectedRange(), (ui::TextRange{1, 0}));
  EXPECT_TRUE(host().pressKey(Key::Right));
  EXPECT_EQ(field->selectedRange(), (ui::TextRange{3, 0}));
}

TEST_F(ShellHostTest, CopyAndPasteBridgeTheDesktopClipboard) {
  std::optional<std::string> desktop;
  host().setClipboard(Clipboard{[&] { return desktop; }, [&](const std::string& t) { desktop = t; }});
  auto field = editField("hello");
  field->setSelectedRange(ui::TextRange{0, 4});
  EXPECT_TRUE(host().pressKey(Key::Copy));
  EXPECT_EQ(desktop, "hell");
  desktop = "world";
  field->setSelectedRange(ui::TextRange{5, 0});
  EXPECT_TRUE(host().pressKey(Key::Paste));
  EXPECT_EQ(field->text(), "helloworld");
  EXPECT_EQ(pasteboard()->string(), "world");
  // Nothing on the desktop: the app's own pasteboard is pasted.
  desktop.reset();
  EXPECT_TRUE(host().pressKey(Key::Paste));
  EXPECT_EQ(field->text(), "helloworldworld");
  // Secure text is never copied out.
  field->setSecureTextEntry(true);
  field->setSelectedRange(ui::TextRange{0, 3});
  desktop = "kept";
  EXPECT_FALSE(host().pressKey(Key::Copy));
  EXPECT_EQ(desktop, "kept");
}

// -- Scripts ---------------------------------------------------------------------

TEST(ShellScript, ReadsEveryStep) {
  std::string error;
  auto steps = parseScript(
      "# a comment\n\ntap 10 20\npan 1 2 3 4 0.5\ntype hello world\nkey Ctrl+V\nwheel 5 6 -2\n"
      "wait 0.25\nsnapshot after.png\ntree\r\n",
      &error);
  ASSERT_TRUE(steps) << error;
  ASSERT_EQ(steps->size(), 8u);
  EXPECT_EQ((*steps)[0].kind, Step::Kind::Tap);
  EXPECT_EQ((*steps)[0].line, 3);
  EXPECT_THAT((*steps)[1].numbers, ElementsAre(1, 2, 3, 4, 0.5));
  EXPECT_EQ((*steps)[2].text, "hello world");
  EXPECT_EQ((*steps)[3].key, Key::Paste);
  EXPECT_THAT((*steps)[4].numbers, ElementsAre(5, 6, -2));
  EXPECT_EQ((*steps)[6].text, "after.png");
  EXPECT_EQ((*steps)[7].kind, Step::Kind::Tree);
}

TEST(ShellScript, NamesTheLineOfAStepThatDoesNotRead) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tap 1\n", "line 1: expected tap X Y"},
      {"wait 1\ntap 1 x\n", "line 2: \"x\" is not a number"},
      {"pan 0 0 1 1 0\n", "line 1: seconds out of range"},
      {"wait -1\n", "line 1: seconds out of range"},
      {"jump 1 2\n", "line 1: unknown step \"jump\""},
      {"key F5\n", "line 1: expected key"},
      {"type\n", "line 1: expected type TEXT"},
      {"snapshot ../x.png\n", "line 1: expected snapshot NAME.png"},
      {"snapshot x.jpg\n", "line 1: expected snapshot NAME.png"},
      {"tree now\n", "line 1: expected tree"},
  };
  for (const auto& [text, expected] : cases) {
    std::string error;
    EXPECT_FALSE(parseScript(text, &error)) << text;
    EXPECT_THAT(error, HasSubstr(expected)) << text;
  }
}

class ShellScriptRun : public ShellHostTest {};

TEST_F(ShellScriptRun, DrivesTheScreenAndStopsAtAStepThatCannotAct) {
  auto field = ui::TextField::textFieldWithFrame(makeRect(20, 100, 200, 30));
  window()->addSubview(field);
  auto scroll = ui::ScrollView::scrollViewWithFrame(makeRect(0, 200, 320, 300));
  scroll->setContentSize(Size{320, 3000});
  window()->addSubview(scroll);
  settle();
  Host headless(Size{320, 568}, Size{320, 568}, in_, out_);
  std::string error;
  auto steps = parseScript(
      "tap 50 115\ntype hi\nkey Backspace\ntype ey\nkey Return\npan 160 340 160 210 0.2\nwait 6\n"
      "snapshot page.png\ntree\n",
      &error);
  ASSERT_TRUE(steps) << error;
  ASSERT_TRUE(runScript(*steps, headless, scratch(), out_, &error)) << error;
  EXPECT_EQ(field->text(), "hey");
  EXPECT_GT(scroll->contentOffset().y, 150);
  EXPECT_FALSE(scroll->isDecelerating());
  EXPECT_TRUE(std::filesystem::exists(scratch() + "/page.png"));
  EXPECT_THAT(out_.str(), HasSubstr("TextField frame={{20, 100}, {200, 30}}"));

  // With no input being edited, typing cannot act.
  field->resignFirstResponder();
  steps = parseScript("wait 1\ntype more\n", &error);
  ASSERT_TRUE(steps);
  EXPECT_FALSE(runScript(*steps, headless, scratch(), out_, &error));
  EXPECT_EQ(error, "line 2: no input takes text");
}

// -- The screen's pixels -------------------------------------------------------------

class ShellCompositorTest : public testing::UiTest {};

TEST_F(ShellCompositorTest, RedrawsOnlyTheDamageAndMatchesTheSnapshot) {
  window()->setBackgroundColor(gfx::Color::colorWithRed_green_blue_alpha(0.9, 0.95, 1, 1));
  auto label = ui::Label::labelWithFrame(makeRect(40, 300, 120, 30));
  label->setText("before");
  label->setBackgroundColor(gfx::Color::whiteColor());
  window()->addSubview(label);
  settle();

  Compositor c(Size{320, 568}, 2);
  ASSERT_TRUE(c.collectDamage());
  EXPECT_THAT(c.draw(), ElementsAre(PixelRect{0, 0, 640, 1136}));
  auto snap = ui::snapshot(*window());
  ASSERT_TRUE(snap);
  auto same = [&](const Ref<gfx::Image>& a) {
    size_t differing = 0;
    for (int y = 0; y < a->pixelHeight(); ++y) {
      for (int x = 0; x < a->pixelWidth(); ++x) differing += a->pixelAt(x, y) != snap->pixelAt(x, y);
    }
    return differing;
  };
  EXPECT_EQ(same(c.image()), 0u);

  // Idle: nothing to draw, no draw counted.
  settle();
  advance(1);
  EXPECT_FALSE(c.collectDamage());
  EXPECT_EQ(c.drawCount(), 1u);

  // A change redraws its own rectangle only, and the picture is the snapshot's.
  label->setText("after");
  settle();
  ASSERT_TRUE(c.collectDamage());
  const auto drawn = c.draw();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_LE(drawn[0].width * drawn[0].height, 300 * 100);
  EXPECT_TRUE(drawn[0].x <= 80 && drawn[0].y <= 600 && drawn[0].x + drawn[0].width >= 320 &&
              drawn[0].y + drawn[0].height >= 660);
  snap = ui::snapshot(*window());
  EXPECT_EQ(same(c.image()), 0u);

  // A window shown over part of the screen redraws it all.
  auto sheet = ui::Window::windowWithFrame(makeRect(0, 400, 320, 168));
  sheet->setBackgroundColor(gfx::Color::blackColor());
  sheet->setWindowLevel(ui::WindowLevelAlert);
  sheet->setHidden(false);
  settle();
  ASSERT_TRUE(c.collectDamage());
  EXPECT_THAT(c.draw(), ElementsAre(PixelRect{0, 0, 640, 1136}));
  snap = ui::snapshot(*window());
  EXPECT_EQ(same(c.image()), 0u);
  EXPECT_EQ(c.image()->pixelAt(10, 1000), 0xFF000000u);
}

// After every kind of transition the presented frame must be what a fresh
// render of the screen gives: the compositor draws between the frames of the
// animation, as the window host does, so anything the animation uncovers and
// the damage misses stays on screen as a trail.
class ColouredScreen : public ui::ViewController {
 public:
  std::string className() const override { return "ColouredScreen"; }
  static Ref<ColouredScreen> make(uint32_t rgb) {
    auto screen = pf::make<ColouredScreen>();
    screen->rgb_ = rgb;
    return screen;
  }
  void viewDidLoad() override {
    view()->setBackgroundColor(gfx::Color::colorWithHex(rgb_));
    // Something with edges, so a stale strip shows wherever it lands.
    auto stripe = ui::View::viewWithFrame(makeRect(20, 200, 280, 60));
    stripe->setBackgroundColor(gfx::Color::colorWithHex(rgb_ ^ 0xFFFFFF));
    view()->addSubview(stripe);
  }

 private:
  uint32_t rgb_ = 0xFFFFFF;
};

TEST_F(ShellCompositorTest, TheFrameAfterEachTransitionIsAFreshRender) {
  Compositor c(Size{320, 568}, 2);
  // The host's loop: what a call changed is drawn at once, still in place,
  // then a frame every sixtieth of a second. (On a loaded machine the first
  // frame of an animation comes late and finds the layer far from where it
  // was drawn: whatever the first frame misses stays on screen.)
  auto run = [&](double seconds) {
    if (c.collectDamage()) c.draw();
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      advance(1.0 / 60);
      if (c.collectDamage()) c.draw();
    }
  };
  auto differing = [&]() {
    auto fresh = ui::snapshot(*window());
    auto shown = c.image();
    size_t n = 0;
    for (int y = 0; y < shown->pixelHeight(); ++y) {
      for (int x = 0; x < shown->pixelWidth(); ++x) n += shown->pixelAt(x, y) != fresh->pixelAt(x, y);
    }
    return n;
  };

  auto nav = ui::NavigationController::withRoot(ColouredScreen::make(0xE04040));
  window()->setRootViewController(nav);
  run(0.5);
  ASSERT_EQ(differing(), 0u);

  nav->pushViewController_animated(ColouredScreen::make(0x40A040), true);
  run(1);
  EXPECT_EQ(differing(), 0u) << "push";

  nav->popViewControllerAnimated(true);
  run(1);
  EXPECT_EQ(differing(), 0u) << "pop";

  auto sheet = ColouredScreen::make(0x4040E0);
  nav->presentViewController_animated_completion(sheet, true, nullptr);
  run(1);
  EXPECT_EQ(differing(), 0u) << "present";

  nav->dismissViewControllerAnimated_completion(true, nullptr);
  run(1);
  EXPECT_EQ(differing(), 0u) << "dismiss";

  // A panel sliding out of the screen, then removed when it has gone.
  auto panel = ui::View::viewWithFrame(makeRect(0, 300, 320, 268));
  panel->setBackgroundColor(gfx::Color::colorWithHex(0x202020));
  nav->topViewController()->view()->addSubview(panel);
  run(0.2);
  ui::View::animateWithDuration_animations_completion(
      0.3, [&] { panel->setFrame(makeRect(0, 568, 320, 268)); },
      [panel](bool) { panel->removeFromSuperview(); });
  run(1);
  EXPECT_EQ(panel->superview(), nullptr);
  EXPECT_EQ(differing(), 0u) << "panel slide";
}

// A square that counts how often it is painted.
class CountedSquare : public ui::Layer {
 public:
  int paints = 0;

 protected:
  bool drawsContent() const override { return false; }
  void drawDirect(gfx::Context& context) override {
    ++paints;
    context.setFillColor(gfx::Color::colorWithHex(0x3060C0));
    context.fillRect(bounds());
  }
};

// A menu fading in over a still page: every frame is what a fresh render
// gives, the page under the menu is not painted again frame by frame, and a
// change under the menu half-way (the page's, the menu's, one that takes a
// view out or puts one in) is painted like any other.
TEST_F(ShellCompositorTest, AFadingMenuRepaintsItselfNotThePageUnderItAndEveryFrameIsAFreshRender) {
  struct Case {
    const char* name;
    std::function<void(ui::View& page, ui::View& menu)> change;
  };
  const std::vector<Case> cases = {
      {"no change", [](ui::View&, ui::View&) {}},
      {"a tile of the page recoloured",
       [](ui::View& page, ui::View&) { page.subviews()[3]->setBackgroundColor(gfx::Color::colorWithHex(0xFF8000)); }},
      {"a tile of the page taken out", [](ui::View& page, ui::View&) { page.subviews()[2]->removeFromSuperview(); }},
      {"the page taken out from under the menu", [](ui::View& page, ui::View&) { page.removeFromSuperview(); }},
      {"a tile of the page hidden", [](ui::View& page, ui::View&) { page.subviews()[5]->setHidden(true); }},
      {"a view put in under the menu",
       [](ui::View& page, ui::View&) {
         auto band = ui::View::viewWithFrame(makeRect(0, 100, 320, 40));
         band->setBackgroundColor(gfx::Color::colorWithHex(0x20A020));
         page.superview()->insertSubview_belowSubview(band, page.superview()->subviews().back());
       }},
      {"the page moved",
       [](ui::View& page, ui::View&) { page.setFrame(makeRect(0, 30, 320, 538)); }},
      {"the menu's panel recoloured",
       [](ui::View&, ui::View& menu) { menu.subviews()[0]->setBackgroundColor(gfx::Color::colorWithHex(0x800080)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto window = this->window();
    for (const auto& v : std::vector<Ref<ui::View>>(window->subviews())) v->removeFromSuperview();
    auto page = ui::View::viewWithFrame(makeRect(0, 0, 320, 568));
    auto counted = make<CountedSquare>();
    counted->setFrame(makeRect(10, 10, 300, 548));
    page->layer()->addSublayer(counted);
    for (int i = 0; i < 12; ++i) {
      auto tile = ui::Label::labelWithFrame(makeRect(20 + (i % 3) * 100, 40 + (i / 3) * 120, 80, 100));
      tile->setText("第" + std::to_string(i + 1) + "本");
      tile->setBackgroundColor(gfx::Color::colorWithWhite_alpha(0.2 + 0.05 * i, 1));
      page->addSubview(tile);
    }
    window->addSubview(page);
    // The menu: as wide as the screen, clear but for its panel, fading in.
    auto menu = ui::View::viewWithFrame(makeRect(0, 0, 320, 568));
    auto panel = ui::View::viewWithFrame(makeRect(180, 60, 130, 200));
    panel->setBackgroundColor(gfx::Color::colorWithWhite_alpha(0.1, 0.9));
    menu->addSubview(panel);

    Compositor comp(Size{320, 568}, 2);
    // How often the frames (not the snapshots they are checked against)
    // painted the page.
    int framePaints = 0;
    auto frame = [&] {
      const int before = counted->paints;
      if (comp.collectDamage()) comp.draw();
      framePaints += counted->paints - before;
    };
    auto differing = [&] {
      auto fresh = ui::snapshot(*window);
      auto shown = comp.image();
      size_t n = 0;
      for (int y = 0; y < shown->pixelHeight(); ++y) {
        for (int x = 0; x < shown->pixelWidth(); ++x) n += shown->pixelAt(x, y) != fresh->pixelAt(x, y);
      }
      return n;
    };
    settle();
    frame();
    ASSERT_EQ(differing(), 0u);
    // Nothing lies under the first frame's change: no memory for kept
    // pixels is written on the way to it.
    EXPECT_EQ(comp.keptPixelBytes(), 0u);

    menu->setAlpha(0);
    window->addSubview(menu);
    ui::View::animateWithDuration_animations(0.2, [&] { menu->setAlpha(1); });
    frame();
    const int paintsAtStart = framePaints;
    const uint64_t resumedAtStart = comp.resumedCount();
    for (int i = 1; i <= 13; ++i) {
      if (i == 5) c.change(*page, *menu);
      advance(1.0 / 60);
      frame();
      // Around the change, and at the start and the end of the fade.
      if (i == 1 || i == 5 || i == 6 || i == 9 || i == 13) {
        EXPECT_EQ(differing(), 0u) << "frame " << i;
      }
    }
    if (std::string(c.name) == "no change" || std::string(c.name) == "the menu's panel recoloured") {
      // The page was painted once, into the frame that kept what lies under
      // the menu; every later frame painted from there.
      EXPECT_EQ(framePaints - paintsAtStart, 0);
      EXPECT_GE(comp.resumedCount() - resumedAtStart, 11u);
      EXPECT_EQ(comp.keptPixelBytes(), size_t{640} * 1136 * 4);
    }
  }
}

// -- Headless run -------------------------------------------------------------------

class OneButtonApp : public ApplicationDelegate {
 public:
  std::optional<bool> application_didFinishLaunchingWithOptions(Application&, const Dictionary&) override {
    window = ui::Window::windowWithFrame(makeRect(0, 0, 320, 568));
    window->setBackgroundColor(gfx::Color::whiteColor());
    button = ui::Button::buttonWithType(ui::ButtonType::System);
    button->setFrame(makeRect(60, 100, 200, 44));
    button->setTitle_forState("Tap me", ui::ControlStateNormal);
    button->addTarget_action_forControlEvents(self<OneButtonApp>(), ui::Action(&OneButtonApp::tapped),
                                              ui::ControlEventTouchUpInside);
    window->addSubview(button);
    window->makeKeyAndVisible();
    return true;
  }
  void tapped() { button->setTitle_forState("Tapped", ui::ControlStateNormal); }
  Ref<ui::Window> window;
  Ref<ui::Button> button;
  std::vector<std::string> args;
};

class ShellHeadlessTest : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ui::resetWindows();
    Application::resetSharedApplication();
  }
  void TearDown() override {
    ui::resetWindows();
    PlatformTest::TearDown();
  }
  int runWith(const std::vector<std::string>& args) {
    std::string error;
    auto options = parseOptions(args, &error);
    EXPECT_TRUE(options) << error;
    if (!options) return -1;
    return runHeadless(
        *options,
        [this](const std::vector<std::string>& rest) {
          app_ = make<OneButtonApp>();
          app_->args = rest;
          return app_;
        },
        in_, out_, err_,
        [this] { preparedBetween_ = app_ && !Application::sharedApplication()->isLaunched(); });
  }
  Ref<OneButtonApp> app_;
  // Whether the preparation ran once the delegate was made, before the launch.
  bool preparedBetween_ = false;
  std::istringstream in_;
  std::ostringstream out_, err_;
};

TEST_F(ShellHeadlessTest, LaunchesRunsTheScriptAndWritesTheScreen) {
  const std::string script = writeHomeFile("s.txt", "tap 160 122\nsnapshot tapped.png\ntree\nkey F1\nkey F1\n");
  const std::string out = scratch() + "/screen.png";
  ASSERT_EQ(runWith({"--snapshot", out, "--script", script, "--scale", "1", "--wait", "0", "extra"}), 0)
      << err_.str();
  EXPECT_THAT(app_->args, ElementsAre("extra"));
  EXPECT_TRUE(preparedBetween_);
  EXPECT_EQ(app_->button->currentTitle(), "Tapped");
  EXPECT_THAT(out_.str(), HasSubstr("Tapped"));
  EXPECT_EQ(Application::sharedApplication()->applicationState(), ApplicationState::Active);
  for (const std::string& path : {out, scratch() + "/tapped.png"}) {
    auto image = gfx::Image::imageWithContentsOfFile(path, 1);
    ASSERT_TRUE(image) << path;
    EXPECT_EQ(image->pixelWidth(), 320);
    EXPECT_EQ(image->pixelHeight(), 568);
  }
}

// SDL is opened once a process, so this case runs again in a process of its
// own with the library's name pointing at a file that is not there: the
// window says why it cannot open, and a headless run never needs SDL.
TEST_F(ShellHeadlessTest, WithoutSdlTheWindowSaysWhyAndHeadlessStillRuns) {
  if (!net::testing::inOwnProcess("QV_SDL_LIBRARY")) {
    EXPECT_TRUE(net::testing::passesInOwnProcess("QV_SDL_LIBRARY", scratch() + "/libSDL2-missing.so.0"));
    return;
  }
  const std::string out = scratch() + "/screen.png";
  ASSERT_EQ(runWith({"--snapshot", out, "--scale", "1", "--wait", "0"}), 0) << err_.str();
  EXPECT_TRUE(gfx::Image::imageWithContentsOfFile(out, 1));
  std::string error;
  EXPECT_EQ(SdlWindow::open(Options{}, "test", in_, out_, &error), nullptr);
  EXPECT_THAT(error, HasSubstr("cannot open SDL"));
  std::ostringstream err;
  ui::resetWindows();
  Application::resetSharedApplication();
  // The preparation still ends before the window gives up, and nothing is
  // launched without a window.
  bool prepared = false;
  EXPECT_EQ(runWindow(
                Options{}, [](const std::vector<std::string>&) { return make<OneButtonApp>(); }, "test", err,
                [&] { prepared = true; }),
            1);
  EXPECT_THAT(err.str(), HasSubstr("cannot open SDL"));
  EXPECT_TRUE(prepared);
  EXPECT_FALSE(Application::sharedApplication()->isLaunched());
}

TEST_F(ShellHeadlessTest, FailsOnABadScriptNamingItsLine) {
  const std::string script = writeHomeFile("s.txt", "tap 1 2\nkey Return\n");
  EXPECT_EQ(runWith({"--snapshot", scratch() + "/x.png", "--script", script}), 1);
  EXPECT_THAT(err_.str(), HasSubstr("line 2: the key had nothing to act on"));
  EXPECT_FALSE(std::filesystem::exists(scratch() + "/x.png"));
  err_.str("");
  EXPECT_EQ(runWith({"--snapshot", scratch() + "/x.png", "--script", scratch() + "/missing.txt"}), 1);
  EXPECT_THAT(err_.str(), HasSubstr("cannot read it"));
}

// -- The window, on SDL's dummy video driver (no display needed) ---------------------

class ShellWindowTest : public testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  // A label showing `text` near the window's top, laid out.
  Ref<ui::Label> addLabel(const char* text) {
    auto label = ui::Label::labelWithFrame(makeRect(10, 40, 200, 30));
    label->setText(text);
    window()->addSubview(label);
    settle();
    return label;
  }
  // A window with the default options; null (and a failure) when SDL refused.
  std::unique_ptr<SdlWindow> openWindow() {
    std::string error;
    auto sdl = SdlWindow::open(Options{}, "test", in_, out_, &error);
    EXPECT_TRUE(sdl) << error;
    return sdl;
  }
  // A left click at `at` (the window's mouse coordinates), handled.
  void click(SdlWindow& sdl, Point at) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = static_cast<int>(at.x);
      e.button.y = static_cast<int>(at.y);
      SdlWindow::pushEvent(e);
      sdl.runOnce(0);
      advance(0.05);
    }
    settle();
  }

  std::istringstream in_;
  std::ostringstream out_;
};

TEST_F(ShellWindowTest, AnIdleWindowDrawsNoFrame) {
  auto label = addLabel("one");
  auto sdl = openWindow();
  ASSERT_TRUE(sdl);
  EXPECT_EQ(sdl->drawableWidth(), sdl->windowWidth());
  auto turns = [&](int n) {
    for (int i = 0; i < n; ++i) {
      advance(1.0 / 30);
      sdl->runOnce(0);
    }
  };
  turns(3);
  EXPECT_EQ(sdl->frameCount(), 1u);
  turns(30);
  EXPECT_EQ(sdl->frameCount(), 1u);
  label->setText("two");
  turns(30);
  EXPECT_EQ(sdl->frameCount(), 2u);
  // A running animation draws every turn (a frame is due each 1/30 s here) until it ends.
  ui::View::animateWithDuration_animations(0.5, [&] { label->setAlpha(0.2); });
  turns(30);
  EXPECT_GE(sdl->frameCount(), 2u + 14u);
  EXPECT_LE(sdl->frameCount(), 2u + 17u);
  const auto afterAnimation = sdl->frameCount();
  turns(10);
  EXPECT_EQ(sdl->frameCount(), afterAnimation);
  EXPECT_EQ(sdl->frameTimes().size(), sdl->frameCount());
}

// The window shows the picture the compositor drew, after the first frame
// and after one that drew only a changed rectangle.
TEST_F(ShellWindowTest, TheWindowShowsThePictureAfterWholeAndPartialFrames) {
  auto label = addLabel("one");
  auto sdl = openWindow();
  ASSERT_TRUE(sdl);
  auto expectShown = [&](const char* when) {
    SCOPED_TRACE(when);
    auto shown = sdl->readPixels();
    auto drawn = sdl->compositor().image();
    ASSERT_TRUE(shown && drawn);
    ASSERT_EQ(shown->pixelWidth(), drawn->pixelWidth());
    ASSERT_EQ(shown->pixelHeight(), drawn->pixelHeight());
    int wrong = 0;
    for (int y = 0; y < drawn->pixelHeight(); ++y) {
      // The window has no alpha: its pixels are the picture's colours.
      for (int x = 0; x < drawn->pixelWidth(); ++x) {
        wrong += (shown->pixelAt(x, y) & 0xffffffu) != (drawn->pixelAt(x, y) & 0xffffffu);
      }
    }
    EXPECT_EQ(wrong, 0);
  };
  advance(1.0 / 30);
  sdl->runOnce(0);
  ASSERT_EQ(sdl->frameCount(), 1u);
  expectShown("the first frame");
  label->setText("two, longer");
  label->setBackgroundColor(gfx::Color::colorWithRed_green_blue_alpha(1, 0, 0, 1));
  settle();
  advance(1.0 / 30);
  sdl->runOnce(0);
  ASSERT_EQ(sdl->frameCount(), 2u);
  expectShown("a frame of the label alone");
}

TEST_F(ShellWindowTest, PushedEventsReachTheScreen) {
  auto taps = addCountingButton(*window(), makeRect(100, 200, 100, 50));
  settle();
  auto sdl = openWindow();
  ASSERT_TRUE(sdl);
  const double sx = sdl->windowWidth() / 320.0;
  click(*sdl, Point{150 * sx, 225 * sx});
  EXPECT_EQ(taps->count, 1);
  SDL_Event f{};
  f.type = SDL_KEYDOWN;
  f.key.keysym.sym = SDLK_F1;
  SdlWindow::pushEvent(f);
  sdl->runOnce(0);
  EXPECT_EQ(Application::sharedApplication()->applicationState(), ApplicationState::Background);
  SDL_Event q{};
  q.type = SDL_QUIT;
  SdlWindow::pushEvent(q);
  sdl->runOnce(0);
  EXPECT_TRUE(sdl->quitRequested());
}

// SDL's dummy display is 1024 x 768: the screen's 640 x 1136 pixels do not
// fit on it. The window is scaled to the display's height, lies on it, and a
// click on what shows near its bottom (where the tabs are) reaches it.
TEST_F(ShellWindowTest, OnA1024x768DisplayTheWindowFitsAndTheMouseFollowsItsScale) {
  auto bottom = addCountingButton(*window(), makeRect(20, 520, 280, 44));
  settle();
  auto sdl = openWindow();
  ASSERT_TRUE(sdl);
  SDL_Rect display{};
  ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0) << SDL_GetError();
  ASSERT_EQ(display.h, 768);  // the test's premise: a display shorter than the screen
  const WindowPlacement placed = sdl->placement();
  EXPECT_EQ(placed, (WindowPlacement{295, 0, 433, 768}));
  EXPECT_EQ(sdl->windowWidth(), 433);
  EXPECT_EQ(sdl->drawableWidth(), 433);
  EXPECT_EQ(sdl->drawableHeight(), 768);
  sdl->runOnce(0);
  auto shown = sdl->readPixels();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixelWidth(), 433);

  // Inside the button only when the mouse is mapped at the window's scale.
  const double s = 768.0 / 568;
  click(*sdl, Point{160 * s, 555 * s});
  EXPECT_EQ(bottom->count, 1);
}

// The launch's preparation runs on another thread while the window opens on
// the main one: after the delegate is made, finished before the application
// launches; the window then shows the launched screen.
TEST_F(ShellWindowTest, TheLaunchIsPreparedBesideTheWindowAndFinishedBeforeTheLaunch) {
  class RecordingApp : public OneButtonApp {
   public:
    std::optional<bool> application_willFinishLaunchingWithOptions(Application&, const Dictionary&) override {
      note("will finish");
      return true;
    }
    std::optional<bool> application_didFinishLaunchingWithOptions(Application& app, const Dictionary& o) override {
      note("did finish");
      OneButtonApp::application_didFinishLaunchingWithOptions(app, o);
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SdlWindow::pushEvent(quit);
      return true;
    }
    std::function<void(std::string)> note;
  };
  std::mutex mutex;
  std::vector<std::string> order;
  auto note = [&](std::string what) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(std::move(what));
  };
  bool preparedOnMain = true;
  ui::resetWindows();
  Application::resetSharedApplication();
  std::ostringstream err;
  const int status = runWindow(
      Options{},
      [&](const std::vector<std::string>&) {
        note("delegate made");
        auto app = make<RecordingApp>();
        app->note = note;
        return Ref<ApplicationDelegate>(app);
      },
      "test", err,
      [&] {
        preparedOnMain = MainLoop::isMainThread();
        note("prepared");
      });
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_FALSE(preparedOnMain);
  EXPECT_THAT(order, ElementsAre("delegate made", "prepared", "will finish", "did finish"));
}

// What the launch puts off until the first frame is on the screen: called
// once, after that frame, however many turns follow.
TEST_F(ShellWindowTest, TheCallAfterTheFirstFrameComesOnceAfterIt) {
  auto label = addLabel("one");
  auto sdl = openWindow();
  ASSERT_TRUE(sdl);
  std::vector<uint64_t> framesAtCall;
  sdl->setAfterFirstFrame([&] { framesAtCall.push_back(sdl->frameCount()); });
  for (int i = 0; i < 3; ++i) {
    advance(1.0 / 30);
    sdl->runOnce(0);
  }
  label->setText("two");
  settle();
  advance(1.0 / 30);
  sdl->runOnce(0);
  EXPECT_EQ(sdl->frameCount(), 2u);
  EXPECT_EQ(framesAtCall, (std::vector<uint64_t>{1}));
}

// A window's launch holds the network (libcurl unopened, requests queued)
// from before the delegate is made until its first frame is shown.
TEST_F(ShellWindowTest, TheNetworkIsHeldThroughTheLaunchAndReleasedByTheFirstFrame) {
  class QuittingApp : public OneButtonApp {
   public:
    std::optional<bool> application_didFinishLaunchingWithOptions(Application& app, const Dictionary& o) override {
      heldAtLaunch = net::networkIsHeld();
      OneButtonApp::application_didFinishLaunchingWithOptions(app, o);
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SdlWindow::pushEvent(quit);
      return true;
    }
    bool heldAtLaunch = false;
  };
  ui::resetWindows();
  Application::resetSharedApplication();
  bool heldAtDelegate = false;
  std::shared_ptr<QuittingApp> app;
  std::ostringstream err;
  const int status = runWindow(
      Options{},
      [&](const std::vector<std::string>&) {
        heldAtDelegate = net::networkIsHeld();
        app = make<QuittingApp>();
        return Ref<ApplicationDelegate>(app);
      },
      "test", err, nullptr);
  EXPECT_EQ(status, 0) << err.str();
  ASSERT_TRUE(app);
  EXPECT_TRUE(heldAtDelegate);
  EXPECT_TRUE(app->heldAtLaunch);
  EXPECT_FALSE(net::networkIsHeld());
}

}  // namespace
}  // namespace pf::shell

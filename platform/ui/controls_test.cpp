/*
 * Drives the controls with simulated fingers and compares the events they send, their geometry and
 * their state with worked-out values. Tests place a control in the fixture's window, connect an
 * EventLog through listen, then tap, drag or advance the clock. Table-driven tests in the window
 * remove their controls after each round, so the next round starts from an empty spot. Controls do
 * not keep their targets alive, so each test holds its log in a Ref for as long as it reads it.
 * The last test draws all the controls on one sheet and saves it to be looked at.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/gfx/image.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/indicators.h"
#include "platform/ui/render.h"
#include "platform/ui/value_controls.h"

namespace pf::ui {
namespace {

using gfx::Color;
using gfx::Image;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes down which events reached it, by the method they called.
class EventLog : public Object {
 public:
  void down(Control*) { events.push_back("down"); }
  void upInside(Control*) { events.push_back("up inside"); }
  void upOutside(Control*) { events.push_back("up outside"); }
  void exit(Control*) { events.push_back("exit"); }
  void cancel(Control*) { events.push_back("cancel"); }
  void changed(Control* sender) {
    events.push_back("changed");
    senders.push_back(sender);
  }
  // Does nothing, so a pan recognizer can have a target without adding an entry that would upset
  // the expected lists.
  void pan(PanGestureRecognizer*) {}
  std::vector<std::string> events;
  std::vector<Control*> senders;
};

// Connects one action per event kind, so the order of the strings is the order in which the
// control sent the events. Drag-enter is not connected: a finger that comes back inside leaves no
// entry. The caller must keep the log alive.
void listen(Control& control, const Ref<EventLog>& log) {
  control.addTarget_action_forControlEvents(log, Action(&EventLog::down), ControlEventTouchDown);
  control.addTarget_action_forControlEvents(log, Action(&EventLog::upInside),
                                            ControlEventTouchUpInside);
  control.addTarget_action_forControlEvents(log, Action(&EventLog::upOutside),
                                            ControlEventTouchUpOutside);
  control.addTarget_action_forControlEvents(log, Action(&EventLog::exit),
                                            ControlEventTouchDragExit);
  control.addTarget_action_forControlEvents(log, Action(&EventLog::cancel),
                                            ControlEventTouchCancel);
  control.addTarget_action_forControlEvents(log, Action(&EventLog::changed),
                                            ControlEventValueChanged);
}

// The picture is exactly w by h points, so the expected frames can be computed from those numbers.
Ref<Image> picture(double w, double h, uint32_t rgb = 0x3366CC) {
  return Image::imageWithColor_size(Color::colorWithHex(rgb), Size{w, h});
}

class ControlTest : public testing::UiTest {
 protected:
  // The window holds what is placed here, so a loop that places a control each round must also
  // remove it.
  template <class C>
  Ref<C> place(const Rect& frame) {
    auto c = make<C>(&C::initWithFrame, frame);
    window()->addSubview(c);
    return c;
  }
};

// Exclusive touch works both ways: an exclusive control refuses a finger while another is down,
// and while it holds one no other view gets a new finger.
TEST_F(ControlTest, AnExclusiveControlTakesNoSecondFingerAndGivesNoneAway) {
  struct Case {
    bool firstExclusive;
    bool secondExclusive;
    bool secondActs;
  };
  // The second button acts only when neither is exclusive; one exclusive button is enough to shut
  // the second finger out, whichever of the two it is.
  const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    auto first = place<Button>(makeRect(10, 100, 100, 40));
    auto second = place<Button>(makeRect(150, 100, 100, 40));
    first->setExclusiveTouch(c.firstExclusive);
    second->setExclusiveTouch(c.secondExclusive);
    auto firstLog = make<EventLog>();
    auto secondLog = make<EventLog>();
    listen(*first, firstLog);
    listen(*second, secondLog);
    {
      // Both points are the centres of their buttons: 10 + 50 = 60 and 150 + 50 = 200, at height
      // 100 + 20 = 120.
      testing::Finger holding(*window(), {60, 120});
      testing::Finger other(*window(), {200, 120});
      // The second finger lifts first, so its whole touch falls within the time the first finger
      // is down.
      other.lift();
      holding.lift();
    }
    EXPECT_THAT(firstLog->events, ElementsAre("down", "up inside"));
    if (c.secondActs) {
      EXPECT_THAT(secondLog->events, ElementsAre("down", "up inside"));
    } else {
      EXPECT_THAT(secondLog->events, IsEmpty()) << c.firstExclusive << c.secondExclusive;
    }
    // Once the fingers are up, an exclusive control takes touches again.
    testing::tap(*window(), {200, 120});
    // A tap logs two events. A second button that acted before now has 2 + 2 = 4, and one that was
    // refused has only the 2 of this tap.
    EXPECT_EQ(secondLog->events.size(), c.secondActs ? 4u : 2u);
    first->removeFromSuperview();
    second->removeFromSuperview();
  }
}

// Each case acts on a fresh control and lists the exact events, in order, that its log must hold
// afterwards.
TEST_F(ControlTest, TouchesBecomeEventsForTheRegisteredTargets) {
  struct Case {
    const char* name;
    // Gets the window to touch, the control to change and the log, which some cases need as a
    // target.
    std::function<void(Window&, Control&, EventLog&)> act;
    std::vector<std::string> events;
  };
  // The control is at (100, 200, 100, 40).
  const Case cases[] = {
      {"up inside", [](Window& w, Control&, EventLog&) { testing::tap(w, {150, 220}); },
       {"down", "up inside"}},
      {"a slip of 69 points still counts inside",
       [](Window& w, Control&, EventLog&) {
         // The right edge is at 100 + 100 = 200, so 269 is 69 points past it. With the next case,
         // 71 points out, this pins the margin around the control between those two distances.
         testing::Finger f(w, {150, 220});
         f.moveTo({269, 220});
         f.lift();
       },
       {"down", "up inside"}},
      {"dragged 71 points out and up",
       [](Window& w, Control&, EventLog&) {
         // The bottom edge is at 200 + 40 = 240, and 311 is 71 points below it: the control
         // reports the exit, and the lift counts as outside.
         testing::Finger f(w, {150, 220});
         f.moveTo({150, 311});
         f.lift();
       },
       {"down", "exit", "up outside"}},
      {"cancelled by a scroll's pan",
       [](Window& w, Control& c, EventLog& log) {
         auto pan = makeRecognizer<PanGestureRecognizer>(Ref<Object>(log.self()),
                                                         Action(&EventLog::pan));
         // The recognizer sits on the window, an ancestor of the control, so it sees the same
         // finger. Once it recognizes the pan, the control's touch is cancelled, and the later
         // lift adds no "up" event.
         w.addGestureRecognizer(pan);
         testing::pan(w, {150, 220}, {150, 120});
       },
       {"down", "cancel"}},
      {"disabled", [](Window& w, Control& c, EventLog&) {
         // Disabled before the finger lands, so not even "down" may be logged.
         c.setEnabled(false);
         testing::tap(w, {150, 220});
       }, {}},
      {"target removed", [](Window& w, Control& c, EventLog& log) {
         // An empty action together with all events matches each registration of this target, so
         // one call undoes the whole of listen.
         c.removeTarget_action_forControlEvents(log.self(), Action(), ControlEventAllEvents);
         testing::tap(w, {150, 220});
       }, {}},
  };
  for (const auto& c : cases) {
    auto control = place<Control>(makeRect(100, 200, 100, 40));
    auto log = make<EventLog>();
    listen(*control, log);
    c.act(*window(), *control, *log);
    EXPECT_EQ(log->events, c.events) << c.name;
    // However the touch ended, by lift, cancel or never being taken, the control must not stay
    // pressed.
    EXPECT_FALSE(control->isHighlighted()) << c.name;
    EXPECT_FALSE(control->isTracking()) << c.name;
    control->removeFromSuperview();
    for (const auto& r : window()->gestureRecognizers()) window()->removeGestureRecognizer(r);
  }
}

// Two logs listen to one control, but only one of them is still alive when the finger comes down.
TEST_F(ControlTest, HighlightFollowsTheFingerAndATargetThatDiedIsSkipped) {
  auto control = place<Control>(makeRect(100, 200, 100, 40));
  auto kept = make<EventLog>();
  listen(*control, kept);
  {
    // This Ref is the only owner of the log, so the log dies at the closing brace while its
    // registrations are still in the control.
    auto gone = make<EventLog>();
    listen(*control, gone);
  }
  testing::Finger f(*window(), {150, 220});
  EXPECT_TRUE(control->isHighlighted());
  // 400 is 160 points below the bottom edge at 240, far outside the margin, so the highlight goes
  // off although the finger is still down.
  f.moveTo({150, 400});
  EXPECT_FALSE(control->isHighlighted());
  // Back inside, the control lights up again, and the lift below counts as inside in spite of the
  // earlier exit.
  f.moveTo({150, 230});
  EXPECT_TRUE(control->isHighlighted());
  f.lift();
  EXPECT_THAT(kept->events, ElementsAre("down", "exit", "up inside"));
  // The dead log no longer counts as a target.
  EXPECT_EQ(control->allTargets().size(), 1u);
}

TEST_F(ControlTest, ANullTargetSendsAlongTheResponderChain) {
  // The window's first responder is the host that handles the named action.
  class Host : public View {
   public:
    // Lets the host take first responder status, which the ASSERT below depends on.
    bool canBecomeFirstResponder() const override { return true; }
    // Returning false for other names says that the action was not handled here.
    bool performAction_withSender(const Action& action, Object*) override {
      if (action.name() != "save:") return false;
      ++saves;
      return true;
    }
    // Claims the one action it handles and leaves the answer for the others to View.
    bool canPerformAction_withSender(const Action& action, Object* sender) const override {
      return action.name() == "save:" || View::canPerformAction_withSender(action, sender);
    }
    int saves = 0;
  };
  auto host = make<Host>(&View::initWithFrame, makeRect(0, 0, 320, 568));
  window()->addSubview(host);
  ASSERT_TRUE(host->becomeFirstResponder());
  auto button = Button::buttonWithType(ButtonType::System);
  button->setFrame(makeRect(10, 10, 80, 40));
  host->addSubview(button);
  // The null target leaves the receiver open until the event is sent, so the action is given by
  // name and not as a member function of a known class.
  button->addTarget_action_forControlEvents(nullptr, Action("save:"), ControlEventTouchUpInside);
  // The host starts at the window's origin, so the centre of the button is 10 + 40 = 50 across and
  // 10 + 20 = 30 down.
  tap({50, 30});
  EXPECT_EQ(host->saves, 1);
  // The null target is reported as an entry of its own, not left out.
  EXPECT_EQ(button->allTargets(), std::vector<Ref<Object>>{nullptr});
}

// -- Button

class ButtonTest : public ControlTest {};

TEST_F(ButtonTest, EdgeInsetsPlaceThePictureAndTheTitle) {
  // Picture and title form a row 25 + 20 = 45 wide, so centred it starts at (80 - 45) / 2 = 17.5.
  // A centred part moves by half its inset, since the inset shrinks the area it is centred in: for
  // tab 0 the picture goes to 17.5 + 30 / 2 = 32.5 and 12 - 15 / 2 = 4.5, the title to 42.5 - 18 /
  // 2 = 33.5 and 18.5 + 32 / 2 = 34.5. Aligned right, the picture moves by the full inset: 80 - 45
  // - 4 = 31.
  struct Case {
    const char* name;
    EdgeInsets content, image, title;
    ControlContentHorizontalAlignment align;
    Rect imageRect, titleRect;
  };
  using A = ControlContentHorizontalAlignment;
  // An 80 x 49 button with a 25 x 25 picture and a 20 x 12 title ("书架").
  // The tab buttons put the picture above the title: picture insets
  // (10 - H, W', 0, 0) and title insets (H + 7, -w', 0, 0), with W' and w'
  // adjusted per tab.
  const Case cases[] = {
      {"no insets: side by side, centred", {}, {}, {}, A::Center,
       makeRect(17.5, 12, 25, 25), makeRect(42.5, 18.5, 20, 12)},
      {"content inset, left aligned", {0, 10, 0, 0}, {}, {}, A::Left,
       makeRect(10, 12, 25, 25), makeRect(35, 18.5, 20, 12)},
      {"right aligned, picture moved in by its right inset", {}, {0, 0, 0, 4}, {}, A::Right,
       makeRect(31, 12, 25, 25), makeRect(60, 18.5, 20, 12)},
      {"tab 0 (W + 5, w - 2)", {}, {-15, 30, 0, 0}, {32, -18, 0, 0}, A::Center,
       makeRect(32.5, 4.5, 25, 25), makeRect(33.5, 34.5, 20, 12)},
      {"tab 1 (W - 4, w + 4)", {}, {-15, 21, 0, 0}, {32, -24, 0, 0}, A::Center,
       makeRect(28, 4.5, 25, 25), makeRect(30.5, 34.5, 20, 12)},
      {"tab 3 (W - 14, w + 10)", {}, {-15, 11, 0, 0}, {32, -30, 0, 0}, A::Center,
       makeRect(23, 4.5, 25, 25), makeRect(27.5, 34.5, 20, 12)},
  };
  for (const auto& c : cases) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setFrame(makeRect(0, 0, 80, 49));
    b->titleLabel()->setFont(gfx::Font::systemFontOfSize(10));
    b->setTitle_forState("书架", ControlStateNormal);
    b->setImage_forState(picture(25, 25), ControlStateNormal);
    b->setContentEdgeInsets(c.content);
    b->setImageEdgeInsets(c.image);
    b->setTitleEdgeInsets(c.title);
    b->setContentHorizontalAlignment(c.align);
    // The frames are read only after a layout pass, which works them out from the values set
    // above.
    b->layoutIfNeeded();
    EXPECT_EQ(b->imageView()->frame(), c.imageRect) << c.name << ": " << describe(b->imageView()->frame());
    EXPECT_EQ(b->titleLabel()->frame(), c.titleRect) << c.name << ": " << describe(b->titleLabel()->frame());
  }
}

// The ten letters take 5 points each, 50 in all, in a button 30 wide. The title is cut to 30 and
// starts at 0, while its height still centres it at (49 - 12) / 2 = 18.5.
TEST_F(ButtonTest, ATitleWiderThanTheButtonIsCutToItsContent) {
  auto b = Button::buttonWithType(ButtonType::Custom);
  b->setFrame(makeRect(0, 0, 30, 49));
  b->titleLabel()->setFont(gfx::Font::systemFontOfSize(10));
  b->setTitle_forState("abcdefghij", ControlStateNormal);
  b->layoutIfNeeded();
  EXPECT_EQ(b->titleLabel()->frame(), makeRect(0, 18.5, 30, 12));
  // The natural size is that of the whole title, neither cut to the present frame nor limited by
  // the empty size passed in.
  EXPECT_EQ(b->sizeThatFits(Size{}), (Size{50, 12}));
}

TEST_F(ButtonTest, AButtonDeepInATreeLaysOutOncePerPass) {
  // Counts the passes and then runs the real layout, so the title check below still holds.
  struct Counted : Button {
    int layouts = 0;
    void layoutSubviews() override {
      ++layouts;
      Button::layoutSubviews();
    }
  };
  auto button = make<Counted>(&Button::initWithFrame, makeRect(0, 0, 80, 44));
  button->setTitle_forState("书城", ControlStateNormal);
  Ref<View> parent = window();
  // Nests six views, each inside the one before, with the button in the innermost. If each level
  // laid out its children twice, the button would count 2^6 = 64 layouts and not one.
  for (int depth = 0; depth < 6; ++depth) {
    auto level = View::viewWithFrame(makeRect(0, 0, 320, 100));
    parent->addSubview(level);
    parent = level;
  }
  parent->addSubview(button);
  window()->layoutIfNeeded();
  EXPECT_EQ(button->layouts, 1);
  EXPECT_EQ(button->titleLabel()->text(), String("书城"));
  // A changed state calls for one more layout, which brings the total to 2; unneeded passes would
  // show up as a higher count.
  button->setSelected(true);
  window()->layoutIfNeeded();
  EXPECT_EQ(button->layouts, 2);
}

// The lookup tries the exact state first, then selected if that is part of it, then normal.
TEST_F(ButtonTest, StateValuesFallBackToSelectedThenNormal) {
  auto b = Button::buttonWithType(ButtonType::Custom);
  b->setTitle_forState("normal", ControlStateNormal);
  b->setTitle_forState("selected", ControlStateSelected);
  b->setTitleColor_forState(Color::colorWithHex(0xAAAAAA), ControlStateNormal);
  b->setTitleColor_forState(Color::colorWithHex(0x1EC7B8), ControlStateSelected);
  const auto normalImage = picture(25, 25, 0x888888);
  const auto selectedImage = picture(25, 25, 0x1EC7B8);
  b->setImage_forState(normalImage, ControlStateNormal);
  b->setImage_forState(selectedImage, ControlStateSelected);
  EXPECT_EQ(b->currentTitle(), String("normal"));
  b->setHighlighted(true);
  EXPECT_EQ(b->currentTitle(), String("normal"));  // nothing set for highlighted
  // Cleared first, so that the next two lines build up the combined state step by step.
  b->setHighlighted(false);
  b->setSelected(true);
  b->setHighlighted(true);  // selected | highlighted falls back to selected
  EXPECT_EQ(b->currentTitle(), String("selected"));
  EXPECT_EQ(b->currentImage(), selectedImage);
  // Colours are compared by description, since each colorWithHex call may give a new object.
  EXPECT_EQ(b->currentTitleColor()->description(), Color::colorWithHex(0x1EC7B8)->description());
  // The current values answer without a layout; the label and image view are checked after one.
  b->layoutIfNeeded();
  EXPECT_EQ(b->titleLabel()->text(), String("selected"));
  EXPECT_EQ(b->imageView()->image(), selectedImage);
  // Asking for one state's title gives only what was set for that state; falling back is left to
  // currentTitle.
  EXPECT_EQ(b->titleForState(ControlStateHighlighted), String());
}

// No title colour is set here, so the colour seen is the one the button takes from its tint.
TEST_F(ButtonTest, ASystemButtonUsesItsTintAndDimsWhilePressed) {
  auto b = Button::buttonWithType(ButtonType::System);
  const auto tint = b->currentTitleColor();
  EXPECT_EQ(tint->description(), b->tintColor()->description());
  b->setHighlighted(true);
  EXPECT_LT(b->currentTitleColor()->alpha(), 0.5);
  // The highlight is taken off first, so the different colour below can come only from the
  // disabled state.
  b->setHighlighted(false);
  b->setEnabled(false);
  EXPECT_NE(b->currentTitleColor()->description(), tint->description());
}

// -- Value controls

TEST_F(ControlTest, ASwitchFlipsOnATapAndSlidesItsKnob) {
  // The frame asks for 100 x 100, but a switch keeps its own fixed size and takes only the origin.
  auto s = place<Switch>(makeRect(20, 20, 100, 100));
  EXPECT_EQ(s->frame().size, Switch::kSize);
  auto log = make<EventLog>();
  listen(*s, log);
  tap({40, 35});
  EXPECT_TRUE(s->isOn());
  // The value changes as the finger lifts, and "changed" is sent before "up inside", so a handler
  // of the latter already sees the new value.
  EXPECT_THAT(log->events, ElementsAre("down", "changed", "up inside"));
  EXPECT_EQ(s->thumbView()->frame().minX(), 22);  // model value at once
  // The layer still carries an animation although the frame is already at its end value.
  EXPECT_FALSE(s->thumbView()->layer()->animationKeys().empty());
  // The extra hundredth of a second puts the clock past the end of the animation, so its keys must
  // be gone.
  advance(Switch::kAnimationDuration + 0.01);
  EXPECT_TRUE(s->thumbView()->layer()->animationKeys().empty());
  // Code sets the value silently.
  s->setOn(false);
  // Still the three events of the tap: only a user's touch reports a change, so a handler that
  // calls setOn does not call itself again.
  EXPECT_EQ(log->events.size(), 3u);
  EXPECT_EQ(s->thumbView()->frame().minX(), 2);
}

TEST_F(ControlTest, ASliderFollowsTheThumbItIsDraggedBy) {
  // A changes value of 0 means that the count is not checked, except where the value stays at 25
  // and no event at all is allowed.
  struct Case {
    const char* name;
    bool continuous;
    Point from, to;
    double value;
    size_t changes;
  };
  // 228 wide with a 28-point thumb: 200 points of travel for 0...100.
  const Case cases[] = {
      {"continuous: every move changes", true, {64, 30}, {114, 30}, 50, 10},
      {"not continuous: one change at the end", false, {64, 30}, {114, 30}, 50, 1},
      {"clamped at the end of the track", true, {64, 30}, {400, 30}, 100, 0},
      {"a touch off the thumb moves nothing", true, {200, 30}, {220, 30}, 25, 0},
  };
  // At 25 of 100 the thumb's centre is at 14 + 0.25 * 200 = 64, where three cases grab it.
  // Dragging it to 114 adds 50 points, or 25 in value, which gives 50. The thumb covers 50 to 78,
  // so the touch at 200 misses it.
  for (const auto& c : cases) {
    auto s = place<Slider>(makeRect(0, 10, 228, 40));
    // The maximum is raised before the value is set, because a value is clamped to the range in
    // force at that moment.
    s->setMaximumValue(100);
    s->setValue(25);
    s->setContinuous(c.continuous);
    auto log = make<EventLog>();
    s->addTarget_action_forControlEvents(log, Action(&EventLog::changed), ControlEventValueChanged);
    pan(c.from, c.to);
    EXPECT_DOUBLE_EQ(s->value(), c.value) << c.name;
    if (c.changes > 0) {
      EXPECT_EQ(log->events.size(), c.changes) << c.name;
    }
    // 25 is the starting value, so this picks out the case in which the slider must not move.
    if (c.value == 25) {
      EXPECT_THAT(log->events, IsEmpty()) << c.name;
    }
    s->removeFromSuperview();
  }
}

TEST_F(ControlTest, ASliderPlacesItsThumbAndTracksByValue) {
  auto s = place<Slider>(makeRect(0, 0, 240, 20));
  s->setThumbImage_forState(picture(40, 30), ControlStateNormal);
  s->setMinimumTrackImage_forState(picture(10, 4, 0x00FF00), ControlStateNormal);
  s->setMinimumValue(1);
  s->setMaximumValue(101);
  s->setValue(51);
  // Far above the range, so the value stops at the maximum of 101; it is then set back to the
  // middle for the geometry checks.
  s->setValue(500);
  EXPECT_EQ(s->value(), 101);
  s->setValue(51);
  s->layoutIfNeeded();
  // The thumb travels 240 - 40 = 200 points, and 51 lies halfway between 1 and 101, so x is 100.
  // Being taller than the slider, it sticks out by (20 - 30) / 2 = -5 at the top.
  EXPECT_EQ(s->thumbView()->frame(), makeRect(100, -5, 40, 30));
  // The track is as high as its 4-point image and centred in the slider: (20 - 4) / 2 = 8.
  EXPECT_EQ(s->trackRectForBounds(s->bounds()), makeRect(0, 8, 240, 4));
  EXPECT_EQ(s->thumbView()->image(), s->currentThumbImage());
}

TEST_F(ControlTest, ASegmentedControlSelectsTheTappedSegment) {
  auto seg = SegmentedControl::segmentedControlWithItems({"Bought", "Borrowed", "All"});
  seg->setFrame(makeRect(10, 100, 300, 30));
  window()->addSubview(seg);
  auto log = make<EventLog>();
  listen(*seg, log);
  // Three segments share 300 points, 100 each. 160 is 150 points into the control, the middle of
  // segment 1.
  tap({160, 115});
  EXPECT_EQ(seg->selectedSegmentIndex(), 1);
  tap({160, 115});  // the same one again: no change
  EXPECT_THAT(log->events, ElementsAre("down", "changed", "up inside", "down", "up inside"));
  seg->setEnabled_forSegmentAtIndex(false, 2);
  // 290 points in is segment 2, which was just disabled, so the selection stays where it was.
  tap({300, 115});
  EXPECT_EQ(seg->selectedSegmentIndex(), 1);
  // Removing a segment before the selected one moves the index from 1 to 0, so the same segment
  // stays selected.
  seg->removeSegmentAtIndex_animated(0, false);
  EXPECT_EQ(seg->selectedSegmentIndex(), 0);
  seg->setMomentary(true);
  log->events.clear();
  // Two segments are left, 150 points each, so 40 points in is segment 0. It is already the
  // selected index, yet a momentary control reports the tap as a change.
  tap({50, 115});
  EXPECT_THAT(log->events, ElementsAre("down", "changed", "up inside"));
  EXPECT_EQ(seg->selectedSegmentIndex(), 0);
}

TEST_F(ControlTest, APageControlStepsTowardTheTappedSide) {
  auto pages = place<PageControl>(makeRect(0, 500, 320, PageControl::kHeight));
  pages->setNumberOfPages(5);
  // Set before the log listens, so the count below covers the taps alone.
  pages->setCurrentPage(2);
  auto log = make<EventLog>();
  listen(*pages, log);
  // Only the side counts: 300 is right of the middle at 160 and steps one page forward, and 10 is
  // left of it and steps one back. From 2 the pages go 3, 2, 1.
  tap({300, 518});
  EXPECT_EQ(pages->currentPage(), 3);
  tap({10, 518});
  tap({10, 518});
  EXPECT_EQ(pages->currentPage(), 1);
  EXPECT_EQ(std::count(log->events.begin(), log->events.end(), "changed"), 3);
  EXPECT_EQ(pages->sizeForNumberOfPages(5), (Size{71, 37}));
  // Page 1 no longer exists once there is a single page, so the current page is pulled back to 0.
  pages->setNumberOfPages(1);
  EXPECT_EQ(pages->currentPage(), 0);
  pages->setHidesForSinglePage(true);
  EXPECT_TRUE(pages->isHidden());
}

TEST_F(ControlTest, ProgressIsClampedAndFillsItsShare) {
  // The height of 10 is not kept; the view sets its own.
  auto p = make<ProgressView>(&ProgressView::initWithFrame, makeRect(0, 0, 200, 10));
  EXPECT_EQ(p->frame().height(), ProgressView::kHeight);
  // Pairs of value set and value expected: below 0 and above 1 are cut to the range, so the bar is
  // 50, 0 and 200 points wide.
  for (auto [in, out] : std::vector<std::pair<double, double>>{{0.25, 0.25}, {-1, 0}, {7, 1}}) {
    p->setProgress(in);
    EXPECT_EQ(p->progress(), out);
    p->layoutIfNeeded();
    EXPECT_EQ(p->progressBar()->frame().width(), 200 * out);
  }
}

TEST_F(ControlTest, AnActivityIndicatorSpinsOnlyWhileAnimating) {
  auto spinner = ActivityIndicatorView::activityIndicatorWithStyle(ActivityIndicatorViewStyle::WhiteLarge);
  EXPECT_EQ(spinner->bounds().size, (Size{37, 37}));
  // It is not animating yet, so it hides itself from the start.
  EXPECT_TRUE(spinner->isHidden());
  window()->addSubview(spinner);
  spinner->startAnimating();
  EXPECT_FALSE(spinner->isHidden());
  // The small extra puts the clock just past the third step, so rounding cannot leave that step
  // undone.
  advance(ActivityIndicatorView::kStepSeconds * 3 + 0.001);
  EXPECT_EQ(spinner->step(), 3);

  // Seen by nobody (taken out of the window, or under a hidden view) it
  // turns no spoke and wakes the loop only now and then; seen again, it
  // turns again within a second.
  struct Unseen {
    const char* what;
    std::function<void()> hide;
    std::function<void()> show;
  };
  auto holder = View::viewWithFrame(makeRect(0, 0, 100, 100));
  window()->addSubview(holder);
  const Unseen unseen[] = {
      {"out of the window", [&] { spinner->removeFromSuperview(); }, [&] { window()->addSubview(spinner); }},
      {"under a hidden view",
       [&] {
         // Adding the spinner to the holder takes it away from the window, so it stays in a window
         // but under a view that is then hidden.
         holder->addSubview(spinner);
         holder->setHidden(true);
       },
       [&] { holder->setHidden(false); }},
  };
  for (const auto& u : unseen) {
    SCOPED_TRACE(u.what);
    u.hide();
    advance(ActivityIndicatorView::kStepSeconds + 0.001);  // the step already due
    const int before = spinner->step();
    // Counts the loop's turns, to show that an unseen spinner does not keep waking it at its
    // animation rate.
    const uint64_t turns = MainLoop::main().turn();
    advance(3);
    EXPECT_EQ(spinner->step(), before);
    EXPECT_LE(MainLoop::main().turn() - turns, 4u) << "a look a second at most";
    u.show();
    // Longer than the one second within which the spinner may take to notice that it is visible
    // again.
    advance(1.2);
    EXPECT_GT(spinner->step(), before) << "turning again";
  }
  spinner->stopAnimating();
  const int stopped = spinner->step();
  EXPECT_TRUE(spinner->isHidden());
  advance(1);
  EXPECT_EQ(spinner->step(), stopped);
  // The spinner is stopped and hidden at this point; the new setting must show it at once, without
  // a restart.
  spinner->setHidesWhenStopped(false);
  EXPECT_FALSE(spinner->isHidden());
  spinner->setActivityIndicatorViewStyle(ActivityIndicatorViewStyle::Gray);
  EXPECT_EQ(spinner->bounds().size, (Size{20, 20}));
}

// Pictures for a person: each control in each state, with real text.
class ControlPictureTest : public testing::UiPangoTest {};

// Column i shows the controls in state i; the values also vary by column, so one sheet covers
// several of them.
TEST_F(ControlPictureTest, EveryControlInEveryState) {
  auto sheet = View::viewWithFrame(makeRect(0, 0, 320, 400));
  sheet->setBackgroundColor(Color::colorWithWhite_alpha(0.9, 1));
  window()->addSubview(sheet);
  const unsigned states[] = {ControlStateNormal, ControlStateHighlighted, ControlStateDisabled,
                             ControlStateSelected};
  for (size_t i = 0; i < 4; ++i) {
    // Columns are 76 apart and the widest control is 70, which leaves gaps of 6; the last one ends
    // at 10 + 228 + 70 = 308, inside the 320-point sheet.
    const double x = 10 + 76.0 * static_cast<double>(i);
    auto b = Button::buttonWithType(ButtonType::System);
    b->setFrame(makeRect(x, 10, 70, 30));
    b->setTitle_forState("Button", ControlStateNormal);
    auto custom = Button::buttonWithType(ButtonType::Custom);
    custom->setFrame(makeRect(x, 50, 70, 49));
    custom->setImage_forState(picture(25, 25, 0xAAAAAA), ControlStateNormal);
    custom->setImage_forState(picture(25, 25, 0x1EC7B8), ControlStateSelected);
    custom->setTitle_forState("Tab", ControlStateNormal);
    custom->setTitleColor_forState(Color::colorWithHex(0xAAAAAA), ControlStateNormal);
    custom->setTitleColor_forState(Color::colorWithHex(0x1EC7B8), ControlStateSelected);
    custom->titleLabel()->setFont(gfx::Font::systemFontOfSize(10));
    // Centred parts move by half of these insets: the picture 7.5 right and 7.5 up, the title 12.5
    // left and 16 down, which puts the title under the picture.
    custom->setImageEdgeInsets(EdgeInsets{-15, 15, 0, 0});
    custom->setTitleEdgeInsets(EdgeInsets{32, -25, 0, 0});
    // Only the origin matters, since a switch brings its own size.
    auto sw = Switch::switchWithFrame(makeRect(x, 110, 0, 0));
    auto slider = Slider::sliderWithFrame(makeRect(x, 150, 70, 30));
    slider->setValue(0.3 * static_cast<double>(i));
    auto seg = SegmentedControl::segmentedControlWithItems({"A", "B"});
    seg->setFrame(makeRect(x, 190, 70, 29));
    seg->setSelectedSegmentIndex(static_cast<int>(i % 2));
    auto pages = make<PageControl>(&PageControl::initWithFrame, makeRect(x, 225, 70, 37));
    pages->setNumberOfPages(3);
    pages->setCurrentPage(static_cast<int>(i % 3));
    pages->setPageIndicatorTintColor(Color::colorWithWhite_alpha(0.6, 1));
    pages->setCurrentPageIndicatorTintColor(Color::colorWithWhite_alpha(0.2, 1));
    auto progress = make<ProgressView>(&ProgressView::initWithFrame, makeRect(x, 270, 70, 2));
    progress->setProgress(0.33 * static_cast<double>(i));
    auto spinner = ActivityIndicatorView::activityIndicatorWithStyle(
        i == 0 ? ActivityIndicatorViewStyle::WhiteLarge : ActivityIndicatorViewStyle::Gray);
    spinner->setCenter(Point{x + 35, 310});
    spinner->startAnimating();
    for (const Ref<Control>& c : std::vector<Ref<Control>>{b, custom, sw, slider, seg, pages}) {
      // Each flag is set from its own bit, so the first column ends up enabled, not highlighted
      // and not selected.
      c->setEnabled((states[i] & ControlStateDisabled) == 0);
      c->setHighlighted((states[i] & ControlStateHighlighted) != 0);
      c->setSelected((states[i] & ControlStateSelected) != 0);
      sheet->addSubview(c);
    }
    sw->setOn(i % 2 == 1);
    sheet->addSubview(progress);
    sheet->addSubview(spinner);
  }
  settle();
  // Checks only that a picture was saved; whether it looks right is for a person to judge.
  EXPECT_FALSE(saveSnapshot(*sheet, "controls").empty());
}

}  // namespace
}  // namespace pf::ui

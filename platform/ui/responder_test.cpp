/*
 * Checks the responder chain, the routing of actions, the handover of first-responder status and
 * the equality of actions, using real views in the fixture's window. Field accepts one action by
 * name and any bound to its own class, while Controller only accepts bound ones, so the counters
 * they keep show which of them an action reached.
 */
#include "platform/ui/responder.h"

#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace pf::ui {
namespace {

// A view that takes first responder and handles "copy:" by name.
class Field : public View {
 public:
  bool canBecomeFirstResponder() const override { return true; }
  // The fallback to View keeps bound functions such as paste acceptable; without it only the name
  // "copy:" would be found along the chain.
  bool canPerformAction_withSender(const Action& action, Object* sender) const override {
    return action.name() == "copy:" || View::canPerformAction_withSender(action, sender);
  }
  bool performAction_withSender(const Action& action, Object* sender) override {
    if (action.name() != "copy:") return false;
    ++copies;
    return true;
  }
  void paste(Object*) { ++pastes; }
  int copies = 0;
  int pastes = 0;
};

// Stands in for a view controller: it sits between its view and the superview.
class Controller : public Responder {
 public:
  // The view is held weakly, so a controller whose view is gone, or that never had one, ends the
  // chain. The application controller in the first test relies on this.
  Responder* nextResponder() const override {
    auto v = view.lock();
    return v ? v->superview() : nullptr;
  }
  void select(Object*) { ++selects; }
  Weak<View> view;
  int selects = 0;
};

class ResponderTest : public testing::UiTest {};

// The walk starts at the inner view and must give view, controller, superview, window, application
// in that order. Since select belongs to Controller, the inner view refuses it, and the nearer of
// the two controllers has to be returned.
TEST_F(ResponderTest, ChainRunsThroughTheControllerToTheApplication) {
  auto outer = View::viewWithFrame(makeRect(0, 0, 200, 200));
  auto inner = View::viewWithFrame(makeRect(0, 0, 100, 100));
  auto controller = make<Controller>();
  controller->view = inner;
  inner->setController(controller);
  outer->addSubview(inner);
  window()->addSubview(outer);
  auto app = make<Controller>();
  setApplicationResponder(app);

  std::vector<const Responder*> chain;
  for (const Responder* r = inner.get(); r != nullptr; r = r->nextResponder()) chain.push_back(r);
  const std::vector<const Responder*> expected = {inner.get(), controller.get(), outer.get(),
                                                  window().get(), app.get()};
  EXPECT_EQ(chain, expected);
  EXPECT_EQ(inner->targetForAction_withSender(Action(&Controller::select), nullptr),
            controller.get());
}

TEST_F(ResponderTest, AnActionWithoutTargetReachesTheFirstResponderThatPerformsIt) {
  auto holder = View::viewWithFrame(makeRect(0, 0, 200, 200));
  auto field = make<Field>(&View::initWithFrame, makeRect(0, 0, 100, 40));
  auto controller = make<Controller>();
  controller->view = holder;
  holder->setController(controller);
  holder->addSubview(field);
  window()->addSubview(holder);

  // Nobody is first responder and nobody answers the sender.
  EXPECT_FALSE(sendAction(Action("copy:"), nullptr, nullptr));
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(sendAction(Action("copy:"), nullptr, nullptr));
  EXPECT_EQ(field->copies, 1);
  // One the field does not answer goes on up to the controller.
  EXPECT_TRUE(sendAction(Action(&Controller::select), nullptr, nullptr));
  EXPECT_EQ(controller->selects, 1);
  // Field accepts only the name "copy:", and the controller accepts no name, so the search runs
  // off the end of the chain.
  EXPECT_FALSE(sendAction(Action("cut:"), nullptr, nullptr));
  // With a target only the target is asked.
  EXPECT_FALSE(sendAction(Action(&Controller::select), field, nullptr));
  // The refusal just before shows that an explicit target is not swapped for the controller
  // further up, although that controller would accept select. paste is bound to Field itself and
  // so goes through.
  EXPECT_TRUE(sendAction(Action(&Field::paste), field, nullptr));
  EXPECT_EQ(field->pastes, 1);
}

TEST_F(ResponderTest, FirstResponderLeavingItsWindowResigns) {
  auto field = make<Field>(&View::initWithFrame, makeRect(0, 0, 100, 40));
  EXPECT_FALSE(field->becomeFirstResponder()) << "outside a window";
  window()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(field->isFirstResponder());

  auto other = make<Field>(&View::initWithFrame, makeRect(0, 50, 100, 40));
  window()->addSubview(other);
  // The window has one first responder, so the second field can only take over after the first has
  // resigned.
  ASSERT_TRUE(other->becomeFirstResponder());
  EXPECT_FALSE(field->isFirstResponder());

  other->removeFromSuperview();
  EXPECT_EQ(window()->firstResponder(), nullptr);
  // Putting the view back does not restore the status it lost on removal; it would have to ask
  // again.
  window()->addSubview(other);
  EXPECT_FALSE(other->isFirstResponder());
  EXPECT_FALSE(View::viewWithFrame(makeRect(0, 0, 1, 1))->becomeFirstResponder())
      << "a plain view never becomes first responder";
}

TEST_F(ResponderTest, ActionsCompareByTheirFunction) {
  EXPECT_EQ(Action(&Field::paste), Action(&Field::paste));
  // The two functions have the same signature, so the difference has to come from the class and
  // the member pointer.
  EXPECT_FALSE(Action(&Field::paste) == Action(&Controller::select));
  EXPECT_EQ(Action("copy:"), Action("copy:"));
  EXPECT_FALSE(Action("copy:") == Action("cut:"));
  EXPECT_TRUE(Action().isNull());
}

}  // namespace
}  // namespace pf::ui

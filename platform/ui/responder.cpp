/*
 * Decides who performs an action and moves first-responder status between objects. The window
 * lookup, the touch handlers and the search for a receiver all follow nextResponder until it
 * returns null. sendAction chooses a starting responder, lets targetForAction_withSender find the
 * receiver and passes it to performAction, which tries the bound member function before the
 * action's name. First-responder status is not stored in the responders: it is read from and
 * written to the window.
 */
#include "platform/ui/responder.h"

#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace pf::ui {

namespace {

// The application object lives as long as the process, so the end of every
// chain is held strongly.
Ref<Responder>& appResponder() {
  // Allocated once and never deleted, so the reference stays usable even while other static
  // objects are being destroyed at exit.
  static auto* r = new Ref<Responder>();
  return *r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Action

bool Action::appliesTo(const Object* target) const {
  return accepts_ && target != nullptr && accepts_(target);
}

bool Action::invoke(Object* target, Object* sender) const {
  return call_ && target != nullptr && call_(target, sender);
}

// Bound actions compare by class and by the bytes of the member pointer, and their names are
// ignored. Name-only actions compare by name, and a bound one never equals a name-only one.
bool Action::operator==(const Action& other) const {
  if (hasMethod() != other.hasMethod()) return false;
  if (!hasMethod()) return name_ == other.name_;
  return class_ == other.class_ && methodSize_ == other.methodSize_ &&
         std::memcmp(method_.data(), other.method_.data(), methodSize_) == 0;
}

// ---------------------------------------------------------------------------
// Responder

Ref<Window> Responder::responderWindow() const {
  const Responder* next = nextResponder();
  return next != nullptr ? next->responderWindow() : nullptr;
}

bool Responder::isFirstResponder() const {
  auto window = responderWindow();
  return window && window->firstResponder().get() == this;
}

// The current holder must agree to resign before the window learns of the new one; a refusal
// returns false with setFirstResponder not yet called. A responder that is already first gets true
// without being asked canBecomeFirstResponder.
bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  auto window = responderWindow();
  if (!window || !canBecomeFirstResponder()) return false;
  if (auto current = window->firstResponder()) {
    if (!current->resignFirstResponder()) return false;
  }
  window->setFirstResponder(self<Responder>());
  return true;
}

bool Responder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  if (auto window = responderWindow()) window->setFirstResponder(nullptr);
  return true;
}

// A name-only action has no accepts_, so this default refuses it. A responder that handles names
// has to override this as well as performAction_withSender, or the chain search passes it by.
bool Responder::canPerformAction_withSender(const Action& action, Object* sender) const {
  return action.appliesTo(this);
}

Responder* Responder::targetForAction_withSender(const Action& action, Object* sender) {
  // The search begins with this responder itself, so the nearest one that accepts wins.
  for (Responder* r = this; r != nullptr; r = r->nextResponder()) {
    if (r->canPerformAction_withSender(action, sender)) return r;
  }
  return nullptr;
}

void Responder::touchesBegan_withEvent(const std::vector<Touch>& touches, const Event& event) {
  if (Responder* next = nextResponder()) next->touchesBegan_withEvent(touches, event);
}
void Responder::touchesMoved_withEvent(const std::vector<Touch>& touches, const Event& event) {
  if (Responder* next = nextResponder()) next->touchesMoved_withEvent(touches, event);
}
void Responder::touchesEnded_withEvent(const std::vector<Touch>& touches, const Event& event) {
  if (Responder* next = nextResponder()) next->touchesEnded_withEvent(touches, event);
}
void Responder::touchesCancelled_withEvent(const std::vector<Touch>& touches, const Event& event) {
  if (Responder* next = nextResponder()) next->touchesCancelled_withEvent(touches, event);
}

// ---------------------------------------------------------------------------
// Sending

bool performAction(const Action& action, Object& target, Object* sender) {
  // False here means a name-only action or a target of another class; a responder then still gets
  // the chance to handle it by name.
  if (action.invoke(&target, sender)) return true;
  if (auto* responder = dynamic_cast<Responder*>(&target)) {
    return responder->performAction_withSender(action, sender);
  }
  return false;
}

bool sendAction(const Action& action, const Ref<Object>& target, Object* sender) {
  if (action.isNull()) return false;
  // A given target is final: when it does not perform the action, the chain is not tried.
  if (target) return performAction(action, *target, sender);
  Ref<Responder> start;
  if (auto window = keyWindow()) start = window->firstResponder();
  if (!start) {
    if (auto* r = dynamic_cast<Responder*>(sender)) start = r->self<Responder>();
  }
  if (!start) start = appResponder();
  if (!start) return false;
  Responder* receiver = start->targetForAction_withSender(action, sender);
  if (receiver == nullptr) return false;
  // The action may drop the last other reference to the receiver, so it is held until the call has
  // returned.
  Ref<Object> keep = receiver->self();
  return performAction(action, *receiver, sender);
}

void setApplicationResponder(const Ref<Responder>& responder) { appResponder() = responder; }
Ref<Responder> applicationResponder() { return appResponder(); }

}  // namespace pf::ui

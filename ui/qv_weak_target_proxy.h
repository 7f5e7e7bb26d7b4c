// QVWeakTargetProxy: stands in for an object it does not keep alive.
//
// A display link, a delayed call or a control holds its target; handing them
// this proxy instead lets the real target go when its owners let it go. An
// action sent to the proxy goes to the target while it lives; once the
// target is gone the action is swallowed (answered as handled, nothing is
// called). Main thread only, like the actions it forwards.
#pragma once

#include <string>
#include <utility>

#include "platform/core/object.h"
#include "platform/ui/responder.h"

class QVWeakTargetProxy : public pf::ui::Responder {
 public:
  static pf::Ref<QVWeakTargetProxy> weakProxyForObject(const pf::Ref<pf::Object>& object);
  std::string className() const override { return "QVWeakTargetProxy"; }

  pf::Ref<pf::Object> target() const { return target_.lock(); }

  // Every action counts as one the proxy performs, so a sender never looks
  // further along a chain for it.
  bool canPerformAction_withSender(const pf::ui::Action& action,
                                   pf::Object* sender) const override {
    return !action.isNull();
  }
  bool performAction_withSender(const pf::ui::Action& action, pf::Object* sender) override;

  // Calls `method` on the target with `args` while the target lives and is a
  // T; answers whether it was called.
  template <class T, class... P, class... A>
  bool send(void (T::*method)(P...), A&&... args) {
    auto target = std::dynamic_pointer_cast<T>(target_.lock());
    if (!target) return false;
    ((*target).*method)(std::forward<A>(args)...);
    return true;
  }

 private:
  pf::Weak<pf::Object> target_;
};

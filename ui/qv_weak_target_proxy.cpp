/*
 * Forwards actions to an object held only weakly, locking it for each call so that it cannot end
 * while its action runs.
 */
#include "ui/qv_weak_target_proxy.h"

pf::Ref<QVWeakTargetProxy> QVWeakTargetProxy::weakProxyForObject(const pf::Ref<pf::Object>& object) {
  auto proxy = pf::make<QVWeakTargetProxy>();
  proxy->target_ = object;
  return proxy;
}

bool QVWeakTargetProxy::performAction_withSender(const pf::ui::Action& action, pf::Object* sender) {
  if (auto target = target_.lock()) pf::ui::performAction(action, *target, sender);
  return true;
}

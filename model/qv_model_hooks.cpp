/*
 * Holds one process-wide hook for forgetting a book's marks version time. A reset copies the hook
 * under the mutex, then runs the copy, or the default removal when none is set.
 */
#include "model/qv_model_hooks.h"

#include <mutex>

#include "model/qv_sync_state.h"
#include "platform/system/user_defaults.h"

namespace QVModelHooks {

namespace {

std::mutex& hookMutex() {
  // Never deleted, so a call made while static objects are being destroyed still finds it.
  static std::mutex* m = new std::mutex();
  return *m;
}

ProductIdHook& resetHook() {
  static ProductIdHook* hook = new ProductIdHook();
  return *hook;
}

void forgetSyncVersionTime(const std::string& productId) {
  QVSyncState::removeValueOfAllAccounts(syncVersionTimeKey(productId));
  // Where earlier releases kept it.
  pf::UserDefaults::standardUserDefaults()->removeObjectForKey(syncVersionTimeKey(productId));
}

}  // namespace

std::string syncVersionTimeKey(const std::string& productId) { return "Sync:" + productId; }

void resetSyncVersionTimeForBook(const std::string& productId) {
  ProductIdHook hook;
  {
    std::lock_guard<std::mutex> guard(hookMutex());
    hook = resetHook();
  }
  // Called outside the lock: the hook may well take locks of its own.
  if (hook) {
    hook(productId);
  } else {
    forgetSyncVersionTime(productId);
  }
}

void setResetSyncVersionTimeForBook(ProductIdHook hook) {
  std::lock_guard<std::mutex> guard(hookMutex());
  // A reset that already copied the previous hook may still run it after this returns.
  resetHook() = std::move(hook);
}

}  // namespace QVModelHooks

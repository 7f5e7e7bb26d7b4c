/*
 * Lends the mutex the caller already holds to a unique_lock for the wait, then calls release() so
 * that the unique_lock's destructor does not unlock it.
 */
#include "platform/runtime/condition_lock.h"

#include <chrono>

namespace pf {

void ConditionLock::wait() {
  std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
  condition_.wait(held);
  held.release();  // the caller still holds the lock
}

bool ConditionLock::waitFor(double seconds) {
  std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
  const auto status = condition_.wait_for(
      held, std::chrono::duration<double>(seconds > 0 ? seconds : 0));
  held.release();
  return status == std::cv_status::no_timeout;
}

}  // namespace pf

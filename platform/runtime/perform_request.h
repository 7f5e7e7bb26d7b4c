// Delayed calls tied to a target, so that everything an object asked to run
// later can be called off in one go (a view going away, a repeated request
// replacing the previous one).
//
// performAfterDelay keeps the target alive until its call has run or was
// cancelled, as a delayed call on a real run loop does; an owner that must
// not be kept alive by its own delayed calls hands in a small proxy object
// instead. The call runs on the main loop, on its clock. Any thread may
// schedule or cancel; the registry of pending calls has one lock.
#pragma once

#include <functional>
#include <string>

#include "platform/core/object.h"

namespace pf {

// Runs `block` on the main loop after `seconds` (negative or NaN count as
// 0). `name` is what cancelPreviousPerformRequests matches; any text, "" too.
// Nothing is scheduled for a null target or an empty block.
void performAfterDelay(const Ref<Object>& target, const std::string& name, double seconds,
                       std::function<void()> block);
// Cancels every pending call of `target`, or only those scheduled under
// `name`. Calls already running are not interrupted.
void cancelPreviousPerformRequests(const Object* target);
void cancelPreviousPerformRequests(const Object* target, const std::string& name);
// Pending calls of `target` (for tests and diagnostics).
size_t pendingPerformRequestCount(const Object* target);

}  // namespace pf

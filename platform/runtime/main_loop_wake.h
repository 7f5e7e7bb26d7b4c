// What a loop that waits for something else than the main loop's queue (a
// desktop window waiting for input) needs to sleep as long as it may and no
// longer: when the main loop's next call is due, and a call whenever one is
// scheduled. Without them it would have to look again every few
// milliseconds, which costs a still application its share of a core.
#pragma once

#include <functional>

namespace pf {

// Any thread. Seconds on the main loop's clock until its first pending call
// is due (0 when one is due now); negative when nothing is pending.
double mainLoopSecondsUntilNextCall();

// `hook` is called on the scheduling thread, outside the loop's lock, after
// every call scheduled on the main loop and every wake(). Null removes it.
void setMainLoopWakeHook(std::function<void()> hook);

}  // namespace pf

#include "platform/runtime/perform_request.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/runtime/main_loop.h"

namespace pf {
namespace {

struct Pending {
  std::string name;
  uint64_t ticket = 0;
  MainLoop::TaskId task = 0;  // 0 until the main loop has taken the call
};

// Pending calls by target. The key is only compared, never followed: the
// call itself holds the target alive. Lock order: this registry's lock is
// never held while calling into the main loop.
struct Registry {
  std::mutex mutex;
  std::map<const Object*, std::vector<Pending>> calls;  // guarded by mutex
  uint64_t nextTicket = 1;                               // guarded by mutex

  // Forgets one pending call; false when it was cancelled (or ran) already.
  bool take(const Object* target, uint64_t ticket) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = calls.find(target);
    if (found == calls.end()) return false;
    auto& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->ticket != ticket) continue;
      list.erase(it);
      if (list.empty()) calls.erase(found);
      return true;
    }
    return false;
  }
};

Registry& registry() {
  static Registry* shared = new Registry();
  return *shared;
}

// Travels with the scheduled call. Its release also covers calls the main
// loop drops without running them (a test switching clocks), so the
// registry never keeps entries for calls that no longer exist.
struct Ticket {
  const Object* target;
  uint64_t id;
  ~Ticket() { registry().take(target, id); }
};

void cancelMatching(const Object* target, const std::string* name) {
  std::vector<MainLoop::TaskId> cancelled;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.calls.find(target);
    if (found == r.calls.end()) return;
    auto& list = found->second;
    for (auto it = list.begin(); it != list.end();) {
      if (name == nullptr || it->name == *name) {
        if (it->task != 0) cancelled.push_back(it->task);
        it = list.erase(it);
      } else {
        ++it;
      }
    }
    if (list.empty()) r.calls.erase(found);
  }
  for (MainLoop::TaskId task : cancelled) MainLoop::main().cancel(task);
}

}  // namespace

void performAfterDelay(const Ref<Object>& target, const std::string& name, double seconds,
                       std::function<void()> block) {
  if (!target || !block) return;
  Registry& r = registry();
  const Object* key = target.get();
  uint64_t ticketId;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    ticketId = r.nextTicket++;
    r.calls[key].push_back(Pending{name, ticketId, 0});
  }
  // Registered before it is scheduled, so a call firing at once finds itself.
  std::shared_ptr<Ticket> ticket(new Ticket{key, ticketId});
  const MainLoop::TaskId task =
      MainLoop::main().schedule(seconds, [target, ticket, block = std::move(block)] {
        if (registry().take(ticket->target, ticket->id)) block();
      });
  bool stillPending = false;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.calls.find(key);
    if (found != r.calls.end()) {
      for (Pending& pending : found->second) {
        if (pending.ticket != ticketId) continue;
        pending.task = task;
        stillPending = true;
      }
    }
  }
  // Cancelled by another thread between registering and scheduling.
  if (!stillPending) MainLoop::main().cancel(task);
}

void cancelPreviousPerformRequests(const Object* target) { cancelMatching(target, nullptr); }

void cancelPreviousPerformRequests(const Object* target, const std::string& name) {
  cancelMatching(target, &name);
}

size_t pendingPerformRequestCount(const Object* target) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.calls.find(target);
  return found == r.calls.end() ? 0 : found->second.size();
}

}  // namespace pf

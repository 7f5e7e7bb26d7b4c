#include "platform/runtime/long_lived_threads.h"

#include <map>
#include <mutex>
#include <utility>

namespace pf::detail {

namespace {

struct Entry {
  std::function<void()> end;
  std::function<void()> start;
  bool ended = false;
};

// The list and the calls into it, one at a time: an object leaving waits
// until no call of its own is running.
struct Registry {
  std::mutex mutex;
  LongLivedThreads::Token next = 1;
  std::map<LongLivedThreads::Token, Entry> entries;
};

Registry& registry() {
  // Never destroyed: objects may still leave it as the program exits.
  static Registry* made = new Registry;
  return *made;
}

}  // namespace

LongLivedThreads::Token LongLivedThreads::add(std::function<void()> end, std::function<void()> start) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const Token token = r.next++;
  r.entries.emplace(token, Entry{std::move(end), std::move(start)});
  return token;
}

void LongLivedThreads::remove(Token token) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.entries.erase(token);
}

void LongLivedThreads::endAll() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto& [token, entry] : r.entries) {
    if (entry.ended) continue;
    entry.end();
    entry.ended = true;
  }
}

void LongLivedThreads::startAll() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto& [token, entry] : r.entries) {
    if (!entry.ended) continue;
    entry.start();
    entry.ended = false;
  }
}

}  // namespace pf::detail

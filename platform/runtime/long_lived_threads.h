// Threads that live as long as an object does (the network thread, a
// folder's watcher, a database log's copier), each of which can be ended
// for a while and started again.
//
// A process that forks while such a thread runs gives its child a copy of
// every lock as that thread held it, and ThreadSanitizer refuses any thread
// the child of a process with several threads starts. The death tests
// (which fork, and whose children write through the background queues) end
// these threads first, then start them again in the parent.
#pragma once

#include <cstdint>
#include <functional>

namespace pf::detail {

class LongLivedThreads {
 public:
  using Token = uint64_t;
  // Lists an object's thread: `end` returns once the thread has finished
  // what it had and ended; `start` starts it again. Both run on the thread
  // that calls endAll() or startAll(), never at the same time as remove()
  // of the same token. The object's thread must already run when it calls
  // this.
  static Token add(std::function<void()> end, std::function<void()> start);
  // Takes an object off the list before it goes; waits for an endAll() or
  // startAll() in progress. Its thread may be ended: the object sees to that.
  static void remove(Token token);
  // Ends every listed thread. Objects made before startAll() keep theirs
  // running.
  static void endAll();
  // Starts again every thread endAll() ended; nothing when none is ended.
  static void startAll();
};

}  // namespace pf::detail

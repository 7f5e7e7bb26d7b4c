// The network thread behind pf::net::Request.
//
// One thread runs every transfer through one libcurl multi handle, opening
// libcurl itself when it starts (curl_library.h). It owns the transfers
// outright: nothing else touches a curl handle, a download's file or the
// reply being gathered. Requests reach it through a command list
// guarded by `mutex_` (add, cancel), and it reports back only by posting to
// the main loop. While a transfer exists it holds a "pf.net" activity, so
// MainLoop::settle() waits for the network as it waits for the queues.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/object.h"
#include "platform/net/request.h"

namespace pf::net::detail {

class Transport {
 public:
  // Started on first use; lives until the process ends (its thread ended
  // and started again around a death test's fork).
  static Transport& shared();

  void add(Ref<Request> request, RequestSpec spec);
  // Ends a transfer whose request has claimed its end by cancelling; the
  // cancelled report is posted once the transfer has let go of its file.
  void cancel(uint64_t requestId);

  // Tests only: runs on the network thread when a download has arrived whole,
  // just before it is moved into place, so a cancel can be timed against it.
  void setBeforeMoveHookForTesting(std::function<void()> hook);

  // Wakes the thread held before libcurl's opening (holdNetwork) to look at
  // the hold again.
  void released();

  struct Transfer;

 private:
  Transport();
  void run();
  // Wakes the network thread for a new command.
  void wake();
  void takeCommands();
  void begin(std::unique_ptr<Transfer> transfer);
  bool configure(Transfer& transfer);
  void complete(Transfer& transfer, int curlCode);
  void checkTimeOuts();
  void reportProgress(Transfer& transfer);
  void finish(Transfer& transfer, std::optional<Response> response,
              std::optional<FailureKind> failure);

  struct Command {
    Ref<Request> request;  // null for a cancel
    RequestSpec spec;
    uint64_t cancelId = 0;
  };

  std::mutex mutex_;
  std::vector<Command> commands_;  // guarded by mutex_
  // Woken for commands while there is no multi handle to wake.
  std::condition_variable commandsWaiting_;
  std::function<void()> beforeMove_;  // guarded by mutex_
  std::function<void()> beforeMoveHook();

  // Set once by the network thread when libcurl is ready; read by wake()
  // on any thread. Every other use is the network thread's.
  std::atomic<void*> multi_{nullptr};
  bool opened_ = false;  // libcurl was tried; the network thread's
  std::vector<std::unique_ptr<Transfer>> transfers_;
  // The thread ends once it has nothing to do while this is set (a death
  // test about to fork), and is started again afterwards; guarded by mutex_.
  bool ending_ = false;
  // Ending and starting the thread, on the thread that asks.
  void end();
  void start();
  // Whether the thread is to end now: ending, with nothing to do.
  bool endsNow();
  std::thread thread_;
};

}  // namespace pf::net::detail

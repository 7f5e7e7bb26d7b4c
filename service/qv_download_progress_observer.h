// QVDownloadProgressObserver: how a view follows one download's
// "downloadProgress" (the shelf's tiles, the cloud shelf's rows). A view
// holds one and gives it the handler of the book it shows.
//
// Progress changes come on the thread that made them. They hop to the main
// queue and reach the view only when the handler they came from is still the
// one it observes: a view that was reused, given another handler or freed
// meanwhile never shows another book's download. The hop never holds the
// view strongly, so its last reference cannot go on the download's thread.
//
// Main thread only, but for the observation's first hop.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/observation.h"
#include "service/qv_download_handler.h"

class QVDownloadProgressObserver {
 public:
  // Runs on the main thread with the new value. It must hold its view weakly.
  using Deliver = std::function<void(float value)>;

  QVDownloadProgressObserver();
  ~QVDownloadProgressObserver();
  QVDownloadProgressObserver(const QVDownloadProgressObserver&) = delete;
  QVDownloadProgressObserver& operator=(const QVDownloadProgressObserver&) = delete;

  // Observes the handler once however often it is given: the same handler
  // again changes nothing; another one replaces the one observed before; nil
  // ends the observation. `owner` ties the observation's life to the view.
  void observe(const pf::Ref<QVDownloadHandler>& handler, pf::Weak<void> owner, Deliver deliver);
  // Stops observing and forgets the handler.
  void clear();

  const pf::Ref<QVDownloadHandler>& handler() const { return state_->handler; }
  bool isActive() const { return observation_.isActive(); }

 private:
  struct State {
    pf::Ref<QVDownloadHandler> handler;
  };
  // Shared with the hops only weakly, so a hop after the view went finds
  // nothing.
  std::shared_ptr<State> state_;
  pf::Observation observation_;
};

/*
 * Relays one handler's progress values to a callback on the main thread. A call to observe() swaps
 * the observation, and each change travels in a hop that checks at delivery whether its handler is
 * still the current one.
 */
#include "service/qv_download_progress_observer.h"

#include "platform/runtime/main_loop.h"

QVDownloadProgressObserver::QVDownloadProgressObserver() : state_(std::make_shared<State>()) {}

QVDownloadProgressObserver::~QVDownloadProgressObserver() { observation_.remove(); }

void QVDownloadProgressObserver::observe(const pf::Ref<QVDownloadHandler>& handler, pf::Weak<void> owner,
                                         Deliver deliver) {
  // Here the earlier owner and deliver stay in force and the new ones are dropped.
  if (handler && handler == state_->handler && observation_.isActive()) return;
  observation_.remove();
  state_->handler = handler;
  if (!handler) return;
  std::weak_ptr<State> weakState = state_;
  pf::Weak<QVDownloadHandler> weakHandler = handler;
  observation_ = pf::addObserver(
      handler, "downloadProgress", pf::kObserveNew,
      [weakState, weakHandler, deliver](const pf::ObservedChange& change) {
        const float value = change.newValue.floatValue();
        auto hop = [weakState, weakHandler, deliver, value] {
          auto state = weakState.lock();
          auto from = weakHandler.lock();
          // Checked at delivery, not at posting: a 0.4 queued from one handler is dropped if
          // observe() switched to another first.
          if (!state || !from || state->handler != from) return;
          deliver(value);
        };
        if (pf::MainLoop::isMainThread()) {
          hop();
        } else {
          pf::MainLoop::main().post(std::move(hop));
        }
      },
      std::move(owner));
}

void QVDownloadProgressObserver::clear() {
  observation_.remove();
  state_->handler = nullptr;
}

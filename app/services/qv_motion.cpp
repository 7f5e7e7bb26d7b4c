#include "app/services/qv_motion.h"

#include <algorithm>
#include <map>

#include "app/services/qv_stand_in.h"
#include "platform/core/singleton.h"
#include "platform/runtime/main_loop.h"

namespace {

constexpr const char* kService = "motion";

struct Holder {
  QVMotionManagerFactory factory;
  // The stand-in managers whose updates run, by a number of their own: a
  // fed sample looks its manager up when it is delivered, so a manager
  // stopped or released meanwhile gets nothing.
  std::map<uint64_t, QVStandInMotionManager*> running;
  // Counts up before use, so the first number is 1 and 0 can mean "not running". A restart after a
  // stop takes a new number, and samples queued for the old one are dropped.
  uint64_t lastId = 0;
};

std::shared_ptr<Holder> holder() {
  return pf::Singleton::shared<Holder>("QVMotionServices", [] { return std::make_shared<Holder>(); });
}

}  // namespace

std::shared_ptr<QVMotionManager> qvMakeMotionManager() {
  auto h = holder();
  if (h->factory) {
    if (auto manager = h->factory()) return manager;
  }
  return std::make_shared<QVStandInMotionManager>();
}

void qvSetMotionManagerFactory(QVMotionManagerFactory factory) { holder()->factory = std::move(factory); }

QVStandInMotionManager::~QVStandInMotionManager() {
  if (id_ != 0) holder()->running.erase(id_);
}

bool QVStandInMotionManager::isAccelerometerAvailable() const {
  const pf::Value available = QVStandIn::answers(kService).get("available");
  return available.isNil() || available.boolValue();
}

void QVStandInMotionManager::setAccelerometerUpdateInterval(double seconds) {
  interval_ = std::max(0.0, seconds);
  QVStandIn::record(kService, "setAccelerometerUpdateInterval", {seconds});
}

void QVStandInMotionManager::startAccelerometerUpdatesWithHandler(Handler handler) {
  QVStandIn::record(kService, "startAccelerometerUpdates");
  // An empty handler is recorded but changes nothing: a handler already running stays.
  if (!handler) return;
  handler_ = std::move(handler);
  // A second start keeps the number, so samples already queued go to the new handler.
  if (id_ != 0) return;
  auto h = holder();
  id_ = ++h->lastId;
  h->running[id_] = this;
}

void QVStandInMotionManager::stopAccelerometerUpdates() {
  if (id_ == 0) return;
  QVStandIn::record(kService, "stopAccelerometerUpdates");
  holder()->running.erase(id_);
  id_ = 0;
  handler_ = nullptr;
}

void QVStandInMotionManager::deliver(const QVAcceleration& sample) {
  // Availability is read at delivery, so feed() counts a manager even if its sample is dropped
  // here.
  if (!handler_ || !isAccelerometerAvailable()) return;
  // The handler may stop or release this manager: it runs from a copy.
  Handler call = handler_;
  call(sample);
}

int QVStandInMotion::feed(const QVAcceleration& sample) {
  QVStandIn::record(kService, "feed", {sample.x, sample.y, sample.z});
  auto h = holder();
  int reached = 0;
  for (const auto& [id, manager] : h->running) {
    ++reached;
    // The task needs its own copy of the number, as the loop's binding is gone when it runs.
    const uint64_t target = id;
    pf::MainLoop::main().post([target, sample] {
      auto live = holder();
      auto it = live->running.find(target);
      if (it != live->running.end()) it->second->deliver(sample);
    });
  }
  return reached;
}

int QVStandInMotion::feedShake() {
  int reached = 0;
  // `reached` counts managers, not samples: with one running, three samples still give 1.
  for (int i = 0; i < kShakeSamples; ++i) reached = feed({kShakeX, 0, 0});
  return reached;
}

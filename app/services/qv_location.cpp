#include "app/services/qv_location.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/services/qv_stand_in.h"
#include "platform/core/singleton.h"
#include "platform/core/value.h"
#include "platform/runtime/main_loop.h"

namespace {

constexpr const char* kService = QVStandInLocationManager::kService;
// An answer's delay is a tester's or a demo's; a day is more than either needs.
constexpr double kMaxDelay = 86400;

struct Holder {
  QVLocationManagerFactory factory;
  // The stand-in managers whose updates run, by a number of their own: an
  // answer looks its manager up when it is delivered, so a manager stopped
  // or released meanwhile gets nothing.
  std::map<uint64_t, QVStandInLocationManager*> running;
  // Raised before use, so the first manager gets 1 and 0 stays free to mean "not running" in id_.
  uint64_t lastId = 0;
};

std::shared_ptr<Holder> holder() {
  return pf::Singleton::shared<Holder>("QVLocationServices", [] { return std::make_shared<Holder>(); });
}

pf::Dictionary answers() { return QVStandIn::answers(kService); }

// Runs `task` on the manager `id` on the main queue after `delay`, when it
// is still running then.
void later(uint64_t id, double delay, std::function<void(QVStandInLocationManager&)> task) {
  pf::MainLoop::main().schedule(delay, [id, task = std::move(task)] {
    auto h = holder();
    // Numbers are not reused after a stop: a manager started as 1, stopped and started again runs
    // as 2, so the answer due for 1 finds nothing and only the second start is answered.
    auto it = h->running.find(id);
    if (it != h->running.end()) task(*it->second);
  });
}

}  // namespace

QVAuthorizationStatus QVStandInLocation::statusFromText(const std::string& text) {
  if (text == "denied") return QVAuthorizationStatus::Denied;
  if (text == "restricted") return QVAuthorizationStatus::Restricted;
  if (text == "notDetermined") return QVAuthorizationStatus::NotDetermined;
  return QVAuthorizationStatus::Authorized;
}

bool QVLocationManager::locationServicesEnabled() {
  const pf::Value enabled = answers().get("enabled");
  return enabled.isNil() || enabled.boolValue();
}

// Texts that statusFromText does not know, and a missing member, count as Authorized.
QVAuthorizationStatus QVLocationManager::authorizationStatus() {
  const pf::Value status = answers().get("authorization");
  return QVStandInLocation::statusFromText(status.isNil() ? "" : status.description());
}

std::shared_ptr<QVLocationManager> qvMakeLocationManager() {
  auto h = holder();
  if (h->factory) {
    if (auto manager = h->factory()) return manager;
  }
  return std::make_shared<QVStandInLocationManager>();
}

void qvSetLocationManagerFactory(QVLocationManagerFactory factory) { holder()->factory = std::move(factory); }

QVStandInLocationManager::~QVStandInLocationManager() {
  // The registry holds raw pointers, so the entry has to go before the object does.
  if (id_ != 0) holder()->running.erase(id_);
}

void QVStandInLocationManager::setDesiredAccuracy(double metres) {
  desiredAccuracy_ = metres;
  QVStandIn::record(kService, "setDesiredAccuracy", {metres});
}

void QVStandInLocationManager::setDistanceFilter(double metres) {
  distanceFilter_ = metres;
  QVStandIn::record(kService, "setDistanceFilter", {metres});
}

void QVStandInLocationManager::startUpdatingLocation() {
  QVStandIn::record(kService, "startUpdatingLocation");
  if (id_ != 0) return;  // already running: its answer is on its way
  auto h = holder();
  // id_ stays set after the answer is delivered: the manager counts as updating until it is
  // stopped, and a further start before then is recorded but schedules nothing.
  id_ = ++h->lastId;
  h->running[id_] = this;
  const pf::Value delayValue = answers().get("delay");
  double delay = delayValue.isNil() ? 0 : delayValue.doubleValue();
  // Infinity and NaN become 0 here, as clamp cannot bring NaN into range. Finite values are then
  // limited: -5 gives 0 and 100000 gives 86400.
  if (!std::isfinite(delay)) delay = 0;
  later(id_, std::clamp(delay, 0.0, kMaxDelay), [](QVStandInLocationManager& manager) { manager.answerStart(); });
}

void QVStandInLocationManager::stopUpdatingLocation() {
  if (id_ == 0) return;
  QVStandIn::record(kService, "stopUpdatingLocation");
  holder()->running.erase(id_);
  id_ = 0;
}

// The answers are read at delivery, not at the start, so a change made during the delay counts.
// Denial is checked first and hides both position and failure; the other permissions go on to the
// position.
void QVStandInLocationManager::answerStart() {
  const pf::Dictionary given = answers();
  if (authorizationStatus() == QVAuthorizationStatus::Denied) {
    deliverAuthorization(QVAuthorizationStatus::Denied);
    return;
  }
  auto delegate = delegate_.lock();
  if (!delegate) return;
  const pf::Value latitude = given.get("latitude");
  const pf::Value longitude = given.get("longitude");
  const double lat = latitude.isNil() ? NAN : latitude.doubleValue();
  const double lng = longitude.isNil() ? NAN : longitude.doubleValue();
  // Both coordinates must be present and in range, limits included. A latitude of 91 is treated
  // like a missing position and falls through to the failure.
  if (std::isfinite(lat) && std::isfinite(lng) && std::fabs(lat) <= 90 && std::fabs(lng) <= 180) {
    delegate->locationManager_didUpdateLocations(*this, {QVLocation{lat, lng}});
    return;
  }
  const pf::Value failure = given.get("failure");
  if (failure.isNil()) return;  // nothing found, and nothing said
  // Codes other than 1 are reported as 0, location unknown; a "failure" of 7 arrives as 0.
  const int code = failure.intValue() == QVLocationErrorDenied ? QVLocationErrorDenied : QVLocationErrorLocationUnknown;
  delegate->locationManager_didFailWithError(
      *this, pf::Error{kQVLocationErrorDomain, code, code == QVLocationErrorDenied ? "denied" : "location unknown"});
}

void QVStandInLocationManager::deliverAuthorization(QVAuthorizationStatus status) {
  if (auto delegate = delegate_.lock()) delegate->locationManager_didChangeAuthorizationStatus(*this, status);
}

int QVStandInLocation::changeAuthorization(QVAuthorizationStatus status) {
  // Indexed by the enum's value, so the order must follow QVAuthorizationStatus: Denied is 2 and
  // picks "denied". The words are those statusFromText reads back.
  static const char* const kTexts[] = {"notDetermined", "restricted", "denied", "authorized"};
  // Working on a copy of the whole member keeps the other answers, such as the position and delay,
  // when it is stored again. Storing comes before the scheduling, so a delegate that asks
  // authorizationStatus() when told can read the new value.
  pf::Dictionary member = answers().mutableCopy();
  member.set("authorization", kTexts[static_cast<int>(status)]);
  QVStandIn::setServiceAnswers(kService, member);
  QVStandIn::record(kService, "changeAuthorization", {kTexts[static_cast<int>(status)]});
  int told = 0;
  for (const auto& [id, manager] : holder()->running) {
    // Counts the managers running now. One stopped before its turn is still in the count but hears
    // nothing.
    ++told;
    later(id, 0, [status](QVStandInLocationManager& m) { m.deliverAuthorization(status); });
  }
  return told;
}

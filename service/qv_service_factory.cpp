/*
 * Hands out services shared by owner, tag and class, and lets go of them a while after they
 * complete. lookup builds a text key through ownerKey and serviceKey, then finds the service in
 * daoDic_ or creates, observes and registers it. When isComplete turns true, the observer
 * schedules releaseService on the main loop, which erases the entry; removal cancels the service
 * first and uses the same delayed release. The maps share one recursive lock, because methods
 * holding it call others that take it again.
 */
#include "service/qv_service_factory.h"

#include <utility>

#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/runtime/main_loop.h"

namespace {

constexpr const char* kLog = "service";

bool isServiceClass(const pf::ClassInfo* cls) {
  return cls != nullptr && cls->isSubclassOf("QVService");
}

}  // namespace

pf::Ref<QVServiceFactory> QVServiceFactory::shareServiceFactory() {
  return pf::Singleton::shared<QVServiceFactory>("QVServiceFactory",
                                                 [] { return pf::make<QVServiceFactory>(); });
}

std::optional<std::string> QVServiceFactory::ownerKey(const pf::Ref<pf::Object>& owner,
                                                      bool assign) {
  if (!owner) return std::nullopt;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Owners that are gone can never be asked about again.
  for (auto it = ownerNumbers_.begin(); it != ownerNumbers_.end();) {
    it = it->first.expired() ? ownerNumbers_.erase(it) : std::next(it);
  }
  const pf::Weak<pf::Object> weak = owner;
  auto found = ownerNumbers_.find(weak);
  if (found == ownerNumbers_.end()) {
    if (!assign) return std::nullopt;
    // Numbers count upward and are not handed out twice, so a new owner created at a freed owner's
    // address still gets a key of its own and cannot inherit the old owner's services.
    found = ownerNumbers_.emplace(weak, nextOwnerNumber_++).first;
  }
  // Owner 3 of class Shelf gives "{Shelf[3]}->>>". The closing bracket keeps the prefix of owner 1
  // from matching the keys of owner 12 in removeAllService.
  return pf::format("{%@[%llu]}->>>", owner->className(),
                    static_cast<unsigned long long>(found->second));
}

std::optional<std::string> QVServiceFactory::serviceKey(const pf::ClassInfo* serviceClass,
                                                        uint32_t tag,
                                                        const pf::Ref<pf::Object>& owner,
                                                        bool assign) {
  // With assign false, an owner without a number stays without one, so mere lookups and removals
  // leave no trace in ownerNumbers_.
  const std::optional<std::string> prefix = ownerKey(owner, assign);
  if (!prefix) return std::nullopt;
  return pf::format("%@%@-->%ud[%@]", *prefix, owner->className(), tag, serviceClass->name());
}

uint32_t QVServiceFactory::tagWithOwner(const pf::Ref<pf::Object>& owner) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const std::optional<std::string> key = ownerKey(owner, true);
  if (!key) return 0;
  // A new map entry starts at 0, so an owner's first tag is 1, and 0 is left to mean a null owner.
  const uint32_t tag = ++ownerTags_[*key];
  logOwnerTags();
  return tag;
}

pf::Ref<QVService> QVServiceFactory::lookup(const pf::ClassInfo* serviceClass, uint32_t tag,
                                            const pf::Ref<pf::Object>& owner, bool create) {
  if (!isServiceClass(serviceClass)) return nullptr;
  // Looking up and registering is one step under the lock, so two callers
  // asking for the same key at once get the same service.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const std::optional<std::string> key = serviceKey(serviceClass, tag, owner, create);
  if (!key) return nullptr;
  if (auto found = daoDic_.find(*key); found != daoDic_.end()) return found->second;
  if (!create) return nullptr;
  auto service = pf::cast<QVService>(serviceClass->create());
  if (!service) return nullptr;
  service->setITag(tag);
  observe(service);
  daoDic_[*key] = service;
  return service;
}

pf::Ref<QVService> QVServiceFactory::getService_withTag_withOwner(
    const pf::ClassInfo* serviceClass, uint32_t tag, const pf::Ref<pf::Object>& owner) {
  return lookup(serviceClass, tag, owner, true);
}

pf::Ref<QVService> QVServiceFactory::getExistsService_withTag_withOwner(
    const pf::ClassInfo* serviceClass, uint32_t tag, const pf::Ref<pf::Object>& owner) {
  return lookup(serviceClass, tag, owner, false);
}

void QVServiceFactory::removeService_withTag_owner(const pf::ClassInfo* serviceClass,
                                                   uint32_t tag,
                                                   const pf::Ref<pf::Object>& owner) {
  if (!isServiceClass(serviceClass)) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (auto key = serviceKey(serviceClass, tag, owner, false)) removeKeyLocked(*key);
}

void QVServiceFactory::removeAllService(const pf::Ref<pf::Object>& owner) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const std::optional<std::string> prefix = ownerKey(owner, false);
  if (!prefix) return;
  // Keys are gathered first, as erasing inside the loop over daoDic_ would invalidate its
  // iterator.
  std::vector<std::string> keys;
  for (const auto& [key, service] : daoDic_) {
    if (key.starts_with(*prefix)) keys.push_back(key);
  }
  for (const std::string& key : keys) removeKeyLocked(key);
  // removeKeyLocked leaves the entry to the delayed release. Erasing it now lets the same key get
  // a fresh service at once, while the scheduled block keeps the old one alive.
  for (const std::string& key : keys) daoDic_.erase(key);
  // The owner's tags start again at 1, which cannot collide since its services have just left
  // daoDic_.
  ownerTags_.erase(*prefix);
  logOwnerTags();
}

std::vector<std::string> QVServiceFactory::serviceKeys() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::vector<std::string> keys;
  for (const auto& [key, service] : daoDic_) keys.push_back(key);
  return keys;
}

void QVServiceFactory::logOwnerTags() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  pf::Dictionary shown;
  for (const auto& [name, last] : ownerTags_) shown.set(name, last);
  pf::logDebug(kLog, "self.owerTags:%@", shown);
}

// Callers hold lock_. The service is silenced before it is let go: cancel drops its completion,
// then its observer is removed, and the scheduled block holds it until the release.
void QVServiceFactory::removeKeyLocked(const std::string& key) {
  auto found = daoDic_.find(key);
  if (found == daoDic_.end()) return;
  pf::Ref<QVService> service = found->second;
  service->cancel();
  stopObserving(service.get());
  scheduleRelease(service);
}

void QVServiceFactory::observe(const pf::Ref<QVService>& service) {
  // Both references are weak: the factory stores this observation, so a strong reference to the
  // service here would keep it alive through its own observer.
  pf::Weak<QVServiceFactory> weakFactory = weakSelf<QVServiceFactory>();
  pf::Weak<QVService> weakService = service;
  observations_[service.get()] = pf::addObserver(
      service, "isComplete", pf::kObserveNew | pf::kObserveOld,
      [weakFactory, weakService](const pf::ObservedChange& change) {
        if (!change.newValue.boolValue()) return;
        auto factory = weakFactory.lock();
        auto service = weakService.lock();
        if (!factory || !service) return;
        std::lock_guard<std::recursive_mutex> guard(factory->lock_);
        for (const auto& [key, registered] : factory->daoDic_) {
          if (registered == service) {
            factory->scheduleRelease(service);
            return;
          }
        }
      });
}

// Does nothing for a service that is not observed, so a removal and the later releaseService can
// both call it.
void QVServiceFactory::stopObserving(const QVService* service) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto found = observations_.find(service);
  if (found == observations_.end()) return;
  found->second.remove();
  observations_.erase(found);
}

void QVServiceFactory::scheduleRelease(const pf::Ref<QVService>& service) {
  pf::Weak<QVServiceFactory> weakFactory = weakSelf<QVServiceFactory>();
  // isComplete is announced from inside the service's end, so the erasing waits for a later turn
  // of the main loop. The strong reference keeps the service alive until then.
  pf::MainLoop::main().schedule(kReleaseDelaySeconds, [weakFactory, service] {
    if (auto factory = weakFactory.lock()) factory->releaseService(service);
  });
}

void QVServiceFactory::releaseService(const pf::Ref<QVService>& service) {
  stopObserving(service.get());
  std::lock_guard<std::recursive_mutex> guard(lock_);
  pf::Array remaining;
  for (auto it = daoDic_.begin(); it != daoDic_.end();) {
    // Compared by service, not by key: after removeAllService the key may already hold a newer
    // service, which must stay.
    if (it->second == service) {
      it = daoDic_.erase(it);
    } else {
      remaining.add(it->first);
      ++it;
    }
  }
  pf::logDebug(kLog, "self.daoDic:%@", remaining);
}

// QVServiceFactory: one QVService per owner, tag and service class.
//
// Screens ask for a tag (1, 2, ... per owner), then for the service of their
// class under that tag; the factory keeps the service until 0.02 seconds
// after it completes or is removed (on the main loop), so a caller that keeps
// its own reference may go on using it while a later request for the same key
// gets a new one.
//
// Owners are told apart by a number the factory gives each owner object on
// first use (held with the object's identity, not its address), so a new
// object that happens to sit where a freed one sat never inherits its
// services or its tag counter.
//
// Services are made by class through the class registry, so a subclass of
// QVService registers itself (pf::ClassBuilder<Sub, QVService>("Sub")) before
// it is asked for.
//
// Threads: the registry (daoDic, ownerTags, the owner numbers and the
// observations) is guarded by one recursive lock, and each lookup-or-create
// is a single locked step. The delayed releases run on the main loop.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/class_registry.h"
#include "platform/core/object.h"
#include "platform/core/observation.h"
#include "service/qv_service.h"

class QVServiceFactory : public pf::Object {
 public:
  static constexpr double kReleaseDelaySeconds = 0.02;

  static pf::Ref<QVServiceFactory> shareServiceFactory();
  std::string className() const override { return "QVServiceFactory"; }

  // The next tag for the owner: 1 on the first call, then 2, 3, ...
  uint32_t tagWithOwner(const pf::Ref<pf::Object>& owner);
  // The service registered for (class, tag, owner), else a new one; null when
  // the class is missing or not QVService or a subclass.
  pf::Ref<QVService> getService_withTag_withOwner(const pf::ClassInfo* serviceClass, uint32_t tag,
                                                  const pf::Ref<pf::Object>& owner);
  pf::Ref<QVService> getExistsService_withTag_withOwner(const pf::ClassInfo* serviceClass,
                                                        uint32_t tag,
                                                        const pf::Ref<pf::Object>& owner);
  // Cancels the service and lets it go 0.02 seconds later.
  void removeService_withTag_owner(const pf::ClassInfo* serviceClass, uint32_t tag,
                                   const pf::Ref<pf::Object>& owner);
  // Cancels every service of the owner, forgets them at once, and forgets the
  // owner's tag counter.
  void removeAllService(const pf::Ref<pf::Object>& owner);

  // Registered keys, for logs and tests.
  std::vector<std::string> serviceKeys() const;

 private:
  // "{Class[n]}->>>"; nullopt when the owner has no number and `assign` is false.
  std::optional<std::string> ownerKey(const pf::Ref<pf::Object>& owner, bool assign);
  std::optional<std::string> serviceKey(const pf::ClassInfo* serviceClass, uint32_t tag,
                                        const pf::Ref<pf::Object>& owner, bool assign);
  pf::Ref<QVService> lookup(const pf::ClassInfo* serviceClass, uint32_t tag,
                            const pf::Ref<pf::Object>& owner, bool create);
  void logOwnerTags() const;
  void removeKeyLocked(const std::string& key);
  void scheduleRelease(const pf::Ref<QVService>& service);
  void releaseService(const pf::Ref<QVService>& service);
  void observe(const pf::Ref<QVService>& service);
  void stopObserving(const QVService* service);

  mutable std::recursive_mutex lock_;
  std::map<std::string, pf::Ref<QVService>> daoDic_;       // guarded by lock_
  std::map<std::string, uint32_t> ownerTags_;              // guarded by lock_
  std::map<pf::Weak<pf::Object>, uint64_t, std::owner_less<pf::Weak<pf::Object>>>
      ownerNumbers_;                                       // guarded by lock_
  uint64_t nextOwnerNumber_ = 1;                           // guarded by lock_
  std::map<const QVService*, pf::Observation> observations_;  // guarded by lock_
};

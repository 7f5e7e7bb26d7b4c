/*
 * Drives the shared factory from one fixture, which holds the factory, the QVService class and one
 * owner. The helpers keep the class fixed, so the tests vary only the tag and the owner. Tests
 * about release finish or remove a service, then step time with advance() across the 0.02 second
 * delay and look the key up again. Because the factory is shared, the exact key counts hold only
 * if no key is left over from an earlier test.
 */
#include "service/qv_service_factory.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "service/service_test_support.h"

namespace {

using service_test::ServiceTest;

// A bare object with no behaviour, since the factory needs nothing from an owner but its identity.
class Owner : public pf::Object {
 public:
  std::string className() const override { return "Owner"; }
};

class QVServiceFactoryTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    factory_ = QVServiceFactory::shareServiceFactory();
    // The class is found by name in the registry. If it were missing, serviceClass_ would be null
    // and every lookup through get() would return null.
    serviceClass_ = pf::classNamed("QVService");
    owner_ = pf::make<Owner>();
  }

  pf::Ref<QVService> get(uint32_t tag, const pf::Ref<pf::Object>& owner) {
    return factory_->getService_withTag_withOwner(serviceClass_, tag, owner);
  }
  pf::Ref<QVService> existing(uint32_t tag, const pf::Ref<pf::Object>& owner) {
    return factory_->getExistsService_withTag_withOwner(serviceClass_, tag, owner);
  }
  // Runs `service` against a scripted reply until it completes.
  void complete(const pf::Ref<QVService>& service) {
    replyJSONText("done", R"({"status": {"code": 0}, "data": {}})");
    auto param = pf::make<QVServiceParam>();
    param->setBaseURLString(serverURL("/"));
    param->setParameter({{"action", "done"}});
    service->startWithParam_withCompletion(param, nullptr);
    // A fatal assertion leaves only this helper, so after a time-out the calling test still runs
    // on and reports its own failures too.
    ASSERT_TRUE(runUntil([&] { return service->isComplete(); }));
  }

  pf::Ref<QVServiceFactory> factory_;
  const pf::ClassInfo* serviceClass_ = nullptr;
  pf::Ref<pf::Object> owner_;
};

TEST_F(QVServiceFactoryTest, TagsCountPerOwnerAndStartOverAfterRemoval) {
  EXPECT_EQ(factory_->tagWithOwner(owner_), 1u);
  EXPECT_EQ(factory_->tagWithOwner(owner_), 2u);
  // A second owner starts at 1 although owner_ has already reached 2, so the counters are
  // separate.
  EXPECT_EQ(factory_->tagWithOwner(pf::make<Owner>()), 1u);
  factory_->removeAllService(owner_);
  EXPECT_EQ(factory_->tagWithOwner(owner_), 1u);
}

TEST_F(QVServiceFactoryTest, OneServicePerClassTagAndOwner) {
  auto service = get(1, owner_);
  ASSERT_TRUE(service);
  EXPECT_EQ(service->iTag(), 1u);
  EXPECT_EQ(get(1, owner_), service);
  EXPECT_EQ(existing(1, owner_), service);
  EXPECT_NE(get(2, owner_), service);
  EXPECT_NE(get(1, pf::make<Owner>()), service);
  EXPECT_FALSE(existing(3, owner_));
  // A class that is not a QVService, a null class and a null owner each give null instead of a
  // service.
  EXPECT_FALSE(factory_->getService_withTag_withOwner(pf::classNamed("QVBook"), 1, owner_));
  EXPECT_FALSE(factory_->getService_withTag_withOwner(nullptr, 1, owner_));
  EXPECT_FALSE(get(1, nullptr));
}

TEST_F(QVServiceFactoryTest, CompletedServiceIsForgottenAfterTheDelay) {
  auto service = get(1, owner_);
  complete(service);
  // Completion only schedules the release, so the key still finds the service here.
  EXPECT_EQ(existing(1, owner_), service);
  advance(0.01);
  EXPECT_EQ(get(1, owner_), service);
  // 0.01 + 0.011 = 0.021 seconds, just past the 0.02 second delay. The get() in between neither
  // replaced the service nor prolonged its stay.
  advance(0.011);
  EXPECT_FALSE(existing(1, owner_));
  auto fresh = get(1, owner_);
  EXPECT_NE(fresh, service);
  // The caller's own reference still works, unobserved by the factory.
  complete(service);
  // The old service has completed a second time under a key that now belongs to `fresh`. Waiting
  // well past the delay shows that this did not release the newer one.
  advance(1);
  EXPECT_EQ(existing(1, owner_), fresh);
}

TEST_F(QVServiceFactoryTest, RemovedServiceIsCancelledAndForgottenAfterTheDelay) {
  auto service = get(1, owner_);
  replyJSONText("slow", R"({"status": {"code": 0}, "data": {}})");
  auto param = pf::make<QVServiceParam>();
  param->setBaseURLString(serverURL("/"));
  param->setParameter({{"action", "slow"}});
  int calls = 0;
  service->startWithParam_withCompletion(param, [&](const pf::Ref<QVService>&, uint32_t) { ++calls; });
  factory_->removeService_withTag_owner(serviceClass_, 1, owner_);
  // Removal cancels at once, but the entry stays until the delay has run out.
  EXPECT_EQ(existing(1, owner_), service);
  advance(0.021);
  EXPECT_FALSE(existing(1, owner_));
  settle();
  // Not even the call for the started state was made, because the cancel came before the main loop
  // could run.
  EXPECT_EQ(calls, 0);
}

TEST_F(QVServiceFactoryTest, RemoveAllForgetsTheOwnersServicesAtOnce) {
  auto other = pf::make<Owner>();
  get(1, owner_);
  get(2, owner_);
  auto kept = get(1, other);
  factory_->removeAllService(owner_);
  EXPECT_FALSE(existing(1, owner_));
  EXPECT_FALSE(existing(2, owner_));
  EXPECT_EQ(existing(1, other), kept);
  // Goes past the delay to show that no late release takes the other owner's service away.
  advance(1);
  EXPECT_EQ(existing(1, other), kept);
  EXPECT_EQ(factory_->serviceKeys().size(), 1u);
}

TEST_F(QVServiceFactoryTest, ReleasedOwnersServicesNeverReachALaterOwner) {
  // Only a weak reference and a raw address are kept. A strong reference would keep the owner
  // alive, and its block could never be handed out again.
  pf::Weak<pf::Object> first;
  const void* address = nullptr;
  {
    auto owner = pf::make<Owner>();
    first = owner;
    address = owner.get();
    EXPECT_EQ(factory_->tagWithOwner(owner), 1u);
    ASSERT_TRUE(get(1, owner));
  }
  // Also proves that the factory holds no strong reference to an owner.
  ASSERT_TRUE(first.expired());
  // Make owners until one lands where the released one was (the allocator
  // usually hands the same block back at once).
  std::vector<pf::Ref<pf::Object>> owners;
  // The vector keeps the owners alive, so each try gets a different block. The loop stops at the
  // matching address or after 64 tries, and the checks below hold either way.
  for (int i = 0; i < 64 && (owners.empty() || owners.back().get() != address); ++i) {
    owners.push_back(pf::make<Owner>());
  }
  for (const auto& later : owners) {
    EXPECT_FALSE(existing(1, later));
    // An inherited counter would give 2 here, as the released owner had already taken tag 1.
    EXPECT_EQ(factory_->tagWithOwner(later), 1u);
  }
  // The released owner's service is still registered until it completes.
  EXPECT_EQ(factory_->serviceKeys().size(), 1u);
}

TEST_F(QVServiceFactoryTest, ConcurrentLookupsShareOneService) {
  constexpr int kThreads = 8;
  // Sized beforehand so that each thread writes only its own element; the joins below make the
  // results visible before they are compared.
  std::vector<pf::Ref<QVService>> found(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] { found[i] = get(7, owner_); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& service : found) EXPECT_EQ(service, found.front());
  // If lookup and creation were separate steps, two threads could both miss the key and each make
  // a service.
  EXPECT_EQ(factory_->serviceKeys().size(), 1u);
}

}  // namespace

/*
 * Carries one favourite change at a time through the login, the local set and the server request.
 * The public calls all end in start, which drops the operation before and either goes straight to
 * perform or parks the new one until didLogin or didCancelLogin picks it up. perform changes the
 * set first and then sends the request, whose outcome comes back through requestEnded. The endings
 * told to the caller all pass through report, which empties completion_, so a second ending finds
 * nothing to call.
 */
#include "reviews/qv_book_reviews_favorate_manager.h"

#include <utility>

#include "app/screens/qv_navigation.h"
#include "service/qv_command.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "service/qv_service_factory.h"
#include "service/qv_service_param.h"

namespace {

constexpr const char* kLog = "reviews";

// What a manager's services are registered under in the service factory.
class FavorateRequests : public pf::Object {
 public:
  std::string className() const override { return "QVBookReviewsFavorateManager.requests"; }
};

}  // namespace

bool QVBookReviewsFavorateManager::init() {
  // The key under which sendRequest asks the factory for services; the destructor hands in the
  // same object to remove them.
  requests_ = pf::make<FavorateRequests>();
  auto center = pf::NotificationCenter::defaultCenter();
  auto me = self<QVBookReviewsFavorateManager>();
  center->addObserver(me, &QVBookReviewsFavorateManager::didLogin, didLoginNotification);
  center->addObserver(me, &QVBookReviewsFavorateManager::didCancelLogin,
                      didLoginCancelNotification);
  return true;
}

QVBookReviewsFavorateManager::~QVBookReviewsFavorateManager() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  if (requests_) QVServiceFactory::shareServiceFactory()->removeAllService(requests_);
}

void QVBookReviewsFavorateManager::operationFavorateWithProductId_withCompletion_withLogin(
    const std::string& productId, Completion completion, Login login) {
  // The action is settled here, from the set as it is now, and kept through a wait for the login.
  start(productId, QVNavigation::isCollectionExit(productId) ? kActionRemove : kActionAdd,
        std::move(completion), std::move(login));
}

void QVBookReviewsFavorateManager::addFavorateWithProductId_withCompletion_withLogin(
    const std::string& productId, Completion completion, Login login) {
  start(productId, kActionAdd, std::move(completion), std::move(login));
}

void QVBookReviewsFavorateManager::removeFavorateWithProductId_withCompletion_withLogin(
    const std::string& productId, Completion completion, Login login) {
  start(productId, kActionRemove, std::move(completion), std::move(login));
}

void QVBookReviewsFavorateManager::start(const std::string& productId, unsigned action,
                                         Completion completion, Login login) {
  // A request of the operation before reports nothing any more.
  if (service_) service_->cancel();
  service_.reset();
  productId_ = productId;
  action_ = action;
  completion_ = std::move(completion);
  login_ = std::move(login);
  waitingForLogin_ = false;
  if (QVNavigation::isLogin()) {
    perform();
    return;
  }
  // Set before the block runs: a login that completes inside the block would otherwise be ignored
  // by didLogin.
  waitingForLogin_ = true;
  pf::logInfo(kLog, "favourite %@ of %@ waits for a login", action_, productId_);
  // A copy: the block may start another operation on this manager.
  if (Login block = login_) block(*this);
}

void QVBookReviewsFavorateManager::perform() {
  if (action_ == kActionRemove) {
    QVNavigation::deleteCollection(productId_);
  } else {
    QVNavigation::addCollection(productId_);
  }
  sendRequest();
}

void QVBookReviewsFavorateManager::sendRequest() {
  if (service_) service_->cancel();
  // New for each request, so requestEnded cannot read the success of an earlier reply.
  dataManager_ = pf::make<QVDataManager>();
  pf::Dictionary parameter{{"action", action_ == kActionRemove ? "deleteFavorite" : "addFavoriteNew"},
                           {"productId", pf::String(productId_)}};
  auto factory = QVServiceFactory::shareServiceFactory();
  service_ = factory->getService_withTag_withOwner(pf::classNamed("QVService"),
                                                   factory->tagWithOwner(requests_), requests_);
  if (!service_) {
    pf::logError(kLog, "no service for the favourite %@", productId_);
    report(kResultFailed);
    return;
  }
  if (iTimeOutSeconds_ > 0) service_->setITimeOutSeconds(iTimeOutSeconds_);
  service_->setIDataManager(dataManager_);
  // Weak, because the manager holds the service: a strong reference in its callback could keep
  // both alive.
  pf::Weak<QVBookReviewsFavorateManager> weak = weakSelf<QVBookReviewsFavorateManager>();
  service_->startWithParam_withCompletion(
      QVServiceParam::serviceParamWithBaseURLString_withParameter(
          QVServiceParam::baseHostURLString(), parameter),
      [weak](const pf::Ref<QVService>&, uint32_t state) {
        // The start is only progress; passing it on would report a failure before the reply is
        // there.
        if (state == kQVServiceStarted) return;
        if (auto me = weak.lock()) me->requestEnded(state);
      });
}

void QVBookReviewsFavorateManager::requestEnded(uint32_t state) {
  // Both are needed: a reply that was stored but carries a refusal still ends as kResultFailed.
  const bool done = state == kQVServiceStored && dataManager_ && dataManager_->iSuccess();
  pf::logInfo(kLog, "favourite %@ of %@ ended in state %@", action_, productId_, state);
  report(done ? kResultDone : kResultFailed);
}

void QVBookReviewsFavorateManager::report(unsigned result) {
  if (!completion_) return;
  // Taken out of the member before the call, so a completion that starts another operation does
  // not have its new completion wiped afterwards.
  Completion completion = std::move(completion_);
  completion_ = nullptr;
  completion(*this, result, action_);
}

void QVBookReviewsFavorateManager::didLogin(const pf::Notification&) {
  // Only an operation that waits is finished; a login after that one is
  // none of this manager's business.
  if (!waitingForLogin_) return;
  waitingForLogin_ = false;
  // The notification alone is not enough: without a login in place neither the set nor the server
  // is touched.
  if (!QVNavigation::isLogin()) {
    report(kResultFailed);
    return;
  }
  perform();
}

void QVBookReviewsFavorateManager::didCancelLogin(const pf::Notification&) {
  if (!waitingForLogin_) return;
  waitingForLogin_ = false;
  report(kResultLoginCancelled);
}

#include "reviews/qv_book_reviews_praise_service_manager.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "reviews/qv_book_reviews_cell_update_center.h"
#include "service/qv_command.h"
#include "service/qv_service.h"
#include "service/qv_service_factory.h"
#include "ui/qv_information_view.h"

namespace {

constexpr const char* kLog = "reviews";
constexpr const char* kAlreadyPraisedCode = "32002";
constexpr const char* kLoginNeededCode = "1";

// What a manager's services are registered under in the service factory.
class PraiseRequests : public pf::Object {
 public:
  std::string className() const override { return "QVBookReviewsPraiseServiceManager"; }
};

// The praises running in any manager, by review id text, with the manager
// that sends each. Main thread only.
struct RunningPraises {
  std::map<std::string, const QVBookReviewsPraiseServiceManager*> senders;
};

std::shared_ptr<RunningPraises> runningPraises() {
  return pf::Singleton::shared<RunningPraises>("QVBookReviewsPraiseServiceManager.running",
                                               [] { return std::make_shared<RunningPraises>(); });
}

uint32_t praiseCountOf(const QVBookReviewsPraiseDataManager& manager) {
  const pf::Dictionary* data = manager.iAdditionalData().dictionary();
  const pf::Value count = data != nullptr ? data->get("praiseCount") : pf::Value();
  const int64_t value = count.integerValue();
  return static_cast<uint32_t>(
      std::clamp<int64_t>(value, 0, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

bool QVBookReviewsPraiseServiceManager::init() {
  requests_ = pf::make<PraiseRequests>();
  auto center = pf::NotificationCenter::defaultCenter();
  auto me = self<QVBookReviewsPraiseServiceManager>();
  center->addObserver(me, &QVBookReviewsPraiseServiceManager::didLogin, didLoginNotification);
  center->addObserver(me, &QVBookReviewsPraiseServiceManager::didCancelLogin,
                      didLoginCancelNotification);
  return true;
}

QVBookReviewsPraiseServiceManager::~QVBookReviewsPraiseServiceManager() {
  if (requests_) QVServiceFactory::shareServiceFactory()->removeAllService(requests_);
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  // Cancelled requests report nothing: their reviews may be praised again.
  if (auto running = pf::Singleton::find("QVBookReviewsPraiseServiceManager.running")) {
    std::erase_if(std::static_pointer_cast<RunningPraises>(running)->senders,
                  [this](const auto& entry) { return entry.second == this; });
  }
}

std::map<std::string, pf::Ref<QVBookReviewsPraiseDataManager>>
QVBookReviewsPraiseServiceManager::dataManagers() const {
  std::lock_guard guard(lock_);
  return dataManagers_;
}

void QVBookReviewsPraiseServiceManager::executeService_userId_comment(const pf::Value& reviewId,
                                                                      const pf::Value& userId,
                                                                      const pf::Value& comment) {
  iReviewId_ = reviewId;
  iUserId_ = userId;
  iComment_ = comment;
  if (auto delegate = iDelegate_.lock()) {
    const std::optional<bool> canOperate = delegate->praiseServiceCanOperate(*this);
    if (canOperate.has_value() && !*canOperate) {
      pf::logInfo(kLog, "praise of review %@ waits for a login", reviewId);
      return;
    }
  }
  send();
}

void QVBookReviewsPraiseServiceManager::executeLastService() {
  // The author and the text only go along with the request; a praise
  // remembered without them is still sent.
  if (iReviewId_.isNil()) return;
  send();
}

void QVBookReviewsPraiseServiceManager::forget() {
  iReviewId_ = pf::Value();
  iUserId_ = pf::Value();
  iComment_ = pf::Value();
}

void QVBookReviewsPraiseServiceManager::didLogin(const pf::Notification&) { executeLastService(); }

void QVBookReviewsPraiseServiceManager::didCancelLogin(const pf::Notification&) { forget(); }

void QVBookReviewsPraiseServiceManager::send() {
  if (iReviewId_.isNil()) return;
  const pf::Value reviewId = iReviewId_;
  const std::string key = reviewId.description();
  auto running = runningPraises();
  if (const auto found = running->senders.find(key); found != running->senders.end()) {
    // Its answer reaches every screen. This manager's own request ends by
    // forgetting or keeping the praise; another's leaves nothing to do here.
    if (found->second != this) forget();
    pf::logInfo(kLog, "praise of review %@ is already being sent", reviewId);
    return;
  }

  pf::Ref<QVBookReviewsPraiseDataManager> dataManager =
      QVBookReviewsPraiseDataManager::praiseWithReviewId_userId_comment(reviewId, iUserId_, iComment_);
  // The shared manager still holds the last reply's data: a reply without
  // a count must not show that one.
  dataManager->setIAdditionalData(pf::Value());
  {
    std::lock_guard guard(lock_);
    dataManagers_[key] = dataManager;
  }
  running->senders[key] = this;

  auto factory = QVServiceFactory::shareServiceFactory();
  const uint32_t tag = factory->tagWithOwner(requests_);
  pf::Ref<QVService> service =
      factory->getService_withTag_withOwner(pf::classNamed("QVService"), tag, requests_);
  if (!service) {
    pf::logError(kLog, "no service for the praise of review %@", reviewId);
    finish(key, reviewId, kQVServiceFailed);
    return;
  }
  if (iTimeOutSeconds_ > 0) service->setITimeOutSeconds(iTimeOutSeconds_);
  service->setIDataManager(dataManager);
  pf::Weak<QVBookReviewsPraiseServiceManager> weak = weakSelf<QVBookReviewsPraiseServiceManager>();
  service->startWithParam_withCompletion(
      dataManager->iServiceParameter(),
      [weak, key, reviewId](const pf::Ref<QVService>&, uint32_t state) {
        if (state == kQVServiceStarted) return;
        if (auto me = weak.lock()) me->finish(key, reviewId, state);
      });
}

void QVBookReviewsPraiseServiceManager::finish(const std::string& key, const pf::Value& reviewId,
                                               uint32_t state) {
  pf::Ref<QVBookReviewsPraiseDataManager> dataManager;
  {
    std::lock_guard guard(lock_);
    const auto found = dataManagers_.find(key);
    if (found == dataManagers_.end()) return;
    dataManager = found->second;
    dataManagers_.erase(found);
  }
  runningPraises()->senders.erase(key);

  uint32_t result = kQVBookReviewsPraiseNoReply;
  uint32_t count = 0;
  if (state == kQVServiceStored) {
    const std::string code = dataManager->iCode().stringValue().utf8();
    if (dataManager->iSuccess()) {
      result = kQVBookReviewsPraised;
    } else if (code == kAlreadyPraisedCode) {
      result = kQVBookReviewsPraisedAlready;
    } else if (code == kLoginNeededCode) {
      result = kQVBookReviewsPraiseNeedsLogin;
    } else {
      result = kQVBookReviewsPraiseRefused;
    }
    count = praiseCountOf(*dataManager);
  }
  pf::logInfo(kLog, "praise of review %@ ended in state %@: result %@, count %@", reviewId, state,
              result, count);

  // Done before the broadcast, so a receiver that praises again from its
  // callback is neither refused as running nor forgotten afterwards; and
  // only when the praise remembered is this one, as a newer one waiting for
  // a login must still go.
  if (result != kQVBookReviewsPraiseNeedsLogin && iReviewId_.description() == key) forget();
  QVBookReviewsCellUpdateCenter::updateCallbackType_result_userInfo(
      kQVBookReviewsUpdatePraise, result,
      QVBookReviewsCellUpdateCenter::userInfoWithReviewId_count(reviewId, count));
  // The praise button has already played its animation: without a word the
  // user would take a praise lost as one given. Said once, by the manager
  // whose request it was, on whatever screen shows now.
  if (result == kQVBookReviewsPraiseRefused || result == kQVBookReviewsPraiseNoReply) {
    // No answer is the network's doing, said as every screen says it.
    pf::String tip(result == kQVBookReviewsPraiseNoReply ? QVInformationView::kOfflineText : kPraiseFailedTip);
    if (result == kQVBookReviewsPraiseRefused && !dataManager->iMessage().stringValue().isEmpty()) {
      tip = dataManager->iMessage().stringValue();
    }
    if (auto top = std::dynamic_pointer_cast<QVViewController>(pf::ui::topController())) {
      top->showTips_hideAfterDelay(tip, kPraiseFailedTipSeconds);
    }
  }
}

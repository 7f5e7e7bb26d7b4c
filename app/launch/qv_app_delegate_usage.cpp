// QVAppDelegate: periods of use and the upload of the usage log.
#include "app/launch/launch_internal.h"
#include "app/launch/qv_app_delegate.h"
#include "app/screens/qv_navigation.h"
#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "service/qv_http_client.h"

namespace {

constexpr const char* kLog = "QVAppDelegate";

// The stored records as one JSON array, in database order. A row whose text
// is not a JSON object (written by an older version, or damaged) is left out
// of the array: one such row would make every upload invalid, so the log
// would never empty. It can never be sent, so an acknowledged upload removes
// it together with the rows that went.
std::string operationLogText(const std::vector<pf::Ref<QVClick>>& clicks) {
  std::string text = "[";
  bool first = true;
  for (const auto& click : clicks) {
    const std::string& content = click->QVClickContent().utf8();
    auto parsed = pf::jsonParse(content);
    if (!parsed || !parsed->dictionary()) {
      pf::logWarning(kLog, "usage record %d left out: not a JSON object", static_cast<int>(click->_id()));
      continue;
    }
    if (!first) text += ",";
    text += content;
    first = false;
  }
  return text + "]";
}

bool acknowledged(const pf::Value& result) { return qv_launch::replyCode(result) == 0; }

}  // namespace

void QVAppDelegate::caculateAppUserTime() {
  const pf::Date now = pf::Date::now();
  if (iCloseAppDate_ && iOpenAppDate_) {
    const double away = now.timeIntervalSince1970() - iCloseAppDate_->timeIntervalSince1970();
    if (away > kPeriodOfUseGap) {
      const double start = iOpenAppDate_->timeIntervalSince1970();
      const double end = iCloseAppDate_->timeIntervalSince1970();
      QVNavigation::saveQVClickDataDic(pf::Dictionary{
          {"action", "userTime"},
          {"startTime", pf::String(pf::format("%ld", static_cast<long>(start)))},
          {"endTime", pf::String(pf::format("%ld", static_cast<long>(end)))},
          {"length", end - start},
      });
      iOpenAppDate_ = now;
    }
    iCloseAppDate_.reset();
  } else if (iOpenAppDate_) {
    pf::logInfo(kLog, "self.iCloseAppDate = nil");
  } else {
    iCloseAppDate_.reset();
    iOpenAppDate_ = now;
  }
}

void QVAppDelegate::sendClickData() {
  auto application = pf::Application::sharedApplication();
  // Each upload ends its own task, so two quick trips to the background
  // never end each other's.
  auto task = std::make_shared<pf::Application::BackgroundTaskIdentifier>(pf::Application::kBackgroundTaskInvalid);
  auto end = [application, task] {
    if (*task == pf::Application::kBackgroundTaskInvalid) return;
    application->endBackgroundTask(*task);
    *task = pf::Application::kBackgroundTaskInvalid;
  };
  *task = application->beginBackgroundTaskWithExpirationHandler(end);
  if (*task == pf::Application::kBackgroundTaskInvalid) {
    pf::logWarning(kLog, "beginground error");
    return;
  }
  if (!QVHTTPClient::isConnected()) {
    end();
    return;
  }
  if (clickUploadInFlight_) {
    // The rows of the upload under way would go a second time; records
    // added since wait for the next trip to the background.
    pf::logInfo(kLog, "usage log upload already under way");
    end();
    return;
  }
  const auto clicks = QVNavigation::getAllClickRecords();
  clickUploadInFlight_ = true;
  iClickArray_ = clicks;
  pf::Weak<QVAppDelegate> weak = self<QVAppDelegate>();
  auto finished = [weak] {
    if (auto me = weak.lock()) {
      me->clickUploadInFlight_ = false;
      me->iClickArray_.clear();
    }
  };
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(),
      pf::Dictionary{{"action", "submitOperationLog"}, {"operationLog", operationLogText(clicks)}},
      [clicks, end, finished](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        // Only what was sent goes: records added meanwhile wait for the next upload.
        if (acknowledged(result)) {
          for (const auto& click : clicks) QVNavigation::removeSingleClick(click);
        }
        finished();
        end();
      },
      [end, finished](pf::net::Request&, const pf::Dictionary&) {
        finished();
        end();
      });
}

void QVAppDelegate::sendQVClickData() {
  iClickArray_ = QVNavigation::getAllClickRecords();
  if (iClickArray_.empty()) return;
  pf::Weak<QVAppDelegate> weak = self<QVAppDelegate>();
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(),
      pf::Dictionary{{"action", "submitOperationLog"}, {"operationLog", operationLogText(iClickArray_)}},
      [weak](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        auto me = weak.lock();
        if (!me || !acknowledged(result)) return;
        for (const auto& click : me->iClickArray_) QVNavigation::removeSingleClick(click);
      },
      nullptr);
}

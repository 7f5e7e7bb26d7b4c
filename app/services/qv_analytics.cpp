#include "app/services/qv_analytics.h"

#include "app/services/qv_stand_in.h"
#include "platform/core/singleton.h"

namespace {

constexpr const char* kService = "analytics";
constexpr const char* kSlot = "QVAnalytics";

struct Holder {
  std::shared_ptr<QVAnalytics> analytics = std::make_shared<QVStandInAnalytics>();
};

std::shared_ptr<Holder> holder() {
  return pf::Singleton::shared<Holder>(kSlot, [] { return std::make_shared<Holder>(); });
}

}  // namespace

void QVStandInAnalytics::setCrashReportEnabled(bool enabled) {
  QVStandIn::record(kService, "setCrashReportEnabled", {enabled});
}

void QVStandInAnalytics::startWithAppkey_reportPolicy_channelId(const std::string& appKey,
                                                                int reportPolicy,
                                                                const std::string& channelId) {
  QVStandIn::record(kService, "startWithAppkey_reportPolicy_channelId",
                    {pf::String(appKey), reportPolicy, pf::String(channelId)});
}

void QVStandInAnalytics::checkUpdate() { QVStandIn::record(kService, "checkUpdate"); }

void QVStandInAnalytics::updateOnlineConfig() { QVStandIn::record(kService, "updateOnlineConfig"); }

// The configuration is read afresh from the answers at each call, so updateOnlineConfig need not
// run first. When onlineConfig is missing or is not a dictionary the result is nil.
pf::Value QVStandInAnalytics::getConfigParams(const std::string& key) {
  QVStandIn::record(kService, "getConfigParams", {pf::String(key)});
  const pf::Value config = QVStandIn::answers(kService).get("onlineConfig");
  return config.dictionary() ? config.dictionary()->get(key) : pf::Value();
}

void QVStandInAnalytics::event(const std::string& eventId) {
  QVStandIn::record(kService, "event", {pf::String(eventId)});
}

void QVStandInAnalytics::beginEvent(const std::string& eventId) {
  QVStandIn::record(kService, "beginEvent", {pf::String(eventId)});
}

void QVStandInAnalytics::endEvent(const std::string& eventId) {
  QVStandIn::record(kService, "endEvent", {pf::String(eventId)});
}

std::shared_ptr<QVAnalytics> qvAnalytics() { return holder()->analytics; }

void qvSetAnalytics(const std::shared_ptr<QVAnalytics>& analytics) {
  holder()->analytics = analytics ? analytics : std::make_shared<QVStandInAnalytics>();
}

// The analytics service the application reports to: started at launch with
// its key, report policy and channel, with crash reporting; it checks for an
// update and keeps an online configuration.
//
// No such service is reachable here, so the registered one is, until another
// is set, a stand-in that records every call (QVStandIn) and never uploads
// anything. Its online configuration is the "analytics" member
// "onlineConfig" of the stand-in answers. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/core/value.h"

class QVAnalytics {
 public:
  virtual ~QVAnalytics() = default;
  virtual void setCrashReportEnabled(bool enabled) = 0;
  virtual void startWithAppkey_reportPolicy_channelId(const std::string& appKey, int reportPolicy,
                                                      const std::string& channelId) = 0;
  virtual void checkUpdate() = 0;
  virtual void updateOnlineConfig() = 0;
  // A value of the online configuration; nil when it has none.
  virtual pf::Value getConfigParams(const std::string& key) = 0;
  virtual void event(const std::string& eventId) = 0;
  // A timed event: the service measures from its begin to its end.
  virtual void beginEvent(const std::string& eventId) = 0;
  virtual void endEvent(const std::string& eventId) = 0;
};

class QVStandInAnalytics : public QVAnalytics {
 public:
  void setCrashReportEnabled(bool enabled) override;
  void startWithAppkey_reportPolicy_channelId(const std::string& appKey, int reportPolicy,
                                              const std::string& channelId) override;
  void checkUpdate() override;
  void updateOnlineConfig() override;
  pf::Value getConfigParams(const std::string& key) override;
  void event(const std::string& eventId) override;
  void beginEvent(const std::string& eventId) override;
  void endEvent(const std::string& eventId) override;
};

std::shared_ptr<QVAnalytics> qvAnalytics();
void qvSetAnalytics(const std::shared_ptr<QVAnalytics>& analytics);

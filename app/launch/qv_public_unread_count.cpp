#include "app/launch/qv_public_unread_count.h"

#include <cstdlib>
#include <string>

#include "app/launch/launch_internal.h"
#include "foundation/qv_global.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "service/qv_http_client.h"

namespace {
constexpr const char* kLog = "QVPublicUnreadCount";
}

int64_t QVPublicUnreadCount::store(const pf::Value& data) {
  const int64_t count = pf::valueForKeyPath(data, "count").integerValue();
  const int64_t versionTime = pf::valueForKeyPath(data, "versionTime").integerValue();
  int64_t milliseconds = 0;
  if (__builtin_mul_overflow(versionTime, int64_t{1000}, &milliseconds)) {
    pf::logWarning(kLog, "versionTime %lld out of range, kept the stored time", static_cast<long long>(versionTime));
  } else {
    QVGlobal::setPublicNotificationUpdateTime(std::to_string(milliseconds));
  }
  QVGlobal::setPublicNotificationUnReadNum(
      qv_launch::saturatingAdd(QVGlobal::getPublicNotificationUnReadNum(), count));
  return count;
}

void QVPublicUnreadCount::request(Done done, std::function<bool()> current) {
  const std::string stored = QVGlobal::getPublicNotificationUpdateTime().value_or("");
  const int64_t versionTime = stored.empty() ? 0 : std::strtoll(stored.c_str(), nullptr, 10);
  auto isCurrent = [current] { return !current || current(); };
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), pf::Dictionary{{"action", kAction}, {"versionTime", versionTime}},
      [done, isCurrent](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        if (!isCurrent()) return;
        if (qv_launch::replyCode(result) != 0) {
          if (done) done(std::nullopt);
          return;
        }
        const int64_t added = store(result.dictionary()->get("data"));
        if (done) done(added);
      },
      [done, isCurrent](pf::net::Request&, const pf::Dictionary&) {
        if (isCurrent() && done) done(std::nullopt);
      });
}

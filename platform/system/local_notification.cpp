/*
 * Keeps one shared center that logs each notification's body and appends a copy to a list in the
 * order presented; nothing here removes entries, so the list only grows.
 */
#include "platform/system/local_notification.h"

#include "platform/core/logger.h"
#include "platform/core/singleton.h"

namespace pf {

std::shared_ptr<LocalNotificationCenter> LocalNotificationCenter::sharedCenter() {
  return Singleton::shared<LocalNotificationCenter>(
      "pf.LocalNotificationCenter", [] { return std::make_shared<LocalNotificationCenter>(); });
}

void LocalNotificationCenter::presentLocalNotificationNow(const LocalNotification& notification) {
  logInfo("pf.notification", "local notification: %@", notification.alertBody);
  presented_.push_back(notification);
}

}  // namespace pf

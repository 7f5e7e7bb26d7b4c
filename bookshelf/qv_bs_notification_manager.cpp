/*
 * Gives the shelf's code one static call for posting, so callers need not reach for the
 * notification centre themselves.
 */
#include "bookshelf/qv_bs_notification_manager.h"

#include "platform/runtime/notification_center.h"

void QVBSNotificationManager::postNotificationWithName_object(const std::string& name,
                                                              const pf::Ref<pf::Object>& object) {
  pf::NotificationCenter::defaultCenter()->postNotificationName(name, object);
}

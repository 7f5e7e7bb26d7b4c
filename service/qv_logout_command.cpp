/*
 * Posts the creator's parameters once beginExecution allows it and lets the envelope's code
 * decide: zero announces the logout to observers before reporting success, anything else reports
 * the service's message alone.
 */
#include "service/qv_logout_command.h"

#include "platform/core/logger.h"
#include "platform/runtime/notification_center.h"

void QVLogoutCommand::execute() {
  if (!beginExecution())
    return;
  logout();
}

void QVLogoutCommand::logout() {
  post(iCommandPrama(), [this](const Envelope& envelope) {
    if (!envelope.isDictionary)
      return;
    if (envelope.code != 0) {
      commandHadExedWithInfo(envelope.message);
      return;
    }
    pf::logInfo("command", "%s", kLogoutSuccessText);
    pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
    commandHadExedWithInfo(kLogoutSuccessText);
  });
}

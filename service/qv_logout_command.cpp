#include "service/qv_logout_command.h"

#include "platform/core/logger.h"
#include "platform/runtime/notification_center.h"
#include "service/qv_http_client.h"

void QVLogoutCommand::execute() {
  if (!beginExecution()) return;
  logout();
}

void QVLogoutCommand::logout() {
  const pf::Ref<QVLogoutCommand> self = this->self<QVLogoutCommand>();
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), iCommandPrama(),
      [self](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        const qv_command_detail::Envelope envelope = qv_command_detail::readEnvelope(result);
        if (!envelope.isDictionary) return;
        if (envelope.code != 0) {
          self->commandHadExedWithInfo(envelope.message);
          return;
        }
        pf::logInfo("command", "%s", kLogoutSuccessText);
        pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
        self->commandHadExedWithInfo(kLogoutSuccessText);
      },
      [self](pf::net::Request&, const pf::Dictionary&) {
        self->commandHadExedWithInfo(kServerUnreachableText);
      });
}

#include "service/qv_unbind_command.h"

#include "platform/core/logger.h"
#include "platform/runtime/notification_center.h"
#include "service/qv_http_client.h"

namespace {
constexpr const char* kLogComponent = "command";
}

void QVUnbindCommand::execute() {
  if (!beginExecution()) return;
  unbind();
}

void QVUnbindCommand::alertView_didDismissWithButtonIndex(const pf::Object* /*alertView*/,
                                                          int64_t buttonIndex) {
  if (buttonIndex == 1) unbind();
}

void QVUnbindCommand::unbind() {
  const pf::Ref<QVUnbindCommand> self = this->self<QVUnbindCommand>();
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), iCommandPrama(),
      [self](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        const qv_command_detail::Envelope envelope = qv_command_detail::readEnvelope(result);
        if (!envelope.isDictionary) {
          pf::logWarning(kLogComponent, "unbind: the reply was no object");
          self->finish(kUnbindFailedText);
          return;
        }
        if (envelope.code != 0) {
          pf::logInfo(kLogComponent, "unbind refused (%ld): %s", envelope.code,
                      envelope.message.c_str());
          self->finish(envelope.message.empty() ? kUnbindFailedText : envelope.message);
          return;
        }
        // Accepted: end the server's session too, and report once that
        // request has ended, however it ended.
        QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
            "", pf::Value(), pf::Dictionary{{"action", "logout"}},
            [self](pf::net::Request&, const pf::Value&, const pf::Value&) {
              self->finish(kUnbindSuccessText);
            },
            [self](pf::net::Request&, const pf::Dictionary&) { self->finish(kUnbindSuccessText); });
      },
      [self](pf::net::Request&, const pf::Dictionary& error) {
        pf::logInfo(kLogComponent, "unbind: no answer from the server (code %ld)",
                    error.get("code").integerValue());
        self->finish(kServerUnreachableText);
      });
}

void QVUnbindCommand::finish(const std::string& info) {
  commandHadExedWithInfo(info);
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
}

/*
 * Runs up to two requests in a chain: the unbind post and, from inside its reply handler when the
 * service accepts, a logout post. The handlers capture this and keep no other state, and each
 * branch of them ends in finish, which reports first and posts the notification second.
 */
#include "service/qv_unbind_command.h"

#include "platform/core/logger.h"
#include "platform/runtime/notification_center.h"

void QVUnbindCommand::execute() {
  if (!beginExecution())
    return;
  unbind();
}

void QVUnbindCommand::alertView_didDismissWithButtonIndex(const pf::Object* /*alertView*/,
                                                          int64_t buttonIndex) {
  if (buttonIndex == 1)
    unbind();
}

void QVUnbindCommand::unbind() {
  post(
      iCommandPrama(),
      [this](const Envelope& envelope) {
        // The shape is tested before code and message are read, so those two count only when the
        // reply is an object.
        if (!envelope.isDictionary) {
          pf::logWarning("command", "unbind: the reply was no object");
          finish(kUnbindFailedText);
          return;
        }
        if (envelope.code != 0) {
          pf::logInfo("command", "unbind refused (%ld): %s", envelope.code,
                      envelope.message.c_str());
          finish(envelope.message.empty() ? kUnbindFailedText : envelope.message);
          return;
        }
        // Accepted: end the server's session too, and report once that
        // request has ended, however it ended.
        const auto reportSuccess = [this] { finish(kUnbindSuccessText); };
        // The reply and the no-answer handler share one report, so a failed logout cannot turn an
        // accepted unbind into a failure.
        post(
            pf::Dictionary{{"action", "logout"}},
            [reportSuccess](const Envelope&) { reportSuccess(); }, reportSuccess);
      },
      [this] {
        pf::logInfo("command", "unbind: no answer from the server");
        finish(kServerUnreachableText);
      });
}

void QVUnbindCommand::finish(const std::string& info) {
  commandHadExedWithInfo(info);
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLogoutNotification);
}

/*
 * Makes the account commands by type, passes their progress to a delegate and sends their
 * requests. An execution starts with beginExecution(), which asks the delegate and then announces
 * the start; post() later turns the reply into an Envelope for the command's next step. The
 * delegate is held weakly and locked anew for each call, so one that has gone away is simply
 * skipped.
 */
#include "service/qv_command.h"

#include "service/qv_http_client.h"
#include "service/qv_login_command.h"
#include "service/qv_logout_command.h"
#include "service/qv_register_command.h"
#include "service/qv_unbind_command.h"

pf::Ref<QVCommand> QVCommand::commandWithType(uint32_t type) {
  pf::Ref<QVCommand> command;
  switch (type) {
    case QVCommandTypeLogin:
      command = pf::make<QVLoginCommand>();
      break;
    case QVCommandTypeRegister:
      command = pf::make<QVRegisterCommand>();
      break;
    case QVCommandTypeUnbind:
      command = pf::make<QVUnbindCommand>();
      break;
    case QVCommandTypeLogout:
      command = pf::make<QVLogoutCommand>();
      break;
    default:
      return nullptr;
  }
  if (command)
    command->setIType(type);
  return command;
}

bool QVCommand::commandShouldExe() {
  const pf::Ref<QVCommandDelegate> delegate = iDelegate_.lock();
  if (!delegate)
    return true;
  return delegate->shouldCommandExecute(*this).value_or(true);
}

void QVCommand::commandPrepareToExe() {
  if (const pf::Ref<QVCommandDelegate> delegate = iDelegate_.lock()) {
    delegate->commandWillExecute(*this);
  }
}

void QVCommand::commandHadExedWithInfo(const std::string& info) {
  if (const pf::Ref<QVCommandDelegate> delegate = iDelegate_.lock()) {
    delegate->command_didExecutingSuccessWithInfo(*this, info);
  }
}

void QVCommand::commandFailedWithError(const pf::Error* error) {
  if (const pf::Ref<QVCommandDelegate> delegate = iDelegate_.lock()) {
    delegate->command_didExecuteFailedWithError(*this, error);
  }
}

bool QVCommand::beginExecution() {
  if (!commandShouldExe())
    return false;
  commandPrepareToExe();
  return true;
}

namespace {

// Missing parts keep the Envelope defaults. A reply that is no object therefore also has code 0,
// and a caller must look at isDictionary before it takes 0 for success. A status with only code 12
// gives 12 and an empty message.
QVCommand::Envelope readEnvelope(const pf::Value& result) {
  QVCommand::Envelope envelope;
  const pf::Dictionary* reply = result.dictionary();
  if (!reply)
    return envelope;
  envelope.isDictionary = true;
  envelope.reply = *reply;
  const pf::Value status = reply->get("status");
  if (const pf::Dictionary* fields = status.dictionary()) {
    envelope.code = fields->get("code").integerValue();
    const pf::Value message = fields->get("message");
    if (!message.isNil())
      envelope.message = message.stringValue().utf8();
  }
  return envelope;
}

}  // namespace

void QVCommand::post(const pf::Dictionary& params, std::function<void(const Envelope&)> answered,
                     std::function<void()> failed) {
  // Captured by both blocks, so the command outlives its holder while the request runs.
  const pf::Ref<QVCommand> self = this->self<QVCommand>();
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [self, answered](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        answered(readEnvelope(result));
      },
      [self, failed](pf::net::Request&, const pf::Dictionary&) {
        // A caller that passes `failed` takes over the reporting; the default text is then not
        // sent.
        if (failed) {
          failed();
        } else {
          self->commandHadExedWithInfo(kServerUnreachableText);
        }
      });
}

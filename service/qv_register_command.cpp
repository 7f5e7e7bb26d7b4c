#include "service/qv_register_command.h"

#include "service/qv_http_client.h"

void QVRegisterCommand::execute() {
  if (!beginExecution()) return;
  startRegister();
}

void QVRegisterCommand::startRegister() {
  const pf::Ref<QVRegisterCommand> self = this->self<QVRegisterCommand>();
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), iCommandPrama(),
      [self](pf::net::Request&, const pf::Value& result, const pf::Value&) {
        const qv_command_detail::Envelope envelope = qv_command_detail::readEnvelope(result);
        if (!envelope.isDictionary) return;
        self->commandHadExedWithInfo(envelope.code != 0 ? envelope.message
                                                        : std::string(kRegisterSuccessText));
      },
      [self](pf::net::Request&, const pf::Dictionary&) {
        self->commandHadExedWithInfo(kServerUnreachableText);
      });
}

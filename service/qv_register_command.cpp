/*
 * Runs only when beginExecution agrees, then posts the parameters; envelope code 0 yields the
 * success text, any other code the envelope's message.
 */
#include "service/qv_register_command.h"

void QVRegisterCommand::execute() {
  if (!beginExecution())
    return;
  startRegister();
}

void QVRegisterCommand::startRegister() {
  post(iCommandPrama(), [this](const Envelope& envelope) {
    if (!envelope.isDictionary)
      return;
    commandHadExedWithInfo(envelope.code != 0 ? envelope.message
                                              : std::string(kRegisterSuccessText));
  });
}

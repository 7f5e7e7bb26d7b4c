// QVRegisterCommand: registers a user with the creator's parameters and
// reports "注册成功" or the service's message.
#pragma once

#include <string>

#include "service/qv_command.h"

class QVRegisterCommand : public QVCommand {
 public:
  static constexpr const char* kRegisterSuccessText = "注册成功";

  std::string className() const override { return "QVRegisterCommand"; }
  void execute() override;
  void startRegister();
};

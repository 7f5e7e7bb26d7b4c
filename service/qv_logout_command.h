// QVLogoutCommand: logs out on the server with the creator's parameters.
// On success it posts didLogoutNotification first and then reports
// "注销成功！"; a refusal reports the service's message and posts nothing.
#pragma once

#include <string>

#include "service/qv_command.h"

class QVLogoutCommand : public QVCommand {
 public:
  static constexpr const char* kLogoutSuccessText = "注销成功！";

  std::string className() const override { return "QVLogoutCommand"; }
  void execute() override;
  void logout();
};

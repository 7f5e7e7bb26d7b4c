// QVUnbindCommand: unbinds the device from the account and logs out on the
// server, for the logout button of the settings screen.
//
// The device logs out whatever the server says: the command always ends by
// posting didLogoutNotification, after its report, and the settings screen
// clears the stored login when it hears the report. What it reports is the
// truth, though: "解绑成功！" only when the service accepted the unbind (the
// server's logout request is then sent and the report waits for it to end),
// the service's message when it refused, and kServerUnreachableText when the
// request never got an answer.
#pragma once

#include <cstdint>
#include <string>

#include "service/qv_command.h"

class QVUnbindCommand : public QVCommand {
 public:
  static constexpr const char* kUnbindSuccessText = "解绑成功！";
  // A refusal that came without a message, or a reply that was no object.
  static constexpr const char* kUnbindFailedText = "解绑失败，请稍后重试";

  std::string className() const override { return "QVUnbindCommand"; }
  void execute() override;

  // Sends the unbind request and follows it to its end.
  void unbind();
  // An alert whose delegate is the command: button 1 unbinds, any other
  // does nothing.
  void alertView_didDismissWithButtonIndex(const pf::Object* alertView, int64_t buttonIndex);

 private:
  void finish(const std::string& info);
};

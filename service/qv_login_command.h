// QVLoginCommand: binds the device to an account, then logs in.
//
// The creator's parameters go out as they are for the binding request and
// must also hold "userName", "passWord" and "loginType" for the login that
// follows a successful binding. A login is stored only together with its
// token: a reply without one stores nothing (not even the user id) and
// reports kLoginFailedText. A successful login stores the user's fields,
// sets the login flag, posts didLoginNotification and reports iBindMessage.
#pragma once

#include <string>

#include "service/qv_command.h"

class QVLoginCommand : public QVCommand {
 public:
  static constexpr const char* kLoginFailedText = "登录失败";

  std::string className() const override { return "QVLoginCommand"; }
  void execute() override;

  // Runs doBindAction.
  void login();
  void doBindAction();
  void doLoginAction();

  // The message of the last successful binding, with the number of devices
  // the account may still bind.
  const std::string& iBindMessage() const { return iBindMessage_; }
  void setIBindMessage(const std::string& message) { iBindMessage_ = message; }

 private:
  void loginCompleted(const Envelope& envelope);

  std::string iBindMessage_;
};

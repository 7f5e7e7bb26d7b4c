/*
 * Runs two requests in sequence: the creator's parameters go out as a binding request, and a reply
 * with code 0 starts a login request built from the same parameters. The binding's message waits
 * in iBindMessage_ and becomes the reported result once the login succeeds. A nonzero code at
 * either step reports the service's message and ends the chain. QVGlobal is written after a token
 * has been found, not before.
 */
#include "service/qv_login_command.h"

#include "foundation/qv_global.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/runtime/notification_center.h"
#include "service/qv_http_client.h"

namespace {

constexpr const char* kLogComponent = "command";

// A text field of a reply; nullopt when it is missing or not text.
std::optional<std::string> textField(const pf::Dictionary& fields, std::string_view key) {
  const pf::Value value = fields.get(key);
  if (const pf::String* text = value.string())
    return text->utf8();
  return std::nullopt;
}

// The empty dictionary for a missing or mistyped entry lets callers go on looking up fields: a
// reply without "user" yields nullopt for the email, name and picture.
pf::Dictionary dictionaryField(const pf::Dictionary& fields, std::string_view key) {
  const pf::Value value = fields.get(key);
  if (const pf::Dictionary* inner = value.dictionary())
    return *inner;
  return pf::Dictionary();
}

}  // namespace

void QVLoginCommand::execute() {
  if (!beginExecution())
    return;
  login();
}

void QVLoginCommand::login() {
  doBindAction();
}

void QVLoginCommand::doBindAction() {
  post(iCommandPrama(), [this](const Envelope& envelope) {
    if (!envelope.isDictionary) {
      pf::logDebug(kLogComponent, "binding reply is no object");
      return;
    }
    if (envelope.code != 0) {
      commandHadExedWithInfo(envelope.message);
      return;
    }
    const pf::Dictionary data = dictionaryField(envelope.reply, "data");
    // Built now because this reply is gone when loginCompleted reports the text; an unbindNum of 2
    // puts 2 in place of %@.
    iBindMessage_ =
        pf::format("您的帐号与设备绑定成功，此帐号还可以与%@台设备绑定", data.get("unbindNum"));
    doLoginAction();
  });
}

void QVLoginCommand::doLoginAction() {
  pf::Dictionary params;
  const pf::Dictionary& mine = iCommandPrama();
  QVHTTPClient::buildParameters(&params,
                                {"action", "login", "userName", mine.get("userName"), "passWord",
                                 mine.get("passWord"), "loginType", mine.get("loginType")});
  post(params, [this](const Envelope& envelope) { loginCompleted(envelope); });
}

void QVLoginCommand::loginCompleted(const Envelope& envelope) {
  if (!envelope.isDictionary)
    return;
  if (envelope.code != 0) {
    commandHadExedWithInfo(envelope.message);
    return;
  }
  const pf::Dictionary data = dictionaryField(envelope.reply, "data");
  const std::optional<std::string> token = textField(data, "token");
  if (!token || token->empty()) {
    // A user id without its token would be a half login that the rest of
    // the application reads as logged out anyway.
    commandHadExedWithInfo(kLoginFailedText);
    return;
  }
  const pf::Value userPubId = data.get("userPubId");
  // stringValue turns a numeric id into text; nil is singled out so that a missing id is stored as
  // nullopt.
  QVGlobal::setUserId(userPubId.isNil()
                          ? std::nullopt
                          : std::optional<std::string>(userPubId.stringValue().utf8()));
  QVGlobal::setToken(token);
  const pf::Dictionary user = dictionaryField(data, "user");
  QVGlobal::setCustEmail(textField(user, "email"));
  QVGlobal::setCustName(textField(user, "nickName"));
  QVGlobal::setCustPicUrl(textField(user, "headportrait"));
  // The flag and the notification follow the stored values, so an observer that reads QVGlobal
  // finds the new user's data.
  QVGlobal::setIsLogin(true);
  pf::NotificationCenter::defaultCenter()->postNotificationName(didLoginNotification);
  commandHadExedWithInfo(iBindMessage_);
}

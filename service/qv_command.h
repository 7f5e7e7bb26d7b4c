// QVCommand: the account commands (login, register, unbind, logout) behind
// one small object with a delegate.
//
// A screen makes a command with commandWithType(), gives it its request
// parameters and a delegate, and calls execute(). The command asks the
// delegate whether it may run, tells it that it starts, sends its requests
// through the shared QVHTTPClient and reports the outcome as a text through
// command_didExecutingSuccessWithInfo (service refusals included, with the
// service's own message).
//
// The request blocks hold the command until they have run, so a command
// whose holder lets go still finishes its sequence. A command may be
// executed again; each execution runs its whole sequence anew.
//
// Main thread only: commands are executed from the screens and the client
// calls their blocks on the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

class QVCommand;

// Notification names of the login state (no object, no user information).
inline constexpr const char* didLoginNotification = "didLoginNotification";
inline constexpr const char* didLogoutNotification = "didLogoutNotification";
inline constexpr const char* didLoginCancelNotification = "didLoginCancelNotification";

enum QVCommandType : uint32_t {
  QVCommandTypeLogin = 0,
  QVCommandTypeRegister = 1,
  QVCommandTypeUnbind = 2,
  QVCommandTypeLogout = 3,
};

// Every operation is optional. shouldCommandExecute answers nullopt when the
// delegate has no opinion, which lets the command run.
class QVCommandDelegate : public pf::Object {
 public:
  std::string className() const override { return "QVCommandDelegate"; }

  virtual std::optional<bool> shouldCommandExecute(QVCommand& command) { return std::nullopt; }
  virtual void commandWillExecute(QVCommand& command) {}
  // The command ended; `info` is the text to show.
  virtual void command_didExecutingSuccessWithInfo(QVCommand& command, const std::string& info) {}
  // No command of ours reports through this one; it is there for commands
  // that have an error object to hand over.
  virtual void command_didExecuteFailedWithError(QVCommand& command, const pf::Error* error) {}
};

class QVCommand : public pf::Object {
 public:
  // What a command reports when its request got no answer at all.
  static constexpr const char* kServerUnreachableText = "无法连接服务器，请检查网络后重试";

  // How the service answered a POST, read from the reply envelope.
  struct Envelope {
    bool isDictionary = false;  // false: the client passed a text, not an object
    int64_t code = 0;           // status.code; a missing status or code reads as 0
    std::string message;        // status.message; "" when missing
    pf::Dictionary reply;       // the whole reply when it is an object
  };

  // A new command of the type's class with iType set; null for an unknown type.
  static pf::Ref<QVCommand> commandWithType(uint32_t type);

  std::string className() const override { return "QVCommand"; }

  // Does nothing here; each command runs commandShouldExe, then
  // commandPrepareToExe, then its own sequence.
  virtual void execute() {}

  // YES without a delegate or when it has no answer; else its answer.
  bool commandShouldExe();
  void commandPrepareToExe();
  void commandHadExedWithInfo(const std::string& info);
  void commandFailedWithError(const pf::Error* error);

  const pf::Dictionary& iCommandPrama() const { return iCommandPrama_; }
  void setICommandPrama(const pf::Dictionary& params) { iCommandPrama_ = params; }
  uint32_t iType() const { return iType_; }
  void setIType(uint32_t type) { iType_ = type; }
  pf::Weak<QVCommandDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVCommandDelegate>& delegate) { iDelegate_ = delegate; }

 protected:
  // The common head of every execute(): false when the delegate said no.
  bool beginExecution();

  // POSTs `params` through the shared client. `answered` gets the reply's
  // envelope; a request that got no answer runs `failed`, or reports
  // kServerUnreachableText when there is none. The blocks hold the command
  // until they have run.
  void post(const pf::Dictionary& params, std::function<void(const Envelope&)> answered,
            std::function<void()> failed = nullptr);

 private:
  pf::Dictionary iCommandPrama_;
  uint32_t iType_ = 0;
  pf::Weak<QVCommandDelegate> iDelegate_;
};

// What the settings screen needs of the microblog sharing engine: whether
// an account is signed in, and signing it out (which also drops the cookies
// kept for the microblog's API host). The sharing subsystem registers its
// engine at start; until then the stand-in below answers from its own
// state and records what it was asked.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QVMicroblogSession {
 public:
  virtual ~QVMicroblogSession() = default;
  virtual bool isLoggedIn() = 0;
  virtual void logOut() = 0;
  // Lets go of the engine's delegate so no late answer reaches a screen.
  virtual void clearDelegate() = 0;
};

class QVStandInMicroblogSession : public QVMicroblogSession {
 public:
  bool isLoggedIn() override { return loggedIn; }
  void logOut() override;
  void clearDelegate() override { calls.emplace_back("clearDelegate"); }

  bool loggedIn = false;
  std::vector<std::string> calls;
};

std::shared_ptr<QVMicroblogSession> qvMicroblogSession();
void qvSetMicroblogSession(const std::shared_ptr<QVMicroblogSession>& session);
